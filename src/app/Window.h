// The application window: SDL2 video, one resizable window with an OpenGL 4.3 core context, vsync, and the
// DrawableView the view controller draws into (the default framebuffer is the drawable; present = swap).
#pragma once

#include "DrawableView.h"

#include <functional>
#include <string>

#include <SDL.h>

struct WindowOptions {
    std::string title = "Starloom";
    int width = 1280, height = 720; // points
    bool fullscreen = false;
    bool vsync = true;
    // Makes the SDL window in place of the ordinary one (the desktop roles: another program's window, the
    // wallpaper); called once SDL's video is up and the GL attributes are set. Null: the ordinary window.
    std::function<SDL_Window*()> makeWindow;
};

class Window : public DrawableView {
  public:
    // Throws std::runtime_error with one line naming what failed (no display, no GL 4.3 core context).
    explicit Window(const WindowOptions& options);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window; }
    SDL_GLContext glContext() const { return context; }
    Uint32 id() const { return SDL_GetWindowID(window); }

    float2 frameSize() const override;
    double contentScaleFactor() const override;
    int2 drawableSize() const override;
    std::optional<gpu::ColorTarget> currentDrawable() override;

    void present() { SDL_GL_SwapWindow(window); }
    bool isFullscreen() const;
    void setFullscreen(bool on);
    bool minimised() const { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0; }
    bool vsyncOn() const { return vsync; }
    // How much larger the interface is drawn than at 96 dpi: the display's DPI as SDL reports it, over 96 and
    // over the pixels per window point the window system already scales by; in quarter steps, 1 .. 4.
    float interfaceScale() const;

  private:
    void open(const WindowOptions& options);
    void close();

    bool sdlStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool vsync = false;
};
