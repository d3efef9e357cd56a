// See Window.h.
#include "Window.h"

#include "DriverLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + SDL_GetError());
}

// "cannot open a display: DISPLAY=:5 did not answer", naming the displays the environment points at.
[[noreturn]] void failUnanswered() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* name = std::getenv(variable); name && *name)
            names += (names.empty() ? "" : " and ") + std::string(variable) + "=" + name;
    throw std::runtime_error("cannot open a display: " +
                             (names.empty() ? std::string("none is set") : names + " did not answer"));
}

// When the display that DISPLAY or WAYLAND_DISPLAY names does not answer, SDL quietly falls back to drivers
// that show nothing; a window there would run unseen until killed. Those are taken only when asked for by
// name in SDL_VIDEODRIVER.
void requireVisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && std::strstr(asked, driver)) return;
    failUnanswered();
}

// Without WAYLAND_DISPLAY no Wayland display is meant; SDL would still try its Wayland driver after the X11
// one failed, and the Wayland library would print a complaint of its own about XDG_RUNTIME_DIR. An
// SDL_VIDEODRIVER of the user's own is left to decide.
void preferX11WithoutWayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!std::getenv("SDL_VIDEODRIVER") && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}
} // namespace

Window::Window(const WindowOptions& options) {
    try {
        open(options);
    } catch (...) {
        // The destructor does not run for a constructor that throws: give back what was made so far.
        close();
        throw;
    }
}

void Window::open(const WindowOptions& options) {
    // Touches keep producing synthetic mouse events for the interface; the field ignores those.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    preferX11WithoutWayland();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        const char* display = std::getenv("DISPLAY");
        if (display && *display) failUnanswered();
        fail("cannot open a display");
    }
    sdlStarted = true;
    requireVisibleDriver();

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = options.makeWindow
                 ? options.makeWindow()
                 : SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    options.width, options.height, flags);
    if (!window) fail("cannot create the window");
    if (!options.makeWindow) SDL_SetWindowMinimumSize(window, 160, 120);
    context = SDL_GL_CreateContext(window);
    if (!context) fail("cannot create an OpenGL 4.3 core context for the window");
    if (SDL_GL_MakeCurrent(window, context) != 0) fail("cannot make the window's OpenGL context current");
    gpu::keepDriverLibrariesLoaded();
    if (options.vsync) {
        // Adaptive vsync where offered, else plain vsync.
        vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

Window::~Window() {
    close();
}

void Window::close() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    context = nullptr;
    window = nullptr;
    sdlStarted = false;
}

float2 Window::frameSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {float(w), float(h)};
}

int2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return {w, h};
}

double Window::contentScaleFactor() const {
    float2 points = frameSize();
    int2 pixels = drawableSize();
    return points.x > 0 && pixels.x > 0 ? double(pixels.x) / double(points.x) : 1.0;
}

std::optional<gpu::ColorTarget> Window::currentDrawable() {
    int2 size = drawableSize();
    if (minimised() || size.x <= 0 || size.y <= 0) return std::nullopt;
    return gpu::ColorTarget::defaultFramebuffer(size.x, size.y);
}

bool Window::isFullscreen() const {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::setFullscreen(bool on) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

float Window::interfaceScale() const {
    float dpi = 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !(dpi > 0)) return 1.0f;
    const double scale = dpi / 96.0 / std::max(1.0, contentScaleFactor());
    return float(std::clamp(std::round(scale * 4.0) / 4.0, 1.0, 4.0));
}
