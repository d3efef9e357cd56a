// The Wayland wallpaper's view: a surface on the background layer of the compositor's layer shell
// (zwlr_layer_shell_v1), anchored to every edge of one output, with its own EGL display and OpenGL 4.3 core
// context drawing into it through wayland-egl. Owns the connection, the globals it binds (compositor, layer
// shell, outputs, seat), the configure and closed events, frame callbacks, and the pointer, which it hands on
// as SDL mouse events so the one input mapping turns them into touches. The drawing loop is the caller's.
#pragma once

#include "DrawableView.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A start-up failure, with the process exit status it stands for and one line saying what is missing.
struct WallpaperUnavailable : std::runtime_error {
    WallpaperUnavailable(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

class LayerSurfaceView : public DrawableView {
  public:
    // Pointer input on the surface, as SDL reports the mouse (window points, origin top left).
    using PointerSink = std::function<void(const SDL_Event&)>;

    // Connects to $WAYLAND_DISPLAY, maps the layer surface on output `monitor` (in the order the compositor
    // announced them) and makes its GL context current on this thread. Throws WallpaperUnavailable: status 2
    // when the compositor has no layer shell, 1 for anything else (no compositor, no EGL or GL 4.3 core).
    LayerSurfaceView(int monitor, PointerSink pointer);
    ~LayerSurfaceView() override;
    LayerSurfaceView(const LayerSurfaceView&) = delete;
    LayerSurfaceView& operator=(const LayerSurfaceView&) = delete;

    float2 frameSize() const override;
    double contentScaleFactor() const override;
    int2 drawableSize() const override;
    std::optional<gpu::ColorTarget> currentDrawable() override;

    // Reads and dispatches the compositor's events, waiting at most `timeoutMs` (-1: until one arrives) and
    // returning early when `wake` becomes readable (a signal descriptor). False when the connection failed.
    bool dispatch(int timeoutMs, int wake);
    // A size the compositor configured, or a new scale of the monitor, since the last call: acknowledged
    // and applied to the EGL window. True when the drawable changed.
    bool applyConfigure();
    // Shows the frame drawn since the last present and asks for the compositor's next frame callback.
    void present();
    // True once the compositor asked for the next frame (after the previous one was shown); a hidden surface
    // gets no callbacks, so the caller draws nothing while it is hidden.
    bool frameDue() const;
    // The compositor removed the surface (its output went away, or it was asked to close it).
    bool closed() const;
    // What went wrong with the connection, after dispatch returned false.
    std::string connectionError() const;

  private:
    struct Wayland; // the protocol objects and the state their listeners write
    std::unique_ptr<Wayland> wl;
};
