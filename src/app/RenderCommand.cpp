// The headless render command: option checks, the set-up the view controller performs for a window, the
// frame loop with scripted gestures and a fixed frame time, and the outputs (PNG, PLY, timing statistics).
#include "RenderCommand.h"

#include "ClipSound.h"
#include "GestureScript.h"
#include "Gpu.h"
#include "LineExport.h"
#include "Localization.h"
#include "ModeCatalogue.h"
#include "OffscreenView.h"
#include "PngStream.h"
#include "ReadBack.h"
#include "RenderVideo.h"
#include "StarRenderer.h"
#include "StartupLine.h"
#include "ViewController.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Usage {
    std::string message;
};

struct Plan {
    int width = 0, height = 0;
    std::vector<GestureEvent> events;
    bool outIsDir = false;
    std::optional<RenderVideoPlan> video;
    std::optional<ClipSound> sound; // --react music: the clip's sound, heard frame by frame
    double frameSeconds = 0;        // the clip time of one frame, which the sound follows
};

bool endsWithPng(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png";
}

// An output the render would fail to write at its end, found before anything is rendered: its folder must
// exist and take new files, and a file already there must be writable. Throws Usage with the system's words.
void requireWritable(const std::string& option, const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    const char* why = nullptr;
    if (!fs::is_directory(folder, ec)) {
        why = fs::exists(folder, ec) ? std::strerror(ENOTDIR) : std::strerror(ENOENT);
    } else if (fs::is_directory(file, ec)) {
        why = std::strerror(EISDIR);
    } else if (::access(fs::exists(file, ec) ? file.c_str() : folder.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
    }
    if (why) throw Usage{option + ": cannot write " + file.string() + " (" + why + ")"};
}

// Everything that can be wrong with the options, found before any work starts.
Plan check(const RenderOptions& o) {
    Plan plan;
    std::smatch match;
    static const std::regex sizePattern("^([0-9]{1,5})x([0-9]{1,5})$");
    if (!std::regex_match(o.size, match, sizePattern) || std::stoi(match[1]) < 1 || std::stoi(match[2]) < 1 ||
        std::stoi(match[1]) > 16384 || std::stoi(match[2]) > 16384) {
        throw Usage{"--size: expected WIDTHxHEIGHT from 1x1 to 16384x16384, got \"" + o.size + "\""};
    }
    plan.width = std::stoi(match[1]);
    plan.height = std::stoi(match[2]);
    if (!o.out.empty()) {
        plan.outIsDir = o.out.back() == '/' || fs::is_directory(o.out);
        if (!plan.outIsDir && !endsWithPng(o.out) && !isVideoFile(o.out)) {
            throw Usage{
                "--out: expected FILE.png, a video (FILE.mp4, .mov, .webm, .mkv, .gif) or a directory "
                "ending in '/', got \"" +
                o.out + "\""};
        }
        if (o.frames < 1) throw Usage{"--frames: --out needs at least one frame"};
    }
    if (o.react != "music" && o.react != "off")
        throw Usage{"--react: expected music or off, got \"" + o.react + "\""};
    const bool reacts = o.react == "music";
    if (reacts && !o.music && o.audio.empty()) throw Usage{"--react music needs --music N or --audio FILE"};
    // Reacting to a sound needs no video: the sound is then only heard, not put under the frames.
    const bool soundUnder = !reacts || isVideoFile(o.out);
    // The sound is decoded here, so a bad file ends the command before anything is rendered.
    try {
        plan.video = planRenderVideo({o.out, o.fps, soundUnder ? o.music : std::nullopt,
                                      soundUnder ? o.audio : std::string{}, o.assets, o.frames},
                                     plan.width, plan.height);
    } catch (const RenderVideoUsage& error) {
        throw Usage{error.what()};
    }
    if (reacts) {
        if (o.music && !o.audio.empty()) throw Usage{"--music and --audio exclude each other"};
        // A video's frames follow its frame rate; other outputs follow the simulated frame time.
        plan.frameSeconds = plan.video ? 1.0 / o.fps : o.dtMs / 1000;
        const fs::path file =
            o.music ? o.assets / "music" / (std::to_string(*o.music) + ".mp3") : fs::path(o.audio);
        try {
            plan.sound.emplace(ClipSound::load(file, (o.frames + 1) * plan.frameSeconds));
        } catch (const ClipSoundError& error) {
            throw Usage{std::string(o.music ? "--music: " : "--audio: ") + error.what()};
        }
    }
    if (!o.gestures.empty()) {
        try {
            plan.events = loadGestureScript(o.gestures);
        } catch (const GestureScriptError& error) {
            throw Usage{error.what()};
        }
    }
    // Last, once every other option is known good, so a refused command leaves no folder behind.
    if (!o.out.empty()) {
        if (plan.outIsDir) {
            std::error_code ec;
            fs::create_directories(o.out, ec);
            if (ec) throw Usage{"--out: cannot create " + o.out + " (" + ec.message() + ")"};
        }
        requireWritable("--out", plan.outIsDir ? fs::path(o.out) / "frame_00000.png" : fs::path(o.out));
    }
    if (!o.exportPly.empty()) requireWritable("--export-ply", o.exportPly);
    if (!o.exportLines.empty()) requireWritable("--export-lines", o.exportLines);
    return plan;
}

// The drawable as a PNG, read back a band of rows at a time so the picture is never held whole in memory
// (8.3 MB at 1920x1080, which the frame itself does not need). The picture is opaque whatever alpha the
// drawable holds; `inverted`: the drawable holds the picture before its inversion.
bool writePng(const fs::path& file, const gpu::ColorTarget& drawable, std::vector<std::byte>& band,
              bool inverted) {
    const int width = drawable.width(), height = drawable.height();
    const int bandRows = static_cast<int>(band.size() / (static_cast<std::size_t>(width) * 4));
    const auto flip = static_cast<std::byte>(inverted ? 0xff : 0);
    return writePngBands(file, width, height, bandRows, BandOrder::BottomRowFirst,
                         [&](int first, int count, std::span<std::byte> out) {
                             // Picture rows count from the top, GL rows from the bottom.
                             gpu::readColorRows(drawable, height - first - count, count, out);
                             for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
                                 out[i] ^= flip; // 255 - c, as the window's composite inverts
                                 out[i + 1] ^= flip;
                                 out[i + 2] ^= flip;
                                 out[i + 3] = std::byte{0xff};
                             }
                         });
}

