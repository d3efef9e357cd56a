// See Application.h.
#include "Application.h"

#include "AssetPaths.h"
#include "DesktopRole.h"
#include "Device.h"
#include "FramePacer.h"
#include "HelpOverlay.h"
#include "ImGuiLayer.h"
#include "InputMapping.h"
#include "Lifecycle.h"
#include "Localization.h"
#include "Log.h"
#include "Preferences.h"
#include "Screenshot.h"
#include "StarRenderer.h"
#include "StartupLine.h"
#include "UserDirs.h"
#include "ViewController.h"
#include "Window.h"
#include "WindowRecorder.h"
#include "X11Desktop.h"

#include <memory>

#include <imgui.h>

namespace {

// Display orientation as the device orientation the view controller keeps.
std::int64_t deviceOrientation(SDL_DisplayOrientation o) {
    switch (o) {
    case SDL_ORIENTATION_PORTRAIT:
        return OrientationPortrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        return OrientationPortraitUpsideDown;
    case SDL_ORIENTATION_LANDSCAPE:
        return OrientationLandscapeLeft;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        return OrientationLandscapeRight;
    default:
        return OrientationUnknown;
    }
}

class Loop {
  public:
    Loop(Window& window, ImGuiLayer& imgui, ViewController& vc, WindowRecorder& recorder,
         X11WindowWatch& watch, bool commandKeys)
        : window(window), imgui(imgui), vc(vc), recorder(recorder), watch(watch), commandKeys(commandKeys),
          input([&vc](const TouchFrame& t) { vc.handleTouches(t); }) {
        float2 points = window.frameSize();
        input.setWindowSize(points.x, points.y);
        drawable = window.drawableSize();
    }

    // One pass over the pending events; false once the user asked to quit.
    bool pollEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (vc.handleMusicEvent(e)) continue; // a track ended (posted from the audio thread)
            imgui.processEvent(e);
            if (!handle(e)) return false;
        }
        input.tick(SDL_GetTicks());
        return !watch.gone(); // a host program took its window away
    }

    // A resize reaches the view controller once per frame, with the drawable's final size.
    void applyResize() {
        float2 points = window.frameSize();
        input.setWindowSize(points.x, points.y);
        int2 size = window.drawableSize();
        if (size.x <= 0 || size.y <= 0 || (size.x == drawable.x && size.y == drawable.y)) return;
        drawable = size;
        vc.drawableSizeWillChange(size.x, size.y);
        vc.didRotate(orientation);
    }

    bool helpOpen = false;

    void toggleRecording() {
        // The stored format names the containers in the video table's order.
        static_assert([] {
            for (std::size_t i = 0; i < recordingFormats.size(); ++i)
                if (video::containerFormats[i].extension.substr(1) != recordingFormats[i]) return false;
            return true;
        }());
        if (const Preferences* stored = vc.userDefaults())
            recorder.setFormat(video::Container(stored->recordingFormat()));
        SDL_DisplayMode mode{};
        const int refresh = SDL_GetWindowDisplayMode(window.sdlWindow(), &mode) == 0 ? mode.refresh_rate : 0;
        const int2 size = window.drawableSize();
        recorder.toggle(size.x, size.y, refresh, vc.mixerPlayer);
    }

  private:
    bool handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != window.id()) return true;
            if (const char* line = lifecycleLine(e.window.event)) logging::system.debug("%s", line);
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) vc.applicationDidBecomeActive();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.cancel();
            return true;
        case SDL_DISPLAYEVENT:
            if (e.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
                orientation = deviceOrientation(SDL_DisplayOrientation(e.display.data1));
                vc.didRotate(orientation);
            }
            return true;
        case SDL_SYSWMEVENT:
            watch.handle(e);
            return !watch.gone();
        case SDL_KEYDOWN:
            // On the desktop the keys give no commands (no Escape that ends a wallpaper by accident); the
            // finger-count keys still shape a drag.
            if (!commandKeys) return input.handle(e, false), true;
            return keyDown(e);
        default:
            input.handle(e, imgui.wantsPointer() || vc.interfaceWantsPointer(pointerOf(e)));
            return true;
        }
    }

    // Where a pointer event happens, in window points (fingers arrive as fractions of the window).
    float2 pointerOf(const SDL_Event& e) const {
        float2 size = window.frameSize();
        switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            return {e.tfinger.x * size.x, e.tfinger.y * size.y};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return {float(e.button.x), float(e.button.y)};
        case SDL_MOUSEMOTION:
            return {float(e.motion.x), float(e.motion.y)};
        case SDL_MOUSEWHEEL:
            return {float(e.wheel.mouseX), float(e.wheel.mouseY)};
        default:
            return {-1, -1};
        }
    }

    bool keyDown(const SDL_Event& e) {
        SDL_Keycode key = e.key.keysym.sym;
        bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        if (ctrl && key == SDLK_q) return false;
        if (key == SDLK_ESCAPE && !e.key.repeat) {
            switch (escapeAction(helpOpen, vc._isOptionVisible)) {
            case EscapeAction::closeHelp:
                helpOpen = false;
                return true;
            case EscapeAction::closePanel:
                vc.closeOptionView();
                return true;
            case EscapeAction::quit:
                return false;
            }
        }
        if (e.key.repeat) return input.handle(e, false), true;
        if (key == SDLK_F11)
            window.setFullscreen(!window.isFullscreen());
        else if (key == SDLK_F12 || (ctrl && key == SDLK_s))
            vc.saveToPhotoAlbum();
        else if (key == SDLK_u)
            vc._settingButton.hidden ? vc.showUIElements() : vc.hideUIElements();
        else if (key == SDLK_h)
            helpOpen = !helpOpen;
        else if (key == SDLK_F9)
            toggleRecording();
        else if (key == SDLK_m)
            vc.stepMode((e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1);
        else if (key == SDLK_p)
            vc.nextRelaxPreset();
        else if (key == SDLK_b)
            vc.startBreathing();
        else if (key == SDLK_r)
            vc.resetField();
        else if (key == SDLK_SPACE)
            vc.toggleMusicByKey();
        else if (key == SDLK_n)
            vc.nextTrackByKey();
        else
            input.handle(e, false);
        return true;
    }

    Window& window;
    ImGuiLayer& imgui;
    ViewController& vc;
    WindowRecorder& recorder;
    X11WindowWatch& watch;
    bool commandKeys;
    InputMapping input;
    int2 drawable;
    std::int64_t orientation = OrientationUnknown;
};

} // namespace

