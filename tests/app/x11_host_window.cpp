// A small X client for the desktop-role tests: makes windows as a screensaver daemon would, and reads back
// what was drawn into them.
//   x11_host_window create WxH[+X+Y]   maps a plain window (the display's default visual), prints its id in
//                                      hex and stays until SIGTERM or SIGINT, which destroy it, or until
//                                      another client destroys it
//   x11_host_window lit ID|root        prints the share of pixels that are not black and the size: "0.42
//   640x480" x11_host_window resize ID WxH      resizes the window x11_host_window destroy ID destroys the
//   window
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop = 0;
void onSignal(int) {
    stop = 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: x11_host_window create WxH[+X+Y] | lit ID|root | resize ID WxH | destroy ID\n");
    return 2;
}

Window windowArg(Display* d, const char* text) {
    if (std::strcmp(text, "root") == 0) return DefaultRootWindow(d);
    return Window(std::strtoul(text, nullptr, 0));
}

int create(Display* d, const char* geometry) {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    if (!(XParseGeometry(geometry, &x, &y, &w, &h) & (WidthValue | HeightValue))) return usage();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    // Placed where asked, as a saver's window is: no window manager moves it.
    attributes.override_redirect = True;
    Window win = XCreateWindow(d, DefaultRootWindow(d), x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XSelectInput(d, win, StructureNotifyMask);
    XMapRaised(d, win);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    std::printf("0x%lx\n", win);
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART; // Xlib's reads go on; the loop sees the flag
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    while (!stop) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == DestroyNotify && e.xdestroywindow.window == win) return 0; // destroyed by another
        }
        usleep(20000);
    }
    XDestroyWindow(d, win);
    XSync(d, False);
    return 0;
}

int lit(Display* d, Window win) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, win, &a)) return 1;
    XImage* image = XGetImage(d, win, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return 1;
    long count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) ++count;
    XDestroyImage(image);
    std::printf("%.4f %dx%d\n", double(count) / (double(a.width) * a.height), a.width, a.height);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x11_host_window: cannot open the display\n");
        return 1;
    }
    int status = 0;
    if (std::strcmp(argv[1], "create") == 0) {
        status = create(d, argv[2]);
    } else if (std::strcmp(argv[1], "lit") == 0) {
        status = lit(d, windowArg(d, argv[2]));
    } else if (std::strcmp(argv[1], "resize") == 0 && argc == 4) {
        int x, y;
        unsigned w = 0, h = 0;
        XParseGeometry(argv[3], &x, &y, &w, &h);
        XResizeWindow(d, windowArg(d, argv[2]), w, h);
    } else if (std::strcmp(argv[1], "destroy") == 0) {
        XDestroyWindow(d, windowArg(d, argv[2]));
    } else {
        status = usage();
    }
    XCloseDisplay(d);
    return status;
}
