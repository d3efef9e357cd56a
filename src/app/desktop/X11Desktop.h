// The desktop roles on X11: the SDL window over a window another program made (a saver's host window, or
// the root window), the wallpaper window (of the desktop type, below every other window, on every workspace,
// over one monitor), and the watch that tells the frame loop when its window is fully covered, unmapped or
// gone. Xlib stays inside the .cpp; the rest of the application sees SDL windows and events only.
#pragma once

#include <SDL.h>

// Both are called with SDL's video up and the GL attributes set, and return the window SDL drew into or throw
// DesktopRoleError (no such window, no such monitor, not an X11 display) or std::runtime_error.
// `xid` 0 draws on the root window of the default screen.
SDL_Window* openHostedWindow(unsigned long xid);
SDL_Window* openWallpaperWindow(int monitor, const char* title);

// Follows one window through the X events SDL passes on as window-system messages. On another video driver
// it watches nothing and reports the window as shown.
class X11WindowWatch {
  public:
    explicit X11WindowWatch(SDL_Window* window);
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    // Every event of the loop; reads only the window-system messages about the watched window.
    void handle(const SDL_Event& event);
    // Nothing of the window can be seen: fully covered by other windows, or unmapped.
    bool covered() const { return obscured || unmapped; }
    // The window was destroyed by the program that made it: there is nothing left to draw into.
    bool gone() const;

  private:
    unsigned long xwindow = 0; // 0: nothing watched
    bool hosted = false;       // another program's window
    bool obscured = false, unmapped = false, destroyed = false;
};