bool writePly(const fs::path& file, const StarRenderer& field) {
    std::ofstream out(file);
    const int n = std::clamp(field.particleNumber, 0, StarVertex::particleCapacity);
    out << "ply\nformat ascii 1.0\nelement vertex " << n
        << "\nproperty float x\nproperty float y\nproperty float z\n"
           "property float red\nproperty float green\nproperty float blue\nproperty float "
           "alpha\nend_header\n";
    char line[256];
    for (int i = 0; i < n; ++i) {
        const float4 p = field.positionBuffer[2 * i];
        const float4 c = field.colorBuffer[2 * i];
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", p.x, p.y, p.z, c.x, c.y, c.z,
                      c.w);
        out << line;
    }
    out.flush();
    return static_cast<bool>(out);
}

struct Summary {
    double median = 0, p95 = 0;
};

// Median and 95th percentile (nearest rank) of the samples, which it reorders.
Summary summarize(std::vector<double>& samples) {
    if (samples.empty()) {
        return {};
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
    return {median, samples[std::clamp<std::size_t>(rank, 1, n) - 1]};
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Where the frame time goes: after a frame, each of its passes runs once more alone on the same particles and
// is waited for. The extra runs write only what the next frame overwrites before reading it (the next
// destination, the next vertex buffer, the drawable), so the picture is unchanged.
struct PassTimes {
    static constexpr std::array<std::pair<const char*, StarRenderer::Pass>, 4> passes = {{
        {"fade", StarRenderer::Pass::Fade},
        {"line", StarRenderer::Pass::Line},
        {"brush", StarRenderer::Pass::Brush},
        {"composite", StarRenderer::Pass::Composite},
    }};
    std::array<std::vector<double>, passes.size()> samples;

    explicit PassTimes(int frames) {
        for (auto& s : samples) {
            s.reserve(static_cast<std::size_t>(frames));
        }
    }

    void measure(StarRenderer& renderer, gpu::Device& device, const gpu::ColorTarget& drawable) {
        for (std::size_t p = 0; p < passes.size(); ++p) {
            // Reading the trails directly, the frame has no composite.
            if (passes[p].second == StarRenderer::Pass::Composite && renderer.isTrailTarget(drawable))
                continue;
            const auto start = std::chrono::steady_clock::now();
            renderer.RunPassAlone(passes[p].second, &drawable);
            device.waitUntilCompleted();
            samples[p].push_back(msSince(start));
        }
    }

    void print(double frameMedian) {
        double sum = 0;
        for (std::size_t p = 0; p < passes.size(); ++p) {
            if (samples[p].empty()) continue;
            const Summary s = summarize(samples[p]);
            sum += s.median;
            std::printf("stats: pass %-12s median %8.3f ms  p95 %8.3f ms\n", passes[p].first, s.median,
                        s.p95);
        }
        std::printf("stats: sum of pass medians %.3f ms; whole frame / sum = %.2f\n", sum,
                    sum > 0 ? frameMedian / sum : 0.0);
    }
};

int render(const RenderOptions& o, Plan& plan) {
    gpu::HeadlessContext context;
    gpu::Device device;
    if (plan.width > device.limits().maxTextureSize || plan.height > device.limits().maxTextureSize) {
        throw Usage{"--size: " + o.size + " exceeds the GPU's largest texture of " +
                    std::to_string(device.limits().maxTextureSize) + " pixels"};
    }
    // The window's view controller over an offscreen drawable: the set-up order, the settings, the opening
    // text box and the touch conversion are the window's own, so the two cannot drift apart.
    // A fixed frame time: the frame timer reads this clock instead of the system's. It starts far from 0 so
    // that the first tick, like the first real one, reports a huge time that the field ignores.
    double clockMs = 1'000'000;
    // The view's drawable is the renderer's trail target itself, read with the inversion applied, so no
    // drawable-sized copy of the picture is made (8.3 MB at 1080p). A GIF clip reads plain RGBA and keeps a
    // drawable of its own for the composite to invert into.
    // HDR or scaled trails are not the picture: only the composite makes it, into a drawable of our own.
    const bool hdr = o.look.hdr.value_or(false);
    const float renderScale = o.look.renderScale.value_or(1.0f);
    const bool readsTrails =
        (!plan.video || plan.video->spec.container != video::Container::Gif) && !hdr && renderScale == 1.0f;
    StarRenderer* trailsOf = nullptr; // set once the view controller has made its renderer
    std::optional<OffscreenView> offscreen;
    if (readsTrails) {
        offscreen.emplace(int2{plan.width, plan.height},
                          [&trailsOf] { return trailsOf != nullptr ? trailsOf->trailTarget() : nullptr; });
    } else {
        offscreen.emplace(int2{plan.width, plan.height});
    }
    OffscreenView& view = *offscreen;
    ViewControllerOptions settings;
    settings.assets = o.assets;
    settings.settings = {o.colorMode, o.particles, o.length,
                         o.width}; // no preferences file is read or written
    settings.withInterface = false;
    settings.withMusic = false;
    settings.openingText = !o.noText;
    settings.text = o.text;
    settings.randomSeed = o.seed;
    settings.clock = [&clockMs] { return static_cast<std::uint64_t>(clockMs); };
    ViewController controller(view, settings);
    controller.viewDidLoad();
    logStartup(device.name().c_str(), "headless", plan.width, plan.height);
    StarRenderer& renderer = *controller.renderer();
    renderer.setHdr(hdr);
    renderer.setRenderScale(renderScale);
    trailsOf = &renderer;
    renderer.setAutoPlay(o.autoplay);
    renderer.setInverse(o.inverse);
    if (plan.sound && o.noFlashLimit) {
        std::fprintf(stderr, "warning: the flash limit is off: beats may flash the picture more than three "
                             "times a second\n");
        renderer.setFlashLimit(false);
    }
    // The mode is entered at once, as the window enters a chosen one, the opening text or not. A relax group
    // steps to its next preset each time it is entered (one printed line each); the breathing exercise starts
    // without a touch.
    const StoredMode start = startModeOf(o.mode).value_or(StoredMode{});
    const bool relaxing = choiceOf(start).kind == ModeKind::relax;
    auto enterMode = [&renderer, &start, relaxing] {
        const std::string name = enterStoredMode(renderer, start);
        if (relaxing) std::printf("preset: %s\n", name.c_str());
    };
    enterMode();
    double presetDueMs = o.presetEvery * 1000;
    const std::optional<gpu::ColorTarget> viewDrawable = view.currentDrawable();
    if (!viewDrawable || !viewDrawable->valid()) {
        std::fprintf(stderr, "starloom render: no drawable of %dx%d\n", plan.width, plan.height);
        return 1;
    }
    const gpu::ColorTarget drawable = *viewDrawable;
    const bool inverted = readsTrails && renderer.inverse;
    const float w = static_cast<float>(plan.width);
    const float h = static_cast<float>(plan.height);

    GesturePlayer gestures(std::move(plan.events));
    if (const int late = gestures.eventsFrom(o.frames); late > 0) {
        std::fprintf(stderr, "%s: %d event(s) at frame %d or later never play in a render of %d frames\n",
                     o.gestures.c_str(), late, o.frames, o.frames);
    }
    if (plan.outIsDir) {
        fs::create_directories(o.out);
    }
    // Read-back room for the PNG outputs only, a band of rows at a time.
    constexpr int pngBandRows = 32;
    const std::size_t bandBytes = o.out.empty() || plan.video ? 0
                                                              : static_cast<std::size_t>(plan.width) *
                                                                    std::min(plan.height, pngBandRows) * 4;
    std::optional<video::ClipOutput> clip;
    if (plan.video) clip.emplace(device, plan.video->spec, std::move(plan.video->sound));
    std::vector<std::byte> pngBand(bandBytes);
    std::vector<double> updateMs, frameMs;
    PassTimes passTimes(o.stats ? o.frames : 0);
    updateMs.reserve(static_cast<std::size_t>(o.frames));
    frameMs.reserve(static_cast<std::size_t>(o.frames));
    const bool showProgress = o.frames >= 200;
    const auto started = std::chrono::steady_clock::now();

    for (int frame = 0; frame < o.frames; ++frame) {
        if (relaxing && frame * o.dtMs >= presetDueMs) {
            enterMode();
            presetDueMs += o.presetEvery * 1000;
        }
        gestures.play(
            frame, [&controller](const TouchFrame& t) { controller.handleTouches(t); }, w, h);
        // Frame k hears the sound of its own stretch of the clip, up to the end of it.
        if (plan.sound) renderer.setSound(plan.sound->until((frame + 1) * plan.frameSeconds));
        const auto start = std::chrono::steady_clock::now();
        controller.drawInMTKView();
        if (o.stats) {
            // Measured to completion so each frame's time is its own work, not the queue's.
            renderer.WaitUntilCompleted();
            frameMs.push_back(msSince(start));
            updateMs.push_back(renderer.lastUpdateMicros() / 1000.0);
        }
        clockMs += o.dtMs;
        if (plan.outIsDir && frame % o.every == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%05d.png", frame);
            if (!writePng(fs::path(o.out) / name, drawable, pngBand, inverted)) {
                std::fprintf(stderr, "starloom render: cannot write %s\n", (fs::path(o.out) / name).c_str());
                return 1;
            }
        }
        if (clip) clip->addFrame(drawable, inverted);
        if (o.stats && frame + 1 < o.frames) {
            passTimes.measure(renderer, device, drawable); // the last frame's run waits for the outputs
        }
        if (showProgress && (frame + 1) % std::max(o.frames / 10, 1) == 0) {
            std::fprintf(stderr, "render: %d/%d frames, %.1f s%s%s\n", frame + 1, o.frames,
                         msSince(started) / 1000, clip ? "; " : "", clip ? clip->progress().c_str() : "");
        }
    }
    renderer.WaitUntilCompleted();

    if (clip) clip->finish();
    if (!o.out.empty() && !plan.outIsDir && !plan.video && o.frames > 0) {
        if (!writePng(o.out, drawable, pngBand, inverted)) {
            std::fprintf(stderr, "starloom render: cannot write %s\n", o.out.c_str());
            return 1;
        }
    }
    if (!o.exportPly.empty() && !writePly(o.exportPly, renderer)) {
        std::fprintf(stderr, "starloom render: cannot write %s\n", o.exportPly.c_str());
        return 1;
    }
    if (!o.exportLines.empty() && !writeLinesPly(o.exportLines, renderer.positionBuffer, renderer.colorBuffer,
                                                 static_cast<int>(renderer.lineCount()))) {
        std::fprintf(stderr, "starloom render: cannot write %s\n", o.exportLines.c_str());
        return 1;
    }
    if (o.stats && o.frames > 0) {
        const Summary update = summarize(updateMs);
        const Summary whole = summarize(frameMs);
        std::printf("stats: %d frames at %dx%d, %d particles\n", o.frames, plan.width, plan.height,
                    renderer.particleNumber);
        std::printf("stats: cpu update   median %8.3f ms  p95 %8.3f ms\n", update.median, update.p95);
        std::printf("stats: whole frame  median %8.3f ms  p95 %8.3f ms  %.1f frames per second\n",
                    whole.median, whole.p95, whole.median > 0 ? 1000.0 / whole.median : 0.0);
        passTimes.measure(renderer, device, drawable);
        passTimes.print(whole.median);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

CLI::App* addRenderCommand(CLI::App& app, RenderOptions& o) {
    CLI::App* cmd =
        app.add_subcommand("render", "Render frames headless (EGL, no display) to PNG or PLY files");
    cmd->add_option("--size", o.size, "Drawable size WIDTHxHEIGHT in pixels")->capture_default_str();
    cmd->add_option("--frames", o.frames, "Number of frames")
        ->check(CLI::Range(0, 10'000'000))
        ->capture_default_str();
    cmd->add_option("--dt", o.dtMs, "Fixed frame time in milliseconds fed to the frame timer")
        ->check(CLI::Range(0.001, 999.0))
        ->capture_default_str();
    cmd->add_option("--seed", o.seed, "Fixed random seed instead of the time");
    cmd->add_option("--gestures", o.gestures, "Gesture script (JSON)");
    cmd->add_option("--out", o.out,
                    "FILE.png for the last frame, DIR/ for every frame (see --every), a video by its "
                    "extension (FILE.mp4: H.264 + AAC, .mov: ProRes 422 HQ + PCM, .webm: VP9 + Opus, "
                    ".mkv: H.264 + AAC) or FILE.gif for a loop");
    cmd->add_option("--every", o.every, "With --out DIR/: write every K-th frame")
        ->check(CLI::Range(1, 10'000'000))
        ->capture_default_str();
    addRenderVideoOptions(*cmd, o.fps, o.music, o.audio);
    cmd->add_option("--text", o.text, "Opening text instead of the localised application name");
    cmd->add_flag("--no-text", o.noText, "Start interactive, without the opening text");
    cmd->add_option("--color-mode", o.colorMode, "Colour scheme 0, 1 or 2")
        ->check(CLI::Range(0, 2))
        ->capture_default_str();
    cmd->add_option("--particles", o.particles, "Number of particles")
        ->check(CLI::Range(0, StarVertex::particleCapacity))
        ->capture_default_str();
    cmd->add_option("--length", o.length, "Trail persistence (fade factor) 0..1")
        ->check(CLI::Range(0.0f, 1.0f))
        ->capture_default_str();
    cmd->add_option("--width", o.width, "Line half-width in pixels")
        ->check(CLI::Range(0.0f, 100.0f))
        ->capture_default_str();
    cmd->add_flag("--inverse", o.inverse, "Invert the colours on screen");
    cmd->add_flag("--autoplay", o.autoplay, "Virtual fingers move the particles while no finger touches");
    cmd->add_option("--export-ply", o.exportPly,
                    "Write the particle heads and colours of the last frame (ASCII PLY)");
    cmd->add_option("--export-lines", o.exportLines,
                    "Write every line of the last frame, head and tail with their colours, as PLY vertices "
                    "joined by edges (ASCII PLY)");
    cmd->add_flag("--stats", o.stats, "Timings: CPU update, whole frame and each pass alone");
    addModeOptions(*cmd, o.mode);
    cmd->add_option("--react", o.react,
                    "music: the field reacts to the clip's own sound (--music or --audio), in step with the "
                    "frames; off: it does not")
        ->capture_default_str();
    cmd->add_flag("--no-flash-limit", o.noFlashLimit,
                  "Let the beat's pulses flash the picture more than three times a second");
    addLookOptions(*cmd, o.look);
    cmd->add_option("--preset-every", o.presetEvery, "With --relax: seconds of frame time between presets")
        ->check(CLI::Range(0.001, 1e9))
        ->capture_default_str();
    return cmd;
}

int runRenderCommand(const RenderOptions& options) {
    try {
        Plan plan = check(options);
        return render(options, plan);
    } catch (const Usage& usage) {
        std::fprintf(stderr, "starloom render: %s\n", usage.message.c_str());
        return 2;
    } catch (const video::VideoError& error) {
        std::fprintf(stderr, "starloom render: %s\n", error.what());
        return 1;
    } catch (const gpu::Error& error) {
        std::fprintf(stderr, "starloom render: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "starloom render: %s\n", error.what());
        return 1;
    }
}
