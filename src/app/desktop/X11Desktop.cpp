// See X11Desktop.h.
#include "X11Desktop.h"

#include "DesktopRole.h"

#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

void requireX11Driver(const char* role) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        throw DesktopRoleError(std::string(role) + " needs an X11 display (the video driver is " +
                               (driver ? driver : "none") + ")");
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Xlib reports a bad window id through the process's error handler, whose default ends the process; the
// check swaps in one that ignores errors for the length of one round trip.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The id of the window to draw into, checked on a connection of its own before SDL touches it: a window
// that does not exist, or one that cannot be drawn into, is refused in one line.
unsigned long checkedHostWindow(unsigned long xid) {
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) throw std::runtime_error("cannot open the X display");
    if (xid == 0) return DefaultRootWindow(display.get());
    XWindowAttributes attributes{};
    XSync(display.get(), False);
    auto previous = XSetErrorHandler(ignoreXError);
    const Status found = XGetWindowAttributes(display.get(), xid, &attributes);
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    if (!found) throw DesktopRoleError("no window " + hex(xid) + " on this X display");
    if (attributes.c_class == InputOnly)
        throw DesktopRoleError("window " + hex(xid) + " takes input only and cannot be drawn into");
    return xid;
}

// Xlib reports errors through one handler per process, and its default one ends the process. A host program
// may destroy its window while a frame is on its way into it (a saver daemon that does not wait for its saver
// to go): errors about that window then mean it is gone, and the frame loop ends in order. Every other error
// goes on to the handler that was there before. This is the only process-wide state here, as the handler is.
struct HostErrors {
    std::atomic<unsigned long> window{0};
    std::atomic<bool> gone{false};
    XErrorHandler previous = nullptr;
};
HostErrors& hostErrors() {
    static HostErrors errors;
    return errors;
}

int onXError(Display* display, XErrorEvent* error) {
    HostErrors& h = hostErrors();
    const unsigned long host = h.window;
    if (host != 0 && error->resourceid == host &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        h.gone = true;
        return 0;
    }
    return h.previous ? h.previous(display, error) : 0;
}

bool x11Info(SDL_Window* window, Display*& display, Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

void setAtoms(Display* display, Window window, const char* property,
              std::initializer_list<const char*> names) {
    std::array<Atom, 8> atoms{};
    int count = 0;
    for (const char* name : names)
        atoms[std::size_t(count++)] = XInternAtom(display, name, False);
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), count);
}

} // namespace

SDL_Window* openHostedWindow(unsigned long xid) {
    requireX11Driver("drawing into another program's window");
    const unsigned long host = checkedHostWindow(xid);
    // SDL gives a window it did not make an OpenGL surface only when asked to.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(std::uintptr_t(host)));
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, nullptr);
    if (window && hostErrors().window.exchange(host) == 0) hostErrors().previous = XSetErrorHandler(onXError);
    return window;
}

SDL_Window* openWallpaperWindow(int monitor, const char* title) {
    requireX11Driver("the wallpaper");
    const int monitors = SDL_GetNumVideoDisplays();
    if (monitor < 0 || monitor >= monitors)
        throw DesktopRoleError("--monitor " + std::to_string(monitor) + ": this display has " +
                               std::to_string(monitors) + (monitors == 1 ? " monitor" : " monitors") +
                               ", numbered from 0");
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(monitor, &bounds) != 0) return nullptr;
    // Hidden until the window manager has what it needs to place it: a window of the desktop type is
    // undecorated, kept below the others and on every workspace, but only if it says so before it is mapped.
    SDL_Window* window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN |
                                              SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return nullptr;
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Info(window, display, xwindow)) return window;
    setAtoms(display, xwindow, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    setAtoms(display, xwindow, "_NET_WM_STATE",
             {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_SKIP_PAGER"});
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    SDL_ShowWindow(window);
    // Without a window manager nothing else keeps it at the bottom of the stack.
    XLowerWindow(display, xwindow);
    XFlush(display);
    return window;
}

X11WindowWatch::X11WindowWatch(SDL_Window* window) {
    Display* display = nullptr;
    Window w = 0;
    if (!window || !x11Info(window, display, w)) return;
    // The selection is this connection's own: it adds to what SDL asked for and leaves the host program's
    // selection on the same window alone.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, w, &attributes)) return;
    XSelectInput(display, w, attributes.your_event_mask | VisibilityChangeMask | StructureNotifyMask);
    xwindow = w;
    hosted = hostErrors().window == w;
    unmapped = attributes.map_state == IsUnmapped;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11WindowWatch::handle(const SDL_Event& event) {
    if (xwindow == 0 || event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    switch (x.type) {
    case VisibilityNotify:
        if (x.xvisibility.window == xwindow) obscured = x.xvisibility.state == VisibilityFullyObscured;
        break;
    case UnmapNotify:
        if (x.xunmap.window == xwindow) unmapped = true;
        break;
    case MapNotify:
        if (x.xmap.window == xwindow) unmapped = false;
        break;
    case DestroyNotify:
        if (x.xdestroywindow.window == xwindow) destroyed = true;
        break;
    default:
        break;
    }
}

bool X11WindowWatch::gone() const {
    return destroyed || (hosted && hostErrors().gone);
}
