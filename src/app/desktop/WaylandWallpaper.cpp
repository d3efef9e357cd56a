// See WaylandWallpaper.h.
#include "WaylandWallpaper.h"

#include "Application.h"
#include "AssetPaths.h"
#include "Device.h"
#include "FramePacer.h"
#include "InputMapping.h"
#include "LayerSurfaceView.h"
#include "Log.h"
#include "StartupLine.h"
#include "ViewController.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The wallpaper is not the point of the desktop: a frame rate that keeps the field fluid without taking a
// core, unless --max-fps says otherwise.
constexpr double defaultMaxFps = 30;

// SIGTERM and SIGINT (the session ending, Ctrl+C) end the loop cleanly: blocked for the whole process, before
// the GL driver starts its threads, and read from a descriptor the loop waits on with the compositor's.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, &previous);
        fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (fd >= 0) close(fd);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int descriptor() const { return fd; }
    bool raised() const {
        signalfd_siginfo info{};
        return fd >= 0 && read(fd, &info, sizeof info) == ssize_t(sizeof info);
    }

  private:
    sigset_t set{};
    sigset_t previous{};
    int fd = -1;
};

int run(const ApplicationOptions& options, const StopSignals& stop) {
    const std::filesystem::path assets = assetsDir();
    if (assets.empty())
        logging::system.warn("Warning: no assets folder found; running without images and translations");

    // Pointer events may arrive while the surface is set up, before there is a field to take them.
    InputMapping* input = nullptr;
    LayerSurfaceView view(options.monitor, [&input](const SDL_Event& e) {
        if (input) input->handle(e, false);
    });

    // As in the X11 roles, nothing is read or stored: mode, colour scheme and particle count come from the
    // command line, so a wallpaper changes no setting and counts no visit.
    ViewControllerOptions vo;
    vo.assets = assets;
    vo.startMode = options.startMode;
    vo.colorMode = options.colorMode;
    vo.particleNumber = options.particles;
    vo.withInterface = false;
    vo.withMusic = false;
    vo.openingText = false;
    ViewController vc(view, vo);
    vc.viewDidLoad();
    vc.toggleAutoPlay(true);
    int2 size = view.drawableSize();
    logStartup(vc.device() ? vc.device()->name().c_str() : "none", "wallpaper", size.x, size.y);

    InputMapping mapping([&vc](const TouchFrame& t) { vc.handleTouches(t); });
    mapping.setWindowSize(view.frameSize().x, view.frameSize().y);
    input = &mapping;

    FramePacer pacer;
    pacer.setLimit(FrameLimit::user, options.maxFps.value_or(defaultMaxFps));
    long frames = 0;
    auto firstFrame = std::chrono::steady_clock::time_point{};
    int status = 0;
    while (true) {
        // A frame is drawn when the compositor asked for one; until then (and while the surface is hidden,
        // when it asks for none) the loop sleeps on the connection.
        if (!view.dispatch(view.frameDue() ? 0 : -1, stop.descriptor())) {
            logging::system.error("Error: the Wayland connection failed: %s", view.connectionError().c_str());
            status = 1;
            break;
        }
        if (stop.raised()) break;
        if (view.closed()) {
            logging::system.debug("Wallpaper: the compositor closed the surface");
            break;
        }
        if (!view.frameDue()) continue;
        if (view.applyConfigure()) {
            size = view.drawableSize();
            mapping.setWindowSize(view.frameSize().x, view.frameSize().y);
            vc.drawableSizeWillChange(size.x, size.y);
        }
        mapping.tick(SDL_GetTicks());
        vc.drawInMTKView();
        vc.didComposite(SDL_GetTicks64());
        view.present();
        pacer.wait();
        if (++frames == 1) {
            firstFrame = std::chrono::steady_clock::now();
            logging::system.debug(
                "First frame presented %.1f ms after start",
                std::chrono::duration<double, std::milli>(firstFrame - options.processStart).count());
        }
        if (options.frames && frames >= *options.frames) break;
    }
    input = nullptr;
    if (frames > 1) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - firstFrame).count();
        if (seconds > 0)
            logging::system.debug("%ld frames, %.1f frames per second", frames, double(frames - 1) / seconds);
    }
    return status;
}

} // namespace

int runWaylandWallpaper(const ApplicationOptions& options) {
    const StopSignals stop;
    try {
        return run(options, stop);
    } catch (const WallpaperUnavailable& e) {
        std::fprintf(stderr, "starloom: %s\n", e.what());
        return e.status;
    } catch (const std::exception& e) {
        logging::system.error("Error: %s", e.what());
        return 1;
    }
}