int runApplication(const ApplicationOptions& options) {
    std::filesystem::path assets = assetsDir();
    if (assets.empty())
        logging::system.warn(
            "Warning: no assets folder found; running without images, music and translations");

    // A saver's window id (or the root window) makes a screensaver, --wallpaper the wallpaper; both are X11
    // windows here (the Wayland wallpaper has its own path).
    const DesktopRole role = options.hostWindow || options.root ? DesktopRole::screensaver
                             : options.wallpaper                ? DesktopRole::wallpaper
                                                                : DesktopRole::window;
    const RoleTraits traits = traitsOf(role);
    std::unique_ptr<Window> window;
    try {
        WindowOptions wo;
        wo.title = localizedAppName(assets);
        wo.fullscreen = options.fullscreen;
        if (role != DesktopRole::window) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (role == DesktopRole::screensaver)
            wo.makeWindow = [&options] { return openHostedWindow(options.hostWindow.value_or(0)); };
        if (role == DesktopRole::wallpaper)
            wo.makeWindow = [&options, &wo] {
                return openWallpaperWindow(options.monitor, wo.title.c_str());
            };
        window = std::make_unique<Window>(wo);
    } catch (const DesktopRoleError& e) {
        logging::system.error("starloom: %s", e.what());
        return 2;
    } catch (const std::exception& e) {
        // A saver has no use for a demo clip in whatever folder it was started from.
        if (role != DesktopRole::window) {
            logging::system.error("starloom: cannot draw on the desktop (%s)", e.what());
            return 1;
        }
        throw WindowUnavailable(e.what());
    }
    logging::system.debug("%s", lifecycleConnected);

    int status = 0;
    try {
        ImGuiLayer imgui(window->sdlWindow(), window->glContext());
        ViewControllerOptions vo;
        vo.assets = assets;
        if (traits.preferences) vo.preferencesFile = Preferences::defaultFile();
        vo.withInterface = traits.interface;
        vo.withMusic = traits.music;
        vo.openingText = traits.openingText || options.text.has_value();
        vo.picturesFolder = screenshotFolder();
        vo.text = options.text;
        vo.startMode = options.startMode;
        vo.colorMode = options.colorMode;
        vo.particleNumber = options.particles;
        vo.react = options.react;
        vo.flashLimit = !options.noFlashLimit;
        vo.hdr = options.hdr;
        vo.renderScale = options.renderScale;
        ViewController vc(*window, vo);
        // The interface (panel, help, toast, guide) grows with the display's DPI.
        vc.interfaceScale = window->interfaceScale();
        ImGui::GetStyle().ScaleAllSizes(vc.interfaceScale);
        logging::system.debug("Interface scale %.2f", double(vc.interfaceScale));
        vc.viewDidLoad();
        if (traits.autoPlay) vc.toggleAutoPlay(true);
        if (!traits.interface) vc.hideUIElements(); // no toast or guide either
        const int2 size = window->drawableSize();
        logStartup(vc.device() ? vc.device()->name().c_str() : "none", "window", size.x, size.y);

        RecorderHooks recorderHooks;
        // The recorder's answers to F9, in the terminal and in the window.
        recorderHooks.log = [&vc](const std::string& line) {
            logging::system.info("%s", line.c_str());
            vc.showToast(line, 5000);
        };
        recorderHooks.savingStarted = [&vc] {
            vc.setLoadingTitle("Saving video");
            vc.startLoading();
        };
        recorderHooks.savingEnded = [&vc] { vc.stopLoading(); };
        WindowRecorder recorder(*vc.device(), userFolder("XDG_VIDEOS_DIR", "Videos") / "Starloom",
                                std::move(recorderHooks));

        X11WindowWatch watch(window->sdlWindow());
        Loop loop(*window, imgui, vc, recorder, watch, traits.commandKeys);
        FramePacer pacer;
        pacer.setLimit(FrameLimit::user, frameCap(role, options.maxFps));
        long frames = 0;
        bool paused = false;
        auto firstFrame = std::chrono::steady_clock::time_point{};
        while (loop.pollEvents()) {
            loop.applyResize();
            const bool unseen = window->minimised() || watch.covered();
            if (unseen != paused) {
                paused = unseen;
                logging::system.debug(paused ? "Drawing paused after frame %ld: the window cannot be seen"
                                             : "Drawing resumed after frame %ld",
                                      frames);
            }
            if (paused) {
                // Nothing is shown, so nothing is drawn; wake for the next event.
                SDL_WaitEventTimeout(nullptr, 100);
                continue;
            }
            imgui.newFrame();
            vc.drawInMTKView();
            // The recording takes the field alone: the renderer's trail target, with the screen's inversion
            // applied by the conversion, so the window's back buffer is not copied. HDR or scaled trails are
            // not the picture: then the back buffer, which holds the composited field (inverted already)
            // until the interface is drawn over it.
            const StarRenderer& renderer = *vc.renderer();
            if (renderer.trailsArePicture())
                recorder.capture(gpu::ColorTarget::of(*renderer.trailTarget()), renderer.inverse);
            else if (const auto screen = window->currentDrawable(); screen && renderer.trailTarget())
                recorder.capture(*screen);
            vc.drawInterface();
            drawHelpOverlay(loop.helpOpen, vc.interfaceFont());
            recorder.drawIndicator();
            imgui.render();
            vc.didComposite(SDL_GetTicks64());
            recorder.update();
            // While recording, the window draws at the recording's rate: no frames drawn for nothing, and the
            // time they would take goes to the encoder.
            pacer.setLimit(FrameLimit::recording, recorder.fps());
            window->present();
            pacer.wait();
            if (++frames == 1 && options.record) loop.toggleRecording();
            if (frames == 1) {
                firstFrame = std::chrono::steady_clock::now();
                logging::system.debug(
                    "First frame presented %.1f ms after start",
                    std::chrono::duration<double, std::milli>(firstFrame - options.processStart).count());
            }
            if (options.frames && frames >= *options.frames) break;
        }
        recorder.finishBeforeQuit();
        if (frames > 1) {
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - firstFrame).count();
            if (seconds > 0)
                logging::system.debug("%ld frames, %.1f frames per second", frames,
                                      double(frames - 1) / seconds);
        }
    } catch (const std::exception& e) {
        logging::system.error("Error: %s", e.what());
        status = 1;
    }
    logging::system.debug("%s", lifecycleDisconnected);
    return status;
}
