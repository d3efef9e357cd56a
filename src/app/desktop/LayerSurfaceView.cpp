// See LayerSurfaceView.h.
#include "LayerSurfaceView.h"

#include "DriverLibraries.h"
#include "EglText.h"
#include "Log.h"

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <wayland-egl.h>

// The protocol's C code names an argument "namespace"; renamed for this one header, whose own includes are
// already in.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <epoxy/egl.h>

#include <linux/input-event-codes.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The highest version of each global this code speaks; the compositor may offer more.
constexpr std::uint32_t compositorVersion = 4;
// Bound at the lower of this and the compositor's offer; the bound version later decides how the
// destructor lets go of the shell.
constexpr std::uint32_t layerShellVersion = 3; // the protocol file built in
constexpr std::uint32_t outputVersion = 2;     // scale and done
constexpr std::uint32_t seatVersion = 1;       // capabilities; pointer events up to axis

// A configure of 0 x 0 leaves the size to the client; the surface fills its output, so that only happens
// with a compositor that does not follow the anchors.
constexpr int2 fallbackSize{1280, 720};

// Translates the Linux input codes that wl_pointer.button carries into SDL button numbers; any
// other button (side, extra) gives 0, which pointerButton drops.
int sdlButton(std::uint32_t code) {
    switch (code) {
    case BTN_LEFT:
        return SDL_BUTTON_LEFT;
    case BTN_RIGHT:
        return SDL_BUTTON_RIGHT;
    case BTN_MIDDLE:
        return SDL_BUTTON_MIDDLE;
    default:
        return 0;
    }
}

} // namespace

// Every Wayland and EGL object of the view, with the state its listeners write and the view's
// methods read. Each listener gets a pointer to this struct (or to one Output) as data, so it
// lives behind a unique_ptr and never moves.
struct LayerSurfaceView::Wayland {
    // One per announced wl_output; owner lets outputDone reach the view's state, and scale stays 1
    // until the output's scale event arrives.
    struct Output {
        Wayland* owner = nullptr;
        wl_output* output = nullptr;
        std::int32_t scale = 1;
    };

