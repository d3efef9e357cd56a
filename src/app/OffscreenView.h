// A view without a window: its drawable is an RGBA8 render-target texture of a chosen pixel size, its own or
// one a source hands out each frame (the renderer's own picture, so that no copy of it is needed). The
// headless renderer and the tests drive the view controller through it exactly as the window does.
#pragma once

#include "DrawableView.h"

#include <functional>
#include <optional>

#include "Device.h"
#include "Texture.h"

class OffscreenView : public DrawableView {
  public:
    // Needs a current GL context. `scale`: pixels per point, so the frame in points is the pixel size divided
    // by it.
    explicit OffscreenView(int2 pixels, double scale = 1.0);
    // Holds no texture: each frame's drawable is the one `source` returns, none while it returns null. The
    // source's texture must have the view's pixel size.
    using Source = std::function<const gpu::Texture*()>;
    OffscreenView(int2 pixels, Source source);

    float2 frameSize() const override { return {float(size.x / scale), float(size.y / scale)}; }
    double contentScaleFactor() const override { return scale; }
    int2 drawableSize() const override { return size; }
    void setDrawableSize(int2 pixels) override;
    std::optional<gpu::ColorTarget> currentDrawable() override;

    // The view's own texture (not with a source).
    const gpu::Texture& texture() const { return *target; }

  private:
    gpu::Device device; // the drawable's own handle on the current context
    int2 size;
    double scale;
    std::optional<gpu::Texture> target;
    Source source;
};
