// Entry point: the command line (CLI11) and the dispatch to the application window or the `render` command.
// Without a display the window path says so in one line and renders a short demo clip headlessly instead.
#include "Application.h"
#include "AssetPaths.h"
#include "DemoClip.h"
#include "DesktopRole.h"
#include "HelpOverlay.h"
#include "Log.h"
#include "ModeCommandLine.h"
#include "RenderCommand.h"
#include "WaylandWallpaper.h"

#include <CLI/CLI.hpp>

#include <malloc.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
// The software GL driver keeps textures and buffers in ordinary heap blocks of many megabytes. Left to
// itself, glibc raises its mmap threshold after the first such block is freed, so later ones come from the
// heap and stay with the process after they are freed (the text targets dropped after the opening text, the
// distance field's scratch textures). A fixed threshold maps every large block on its own and unmaps it on
// free; the trim threshold, which the fixed setting would also pin at its small default, stays high so the
// driver's per-frame blocks of a few kilobytes do not go back and forth to the system.
//
// The video encoder asks for transparent huge pages for its frame buffers: each block is then rounded up to
// 2 MB pages that are resident whole, touched or not (3.4 MB more at 1080p). Turned off for the process; a
// kernel without the setting just ignores it.
void configureAllocator() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

bool haveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// A Wayland session, unless SDL is told to take X11 (XWayland) instead.
bool waylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return wayland && *wayland && !(driver && std::string_view(driver) == "x11");
}
} // namespace

int main(int argc, char** argv) {
    configureAllocator();
    ApplicationOptions appOptions; // the process start, for the time to the first frame
    CLI::App app{"Starloom: glowing particle lines you pull into figures", "starloom"};
    app.set_version_flag("--version", "starloom " STARLOOM_VERSION);
    bool verbose = false;
    app.add_flag("--verbose,-v", verbose, "Print every log line (also STARLOOM_LOG=debug)");
    app.add_flag("--fullscreen", appOptions.fullscreen, "Open the window fullscreen (F11 toggles)");
    app.add_flag("--record", appOptions.record, "Start a video recording with the first frame (F9 stops it)");
    long frames = 0;
    app.add_option("--frames", frames, "Quit after this many frames")->check(CLI::Range(1L, 1'000'000'000L));
    app.add_option("--text", appOptions.text,
                   "Opening text written in particles instead of the application's name");
    ModeArgs modeArgs;
    addModeOptions(app, modeArgs);
    app.add_option("--color-mode", appOptions.colorMode, "Colour scheme 0, 1 or 2 for this run")
        ->check(CLI::Range(0, 2));
    app.add_option("--particles", appOptions.particles, "Number of particles for this run")
        ->check(CLI::Range(0, int(Preferences::maxParticleNumber)));
    std::string windowId;
    CLI::Option* windowIdOption =
        app.add_option("--window-id", windowId,
                       "Screensaver: draw into the X window ID (decimal or 0x hex) another program made, as "
                       "$XSCREENSAVER_WINDOW does; no interface, music or stored settings, auto play on")
            ->type_name("ID")
            ->check([](const std::string& id) {
                return parseWindowId(id) ? std::string() : "not a window id (decimal or 0x hex): " + id;
            });
    CLI::Option* rootOption =
        app.add_flag("--root", appOptions.root,
                     "Screensaver on the root window (in $XSCREENSAVER_WINDOW when that is set)");
    CLI::Option* wallpaperOption = app.add_flag(
        "--wallpaper", appOptions.wallpaper,
        "Live wallpaper behind every other window, on every workspace; no interface, auto play on");
    app.add_option("--monitor", appOptions.monitor, "With --wallpaper: the monitor to cover, from 0")
        ->check(CLI::Range(0, 63))
        ->needs(wallpaperOption);
    app.add_option("--max-fps", appOptions.maxFps,
                   "Frames per second at most: 30 by default for the screensaver and the wallpaper, the "
                   "display's rate otherwise")
        ->check(CLI::Range(1.0, 1000.0));
    wallpaperOption->excludes(windowIdOption)->excludes(rootOption);
    app.add_option("--react", appOptions.react,
                   "The field reacts to sound: music (our own), system (what the desktop plays), mic, or off")
        ->check(CLI::IsMember({"music", "system", "mic", "off"}));
    app.add_flag("--no-flash-limit", appOptions.noFlashLimit,
                 "Let the beat's pulses flash the picture more than three times a second");
    LookArgs lookArgs;
    addLookOptions(app, lookArgs);
    app.footer(controlsText());
    RenderOptions renderOptions;
    CLI::App* render = addRenderCommand(app, renderOptions);
    render->fallthrough(); // `starloom render --verbose` as well as `starloom --verbose render`
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help, --version
        }
        std::fprintf(stderr, "starloom: %s\n", error.what());
        return 2;
    }
    logging::configure(verbose);
    renderOptions.assets = assetsDir();
    if (render->parsed()) {
        return runRenderCommand(renderOptions);
    }
    if (frames > 0) appOptions.frames = frames;
    if (!windowId.empty()) appOptions.hostWindow = parseWindowId(windowId);
    // A saver started by the screensaver daemon finds its window in the environment.
    if (const char* saver = std::getenv("XSCREENSAVER_WINDOW");
        saver && *saver && !appOptions.hostWindow && !appOptions.wallpaper) {
        appOptions.hostWindow = parseWindowId(saver);
        if (!appOptions.hostWindow) {
            std::fprintf(stderr, "starloom: XSCREENSAVER_WINDOW=%s is not a window id\n", saver);
            return 2;
        }
    }
    appOptions.startMode = startModeOf(modeArgs);
    appOptions.hdr = lookArgs.hdr;
    appOptions.renderScale = lookArgs.renderScale;

    if (appOptions.wallpaper && waylandSession()) return runWaylandWallpaper(appOptions);

    if (!haveDisplay()) {
        if (appOptions.hostWindow || appOptions.root || appOptions.wallpaper) {
            std::fprintf(stderr,
                         "starloom: no display to draw on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
            return 1;
        }
        std::fprintf(
            stderr,
            "starloom: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); rendering a %d-second "
            "demo clip into %s instead\n",
            demoSeconds, demoFile);
        return renderDemoClip(renderOptions.assets);
    }
    try {
        return runApplication(appOptions);
    } catch (const WindowUnavailable& e) {
        std::fprintf(stderr,
                     "starloom: cannot open a window (%s); rendering a %d-second demo clip into %s instead\n",
                     e.what(), demoSeconds, demoFile);
        return renderDemoClip(renderOptions.assets);
    }
}