    // Tears down in dependency order: EGL first, then the wl_egl_window before the wl_surface it
    // wraps, the frame callback and layer surface before that surface, then the bound globals, the
    // registry and last the connection.
    ~Wayland() {
        if (eglDisplay != EGL_NO_DISPLAY) {
            // Unbinds the context and surface first so neither is current when it is destroyed.
            eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (eglSurface != EGL_NO_SURFACE) eglDestroySurface(eglDisplay, eglSurface);
            if (eglContext != EGL_NO_CONTEXT) eglDestroyContext(eglDisplay, eglContext);
            eglTerminate(eglDisplay);
            // libEGL stays loaded: libepoxy keeps pointers into it for the rest of the process.
        }
        if (eglWindow) wl_egl_window_destroy(eglWindow);
        if (frameCallback) wl_callback_destroy(frameCallback);
        if (layerSurface) zwlr_layer_surface_v1_destroy(layerSurface);
        if (surface) wl_surface_destroy(surface);
        if (cursorSurface) wl_surface_destroy(cursorSurface);
        if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
        if (pointer) wl_pointer_destroy(pointer);
        if (seat) wl_seat_destroy(seat);
        // Only the proxies are destroyed here; the Output structs go with the vector.
        for (auto& o : outputs)
            wl_output_destroy(o->output);
        if (shm) wl_shm_destroy(shm);
        if (layerShell) {
            // The destroy request exists from version 3; before that the object just goes.
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell)) >= 3)
                zwlr_layer_shell_v1_destroy(layerShell);
            else
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
        }
        if (compositor) wl_compositor_destroy(compositor);
        if (registry) wl_registry_destroy(registry);
        if (display) {
            // Sends the destroy requests still queued before the socket is closed.
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    // ---- listeners: each receives this struct as its data ----
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto& w = *static_cast<Wayland*>(data);
        // Binds at the lower of the offered and the highest spoken version: a wl_compositor
        // offered at 6 is bound at 4, one offered at 2 at 2, and outputScale then keeps the scale
        // at 1.
        auto bind = [&](const wl_interface* type, std::uint32_t highest) {
            return wl_registry_bind(registry, name, type, std::min(version, highest));
        };
        // The `!w.compositor` style guards keep the first announcement of each single global;
        // later ones are not bound.
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !w.compositor) {
            w.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, compositorVersion));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !w.layerShell) {
            w.layerShell =
                static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, layerShellVersion));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !w.shm) {
            // Version 1 is enough: shm is used only to load the cursor theme.
            w.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !w.seat) {
            w.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, seatVersion));
            // The listener is added right after the bind so the capabilities event the seat sends
            // at once is handled during the constructor's second roundtrip.
            wl_seat_add_listener(w.seat, &seatListener, &w);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            // Outputs are kept in announcement order, and that index is the monitor number the
            // constructor looks up; unique_ptr keeps each element's address, handed to its
            // listener, valid as the vector grows.
            auto& o = *w.outputs.emplace_back(std::make_unique<Output>());
            o.owner = &w;
            o.output = static_cast<wl_output*>(bind(&wl_output_interface, outputVersion));
            wl_output_add_listener(o.output, &outputListener, &o);
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener{.global = global, .global_remove = globalRemove};

    static void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, const char*, const char*, std::int32_t) {}
    static void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
    // A new scale of the wallpaper's monitor is applied with the next frame, as a configure is.
    static void outputDone(void* data, wl_output*) {
        const Output& o = *static_cast<Output*>(data);
        // The scale event comes before done, so outputScale() already reads the new factor here;
        // only the monitor shown counts, and applyConfigure picks up the flag.
        if (&o == o.owner->shown && o.owner->outputScale() != o.owner->scale) o.owner->rescalePending = true;
    }
    static void outputScale(void* data, wl_output*, std::int32_t factor) {
        // Clamped to at least 1 so a zero or negative factor can neither zero the buffer size nor
        // divide a cursor hotspot by zero.
        static_cast<Output*>(data)->scale = std::max(factor, 1);
    }
    // Events of later versions than the one bound never arrive; their entries stay empty.
    static constexpr wl_output_listener outputListener = [] {
        wl_output_listener l{};
        l.geometry = outputGeometry;
        l.mode = outputMode;
        l.done = outputDone;
        l.scale = outputScale;
        return l;
    }();

    // Creates the pointer when the seat gains that capability and destroys it when it is lost;
    // buttons held at that moment are first released so a drag under way ends.
    static void seatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        auto& w = *static_cast<Wayland*>(data);
        const bool has = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
        // A repeated capabilities event while the pointer is still there changes nothing.
        if (has && !w.pointer) {
            w.pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(w.pointer, &pointerListener, &w);
        } else if (!has && w.pointer) {
            w.releaseButtons();
            wl_pointer_destroy(w.pointer);
            w.pointer = nullptr;
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seatListener{.capabilities = seatCapabilities, .name = seatName};

    // The serial of this enter event is the one wl_pointer_set_cursor needs, so the cursor image
    // is set here and not later.
    static void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x,
                             wl_fixed_t y) {
        auto& w = *static_cast<Wayland*>(data);
        // Surface coordinates, that is points, not buffer pixels: the same units frameSize
        // reports.
        w.cursor = {float(wl_fixed_to_double(x)), float(wl_fixed_to_double(y))};
        w.showCursor(pointer, serial);
    }
    static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        static_cast<Wayland*>(data)->releaseButtons();
    }
    static void pointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto& w = *static_cast<Wayland*>(data);
        w.cursor = {float(wl_fixed_to_double(x)), float(wl_fixed_to_double(y))};
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        // Fractions are cut off: 100.75 points becomes 100.
        e.motion.x = int(w.cursor.x);
        e.motion.y = int(w.cursor.y);
        w.send(e);
    }
    static void pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t code,
                              std::uint32_t state) {
        auto& w = *static_cast<Wayland*>(data);
        const int button = sdlButton(code);
        if (button == 0) return;
        const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
        // SDL_BUTTON gives 1, 2 and 4 for left, middle and right: left down makes held 1, right
        // down then 5, left up leaves 4. The mask is updated before sending so releaseButtons
        // knows what is still down.
        w.held = down ? (w.held | SDL_BUTTON(button)) : (w.held & ~SDL_BUTTON(button));
        w.sendButton(button, down);
    }
    static void pointerAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
        auto& w = *static_cast<Wayland*>(data);
        // Horizontal scrolling and zero steps are ignored.
        if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || value == 0) return;
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.timestamp = SDL_GetTicks(); // the clock the input mapping's tick reads
        // Each event is one notch whatever its size: a value of 10 and one of 1.5 both give -1.
        e.wheel.y = value > 0 ? -1 : 1;     // Wayland scrolls down with positive values, SDL up
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = int(w.cursor.x);
        e.wheel.mouseY = int(w.cursor.y);
        w.send(e);
    }
    static constexpr wl_pointer_listener pointerListener = [] {
        wl_pointer_listener l{};
        l.enter = pointerEnter;
        l.leave = pointerLeave;
        l.motion = pointerMotion;
        l.button = pointerButton;
        l.axis = pointerAxis;
        return l;
    }();

    // Only records the configure; the ack and the resize wait for applyConfigure, which the loop
    // calls between frames, so the buffer never changes size in the middle of one.
    static void layerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                               std::uint32_t height) {
        auto& w = *static_cast<Wayland*>(data);
        // Stays true from then on; it ends the constructor's wait for the first configure.
        w.configured = true;
        w.configurePending = true;
        w.pendingSerial = serial;
        // Each side is capped at 32768 before the unsigned value is turned into an int.
        w.pendingSize = {int(std::min<std::uint32_t>(width, 1u << 15)),
                         int(std::min<std::uint32_t>(height, 1u << 15))};
    }
    static void layerClosed(void* data, zwlr_layer_surface_v1*) {
        // From then on closed() reports it and currentDrawable gives nothing to draw into.
        static_cast<Wayland*>(data)->isClosed = true;
    }
    static constexpr zwlr_layer_surface_v1_listener layerListener{.configure = layerConfigure,
                                                                  .closed = layerClosed};

    // A frame callback fires once: it is destroyed here and the pointer cleared so present asks
    // for a new one, and frameIsDue lets the loop draw the next frame.
    static void frameDone(void* data, wl_callback* callback, std::uint32_t) {
        auto& w = *static_cast<Wayland*>(data);
        wl_callback_destroy(callback);
        w.frameCallback = nullptr;
        w.frameIsDue = true;
    }
    static constexpr wl_callback_listener frameListener{.done = frameDone};

    // ---- pointer helpers ----
    void send(const SDL_Event& e) const {
        // With no sink the synthesized events are dropped.
        if (pointerSink) pointerSink(e);
    }
    // Each press or release is sent as a single click at the last position seen.
    void sendButton(int button, bool down) const {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = Uint8(button);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(cursor.x);
        e.button.y = int(cursor.y);
        send(e);
    }
    // The pointer left: a drag under way ends where it was last seen.
    void releaseButtons() {
        // Sends a release for each button still in the mask, left, middle, then right, and clears
        // the mask even if the sink is absent.
        for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT})
            if (held & SDL_BUTTON(button)) sendButton(button, false);
        held = 0;
    }
    // Without an image of its own the pointer would vanish over the desktop: the theme's arrow.
    void showCursor(wl_pointer* p, std::uint32_t serial) {
        if (!shm || !compositor) return;
        if (!cursorTheme) {
            const char* size = std::getenv("XCURSOR_SIZE");
            // A missing, non-numeric or non-positive size falls back to 24; anything above 256 is
            // capped at 256.
            const int points = size && std::atoi(size) > 0 ? std::min(std::atoi(size), 256) : 24;
            cursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), points * scale, shm);
            if (!cursorTheme) return;
        }
        wl_cursor* arrow = wl_cursor_theme_get_cursor(cursorTheme, "left_ptr");
        // Themes without left_ptr may still name their arrow default.
        if (!arrow) arrow = wl_cursor_theme_get_cursor(cursorTheme, "default");
        if (!arrow || arrow->image_count == 0) return;
        wl_cursor_image* image = arrow->images[0];
        wl_buffer* buffer = wl_cursor_image_get_buffer(image);
        if (!buffer) return;
        if (!cursorSurface) cursorSurface = wl_compositor_create_surface(compositor);
        // set_buffer_scale exists from wl_surface version 3, which a surface shares with the
        // compositor it was made from.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(cursorSurface)) >= 3)
            wl_surface_set_buffer_scale(cursorSurface, scale);
        wl_surface_attach(cursorSurface, buffer, 0, 0);
        wl_surface_damage(cursorSurface, 0, 0, std::int32_t(image->width), std::int32_t(image->height));
        wl_surface_commit(cursorSurface);
        // The hotspot is in buffer pixels while set_cursor takes surface coordinates: a hotspot of
        // 8 at scale 2 becomes 4.
        wl_pointer_set_cursor(p, serial, cursorSurface, std::int32_t(image->hotspot_x) / scale,
                              std::int32_t(image->hotspot_y) / scale);
    }

    // Buffer pixels per surface point: the wallpaper's monitor's scale, where the compositor takes one.
    int outputScale() const {
        // Buffer scale needs wl_surface version 3; with no monitor chosen the output the
        // compositor picks is not known, so 1 holds.
        if (!shown || wl_proxy_get_version(reinterpret_cast<wl_proxy*>(compositor)) < 3) return 1;
        return shown->scale;
    }

    // The whole surface is opaque: the compositor need not draw what lies under it.
    void setOpaque() {
        // The region is in points and covers the current size; it is destroyed at once because the
        // surface keeps the state it was set to.
        wl_region* region = wl_compositor_create_region(compositor);
        wl_region_add(region, 0, 0, points.x, points.y);
        wl_surface_set_opaque_region(surface, region);
        wl_region_destroy(region);
    }

    void createEgl();

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    std::vector<std::unique_ptr<Output>> outputs; // listeners hold pointers to the elements
    const Output* shown = nullptr;                // the monitor asked for; none: the compositor's choice
    wl_cursor_theme* cursorTheme = nullptr;
    wl_surface* cursorSurface = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    wl_callback* frameCallback = nullptr;
    wl_egl_window* eglWindow = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    EGLSurface eglSurface = EGL_NO_SURFACE;

    bool configured = false;
    // Set by layerConfigure, cleared by applyConfigure after it acks pendingSerial.
    bool configurePending = false;
    // Set by outputDone when the shown monitor's scale differs from the one in use.
    bool rescalePending = false;
    std::uint32_t pendingSerial = 0;
    int2 pendingSize{0, 0};
    int2 points{0, 0}; // the surface's size in surface coordinates
    int scale = 1;     // buffer pixels per surface point, the output's
    bool isClosed = false;
    // Starts true so the first frame is drawn without waiting for a callback.
    bool frameIsDue = true;
    float2 cursor{0, 0};
    std::uint32_t held = 0; // SDL_BUTTON masks of the buttons down on the surface
    // Called from within dispatch, on the thread that dispatches, with every synthesized SDL
    // event.
    PointerSink pointerSink;
};

