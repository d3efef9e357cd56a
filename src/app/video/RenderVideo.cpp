// See RenderVideo.h.
#include "RenderVideo.h"

namespace {
// The GIF palette is made from the whole clip, so every frame is held in memory until the end.
constexpr double gifMemoryLimit = 2.0 * 1024 * 1024 * 1024;
// The sound is decoded into this format and the same format is asked of the encoder's audio track,
// so decoded samples go in without another conversion.
constexpr video::AudioFormat clipAudio{44100, 2};
} // namespace

bool isVideoFile(const std::string& out) {
    // An empty --out names no file, so it is no video without consulting the container table.
    return !out.empty() && video::containerFor(out).has_value();
}

void addRenderVideoOptions(CLI::App& cmd, int& fps, std::optional<int>& music, std::string& audio) {
    cmd.add_option("--fps", fps, "Frames per second of a video --out (frames are still simulated at --dt)")
        ->check(CLI::Range(1, 240))
        ->capture_default_str();
    cmd.add_option("--music", music, "With a video --out: our music track N (1-10) under the clip")
        ->check(CLI::Range(1, 10));
    cmd.add_option("--audio", audio, "With a video --out: this sound file under the clip, from its start");
}

std::optional<RenderVideoPlan> planRenderVideo(const RenderVideoRequest& r, int width, int height) {
    const std::optional<video::Container> container =
        r.out.empty() ? std::nullopt : video::containerFor(r.out);
    // Either option asks for sound; the checks below reject it without a video or with a GIF.
    const bool sound = r.music || !r.audio.empty();
    if (!container) {
        if (sound) throw RenderVideoUsage("--music and --audio need a video --out (.mp4, .mov, .webm, .mkv)");
        return std::nullopt;
    }
    if (r.music && !r.audio.empty()) throw RenderVideoUsage("--music and --audio exclude each other");
    const bool gif = *container == video::Container::Gif;
    if (gif && sound) throw RenderVideoUsage("--music, --audio: a GIF has no sound; use --out FILE.mp4");
    // A 4:2:0 codec encodes the largest even size inside the frame, so a width or height of 1
    // would leave nothing to encode.
    if (!gif && (width < 2 || height < 2))
        throw RenderVideoUsage("--size: a video needs at least 2x2 pixels");
    // Each GIF frame is kept as RGBA, 4 bytes a pixel, computed in double so no int overflows: at
    // 1920x1080 a frame is 8,294,400 bytes, so 258 frames pass and 259 frames (2,148,249,600
    // bytes) exceed the 2 GiB limit.
    if (gif && double(width) * double(height) * 4.0 * double(r.frames) > gifMemoryLimit)
        throw RenderVideoUsage(
            "--out: a GIF is for short loops; " + std::to_string(r.frames) + " frames at " +
            std::to_string(width) + "x" + std::to_string(height) +
            " would need more than 2 GiB of memory (use FILE.mp4, fewer frames or a smaller size)");

    RenderVideoPlan plan;
    plan.spec.file = r.out;
    plan.spec.container = *container;
    plan.spec.width = width;
    plan.spec.height = height;
    plan.spec.fps = r.fps;
    // Checked here, so that a container or encoder the installed libraries lack ends the run before
    // anything is rendered.
    video::VideoSpec needed = plan.spec;
    // Only the checked copy carries the audio format, so the container's audio encoder is checked
    // too; plan.spec is returned without it.
    if (sound) needed.audio = clipAudio;
    try {
        video::requireEncoder(needed);
    } catch (const video::VideoError& error) {
        throw RenderVideoUsage(std::string("--out: ") + error.what());
    }
    if (sound) {
        // A track number picks a file under the assets folder, e.g. --music 3 reads music/3.mp3.
        const std::filesystem::path file = r.music ? r.assets / "music" / (std::to_string(*r.music) + ".mp3")
                                                   : std::filesystem::path(r.audio);
        // The clip's length in sample frames, truncated: 300 frames at 30 fps want 441,000 (10 s
        // at 44100 Hz); at least 1 is asked for even with no frames.
        const std::int64_t wanted = std::int64_t(r.frames) * clipAudio.sampleRate / r.fps;
        try {
            plan.sound = video::ClipSound{
                clipAudio, video::decodeAudioFile(file, clipAudio, std::max<std::int64_t>(wanted, 1))};
        } catch (const video::VideoError& error) {
            // The prefix names the option whose file could not be decoded.
            throw RenderVideoUsage((r.music ? "--music: " : "--audio: ") + std::string(error.what()));
        }
    }
    return plan;
}
