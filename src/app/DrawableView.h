// The view the view controller draws into: the application window (WindowView) or an offscreen drawable for
// headless rendering and tests. It answers sizes in points and pixels and hands out the frame's drawable;
// the controller does the rest.
#pragma once

#include "VecMath.h"

#include "Encoders.h"

#include <optional>

class DrawableView {
  public:
    virtual ~DrawableView() = default;

    // The view's frame in points (a window's size as the window system reports it).
    virtual float2 frameSize() const = 0;
    // Pixels per point.
    virtual double contentScaleFactor() const = 0;
    // The drawable's size in pixels.
    virtual int2 drawableSize() const = 0;
    // Asks for a drawable of this size; a window keeps the size its window system gives it.
    virtual void setDrawableSize(int2 /*pixels*/) {}
    // The drawable of this frame; none when there is nothing to draw into (a minimised window).
    virtual std::optional<gpu::ColorTarget> currentDrawable() = 0;

    bool paused = false;
    bool needsDisplay = false; // a paused view draws one frame when this is set
    float4 clearColor{0, 0, 0, 1};
    bool multipleTouchEnabled = false;

    void setNeedsDisplay() { needsDisplay = true; }
};