// Each step needs the one before: the library, the Wayland platform, an initialised display,
// desktop OpenGL, a configuration, a 4.3 core context, then a window and surface of the current
// pixel size. Any failure throws with 1, and the destructor frees whatever members were already
// set.
void LayerSurfaceView::Wayland::createEgl() {
    std::string why;
    if (gpu::openEglLibrary(why) == nullptr) throw WallpaperUnavailable(1, "EGL is not available: " + why);
    // Asked of EGL_NO_DISPLAY, the string lists the client extensions, where platform support is
    // announced.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!gpu::hasEglExtension(clientExtensions, "EGL_EXT_platform_wayland") &&
        !gpu::hasEglExtension(clientExtensions, "EGL_KHR_platform_wayland"))
        throw WallpaperUnavailable(1, "EGL has no Wayland platform (EGL_EXT_platform_wayland)");
    EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_EXT, display, nullptr);
    if (d == EGL_NO_DISPLAY || eglInitialize(d, nullptr, nullptr) != EGL_TRUE)
        throw WallpaperUnavailable(1, "the EGL display of the Wayland compositor could not be initialised "
                                      "(EGL error " +
                                          gpu::eglCodeText(eglGetError()) + ")");
    eglDisplay = d;
    gpu::keepDriverLibrariesLoaded(); // the driver is loaded now, also when a later step fails
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        throw WallpaperUnavailable(1, "EGL offers no desktop OpenGL on the Wayland display");

    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    // At most 64 configurations are looked at; count says how many were filled in.
    std::array<EGLConfig, 64> configs{};
    EGLint count = 0;
    if (eglChooseConfig(d, wanted, configs.data(), EGLint(configs.size()), &count) != EGL_TRUE || count == 0)
        throw WallpaperUnavailable(1, "EGL offers no window configuration for desktop OpenGL");
    // A configuration without alpha, so that no compositor blends the wallpaper with what lies below it.
    EGLConfig config = configs[0];
    // The first one with no alpha wins: of configurations with alpha 8, 8 and 0 the third is used;
    // if none lacks alpha, the first stays.
    for (EGLint i = 0; i < count; ++i) {
        EGLint alpha = 0;
        if (eglGetConfigAttrib(d, configs[std::size_t(i)], EGL_ALPHA_SIZE, &alpha) == EGL_TRUE &&
            alpha == 0) {
            config = configs[std::size_t(i)];
            break;
        }
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    eglContext = eglCreateContext(d, config, EGL_NO_CONTEXT, attributes);
    if (eglContext == EGL_NO_CONTEXT)
        throw WallpaperUnavailable(1, "OpenGL 4.3 core is required; the Wayland display's EGL offers none "
                                      "(EGL error " +
                                          gpu::eglCodeText(eglGetError()) + ")");
    // Sized in buffer pixels from points and scale, which applyConfigure must have set first: 1920
    // x 1080 points at scale 2 give 3840 x 2160.
    eglWindow = wl_egl_window_create(surface, points.x * scale, points.y * scale);
    if (!eglWindow) throw WallpaperUnavailable(1, "cannot create the EGL window of the wallpaper surface");
    eglSurface = eglCreatePlatformWindowSurfaceEXT(d, config, eglWindow, nullptr);
    if (eglSurface == EGL_NO_SURFACE)
        throw WallpaperUnavailable(1, "cannot create the EGL surface of the wallpaper (EGL error " +
                                          gpu::eglCodeText(eglGetError()) + ")");
    if (eglMakeCurrent(d, eglSurface, eglSurface, eglContext) != EGL_TRUE)
        throw WallpaperUnavailable(1, "cannot make the wallpaper's OpenGL context current (EGL error " +
                                          gpu::eglCodeText(eglGetError()) + ")");
    // The loop paces itself by frame callbacks: a swap that waited for them would block while the surface
    // is hidden, with the compositor's events unread.
    eglSwapInterval(d, 0);
}

// Connects, binds the globals, picks the monitor, makes a background-layer surface filling every
// edge, waits for its first configure, applies it, then creates EGL; each failure throws
// WallpaperUnavailable, with 2 only for a compositor without a layer shell.
LayerSurfaceView::LayerSurfaceView(int monitor, PointerSink pointer) : wl(std::make_unique<Wayland>()) {
    Wayland& w = *wl;
    w.pointerSink = std::move(pointer);
    w.display = wl_display_connect(nullptr);
    if (!w.display) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        // The name in the message is the one from WAYLAND_DISPLAY, or wayland-0 when that is unset
        // or empty.
        throw WallpaperUnavailable(1, std::string("cannot connect to the Wayland display ") +
                                          (name && *name ? name : "wayland-0") + ": " + std::strerror(errno));
    }
    w.registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(w.registry, &Wayland::registryListener, &w);
    // The globals, then what the bound ones announce at once (output scales, seat capabilities).
    if (wl_display_roundtrip(w.display) < 0 || wl_display_roundtrip(w.display) < 0)
        throw WallpaperUnavailable(1, "the Wayland compositor closed the connection: " + connectionError());
    if (!w.compositor) throw WallpaperUnavailable(1, "the Wayland compositor offers no wl_compositor");
    if (!w.layerShell)
        throw WallpaperUnavailable(
            2, "the Wayland compositor has no layer shell (zwlr_layer_shell_v1), which the wallpaper needs");

    // The monitor number indexes outputs in announcement order; a negative or too large number
    // leaves shown empty, with a warning.
    if (monitor >= 0 && std::size_t(monitor) < w.outputs.size()) {
        w.shown = w.outputs[std::size_t(monitor)].get();
    } else {
        logging::system.warn("Wallpaper: there is no monitor %d (%zu found); the compositor picks one",
                             monitor, w.outputs.size());
    }

    w.surface = wl_compositor_create_surface(w.compositor);
    // The scale is set before the first commit so the first configure already applies to a scaled
    // surface.
    w.scale = w.outputScale();
    if (w.scale != 1) wl_surface_set_buffer_scale(w.surface, w.scale);
    w.layerSurface =
        zwlr_layer_shell_v1_get_layer_surface(w.layerShell, w.surface, w.shown ? w.shown->output : nullptr,
                                              ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "wallpaper");
    zwlr_layer_surface_v1_add_listener(w.layerSurface, &Wayland::layerListener, &w);
    // Every edge, over any panel's exclusive zone, no keyboard; the compositor gives the output's size.
    zwlr_layer_surface_v1_set_anchor(
        w.layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // A size of 0 x 0 with all four anchors asks the compositor for the full output.
    zwlr_layer_surface_v1_set_size(w.layerSurface, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(w.layerSurface, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(w.layerSurface, 0);
    // The first commit, without a buffer, is what makes the compositor send the first configure;
    // no buffer may be attached before it is acked.
    wl_surface_commit(w.surface);
    // Each roundtrip delivers whatever the compositor sent; the loop ends on a configure or a
    // closed event.
    while (!w.configured && !w.isClosed)
        if (wl_display_roundtrip(w.display) < 0)
            throw WallpaperUnavailable(1, "the Wayland compositor refused the wallpaper surface: " +
                                              connectionError());
    if (w.isClosed)
        throw WallpaperUnavailable(1, "the Wayland compositor closed the wallpaper surface at once");
    // Acks the first configure and sets points and scale, which createEgl needs to size the
    // window.
    applyConfigure();
    w.createEgl();
}

// Defined here, where Wayland is a complete type, so the unique_ptr can destroy it.
LayerSurfaceView::~LayerSurfaceView() = default;

float2 LayerSurfaceView::frameSize() const {
    return {float(wl->points.x), float(wl->points.y)};
}

double LayerSurfaceView::contentScaleFactor() const {
    return wl->scale;
}

int2 LayerSurfaceView::drawableSize() const {
    // Pixels, not points: 1280 x 720 points at scale 2 give 2560 x 1440.
    return {wl->points.x * wl->scale, wl->points.y * wl->scale};
}

std::optional<gpu::ColorTarget> LayerSurfaceView::currentDrawable() {
    const int2 size = drawableSize();
    // Nothing to draw into once the surface is closed or while it has no size yet.
    if (wl->isClosed || size.x <= 0 || size.y <= 0) return std::nullopt;
    return gpu::ColorTarget::defaultFramebuffer(size.x, size.y);
}

// Follows libwayland's read protocol: prepare_read refuses while events are queued, so those are
// dispatched first; then requests are flushed, the display's fd and the optional wake fd are
// polled for up to timeoutMs, and each prepare ends in exactly one read or cancel. False means the
// connection is gone.
bool LayerSurfaceView::dispatch(int timeoutMs, int wake) {
    wl_display* d = wl->display;
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0) return false;
    // EAGAIN means the socket buffer is full; the rest goes out with a later flush.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        return false;
    }
    std::array<pollfd, 2> fds{pollfd{wl_display_get_fd(d), POLLIN, 0}, pollfd{wake, POLLIN, 0}};
    // A negative wake polls only the display; a timeout of -1 waits until something arrives.
    const int n = poll(fds.data(), wake >= 0 ? 2 : 1, timeoutMs);
    if (n > 0 && (fds[0].revents & POLLIN) != 0) {
        if (wl_display_read_events(d) < 0) return false;
    } else {
        wl_display_cancel_read(d);
        // A timeout or a wake alone cancels the read and still dispatches what is pending; an
        // error or hangup on the display's fd ends it. The wake fd is not drained here.
        if (n > 0 && (fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
    }
    return wl_display_dispatch_pending(d) >= 0;
}

bool LayerSurfaceView::applyConfigure() {
    Wayland& w = *wl;
    // Returns true only when the size or scale really changed.
    if (!w.configurePending && !w.rescalePending) return false;
    int2 size = w.points;
    if (w.configurePending) {
        // Every configure is acked, even one that changes nothing.
        zwlr_layer_surface_v1_ack_configure(w.layerSurface, w.pendingSerial);
        size = w.pendingSize;
        // A zero side keeps the current one, or the fallback before any: 0 x 1080 with points 1920
        // x 1080 stays 1920 x 1080, and a first configure of 0 x 0 gives 1280 x 720.
        if (size.x <= 0) size.x = w.points.x > 0 ? w.points.x : fallbackSize.x;
        if (size.y <= 0) size.y = w.points.y > 0 ? w.points.y : fallbackSize.y;
    }
    w.configurePending = w.rescalePending = false;
    const int scale = w.outputScale();
    // Nothing changed: no new region, no resize.
    if (size.x == w.points.x && size.y == w.points.y && scale == w.scale) return false;
    w.points = size;
    if (scale != w.scale) wl_surface_set_buffer_scale(w.surface, scale);
    w.scale = scale;
    w.setOpaque();
    // The EGL window is resized in pixels; the next swap uses the new size.
    if (w.eglWindow) wl_egl_window_resize(w.eglWindow, size.x * scale, size.y * scale, 0, 0);
    logging::system.debug("Wallpaper: %dx%d points at scale %d", size.x, size.y, scale);
    return true;
}

void LayerSurfaceView::present() {
    Wayland& w = *wl;
    // A callback still outstanding is reused; a new one is asked for only after the last one
    // fired.
    if (!w.frameCallback) {
        w.frameCallback = wl_surface_frame(w.surface);
        wl_callback_add_listener(w.frameCallback, &Wayland::frameListener, &w);
    }
    // Cleared before the swap so the loop waits for frameDone before drawing again.
    w.frameIsDue = false;
    eglSwapBuffers(w.eglDisplay, w.eglSurface); // commits the surface, frame request included
}

bool LayerSurfaceView::frameDue() const {
    return wl->frameIsDue;
}

bool LayerSurfaceView::closed() const {
    return wl->isClosed;
}

std::string LayerSurfaceView::connectionError() const {
    // wl_display_get_error gives an errno-style code, 0 while the connection is fine.
    const int code = wl->display ? wl_display_get_error(wl->display) : 0;
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t error = wl_display_get_protocol_error(wl->display, &interface, &id);
        // EPROTO means the compositor sent a protocol error; its code and the interface it names
        // are reported.
        return "protocol error " + std::to_string(error) + " on " + (interface ? interface->name : "?");
    }
    return code != 0 ? std::strerror(code) : "connection lost";
}
