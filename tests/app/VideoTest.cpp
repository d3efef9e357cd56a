// Video files: the encoder and its thread on synthetic frames (fallback codec, frames encoded from a ring of
// the caller's buffers, the faults: an encoder that will not open, an unwritable folder, a full disk), and
// `starloom render --out` end to end, each clip decoded again as a player would.
#include "AudioDecoder.h"
#include "TempDir.h"
#include "VideoProbe.h"
#include "VideoWriter.h"
#include "WindowRecorder.h"

#include "Device.h"
#include "Encoders.h"
#include "GpuTestContext.h"
#include "HeadlessContext.h"
#include "Texture.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// A frame whose left part brightens with the frame number, bottom-up rows as GL reads them.
void fillFrame(std::span<std::uint8_t> rgba, int width, int height, int index) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = std::uint8_t(x < width / 2 ? index * 8 : 40);
            p[1] = std::uint8_t(y * 255 / std::max(height - 1, 1));
            p[2] = 90;
            p[3] = 255;
        }
    }
}

// Frames from a ring of two buffers, each filled again only once the writer has given it back, as the
// read-back ring is; returns once the writer holds none of them.
template <class Fill> void writeFrames(video::VideoWriter& writer, int count, Fill fill) {
    std::array<std::vector<std::uint8_t>, 2> ring;
    for (int i = 0; i < count; ++i) {
        if (i >= 2) writer.waitForReturned(std::uint64_t(i - 1));
        std::vector<std::uint8_t>& frame = ring[std::size_t(i) % 2];
        frame.resize(writer.frameBytes());
        fill(std::span<std::uint8_t>(frame), i);
        writer.queueFrame(frame, i);
    }
    writer.waitForReturned(std::uint64_t(count));
}

video::VideoSpec smallSpec(const fs::path& file) {
    video::VideoSpec spec;
    spec.file = file;
    spec.width = 64;
    spec.height = 48;
    spec.fps = 25;
    spec.preset = "ultrafast";
    return spec;
}

// A file size limit standing in for a full disk, with SIGXFSZ ignored so that writes past it fail with EFBIG
// instead of ending the process; both are put back when the guard goes, however the test leaves.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previousAction);
        getrlimit(RLIMIT_FSIZE, &previousLimit);
        rlimit limited = previousLimit;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        lift();
        sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The disk has room again (the signal stays ignored until the guard goes).
    void lift() { setrlimit(RLIMIT_FSIZE, &previousLimit); }

  private:
    struct sigaction previousAction {};
    rlimit previousLimit{};
};

bool noPartFiles(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".part") return false;
    return true;
}

// Largest normalised correlation of `a` against `b` shifted by up to `lag` samples either way.
double correlation(std::span<const float> a, std::span<const float> b, int lag) {
    double best = -1;
    for (int shift = -lag; shift <= lag; shift += 2) { // whole stereo frames
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::ptrdiff_t j = std::ptrdiff_t(i) + shift;
            if (j < 0 || j >= std::ptrdiff_t(b.size())) continue;
            ab += double(a[i]) * b[std::size_t(j)];
            aa += double(a[i]) * a[i];
            bb += double(b[std::size_t(j)]) * b[std::size_t(j)];
        }
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

} // namespace

TEST(VideoWriter, WritesEveryFrameAndFallsBackToAnotherCodecWithOrWithoutSound) {
    TempDir dir;
    struct Case {
        std::string codec;
        std::string expected;
        std::string sound; // the expected sound codec; empty: no sound given
        video::AudioFormat format;
        video::FrameFormat frames = video::FrameFormat::Rgba8;
    };
    // The GPU's YUV frames go to our own writer, which takes the sound at the mixer's rate (resampled) or at
    // the track's (as it comes), mono or stereo; RGBA frames and other codecs go to the codec module.
    constexpr auto yuv = video::FrameFormat::Yuv420;
    for (const Case& c :
         {Case{"", "h264", "", {}}, Case{"", "h264", "opus", {44100, 2}, yuv},
          Case{"", "h264", "opus", {48000, 1}, yuv}, Case{"mpeg4", "mpeg4", "aac", {44100, 2}}}) {
        SCOPED_TRACE(c.expected + " " + c.sound + " " + std::to_string(c.format.sampleRate));
        video::VideoSpec spec = smallSpec(
            dir.path / ("clip-" + c.expected + c.sound + std::to_string(c.format.channels) + ".mp4"));
        spec.videoCodec = c.codec;
        spec.frames = c.frames;
        if (!c.sound.empty()) spec.audio = c.format;
        video::VideoWriter writer(spec, video::VideoWriter::Pace::Offline);
        EXPECT_EQ(writer.hasAudio(), !c.sound.empty());
        // A frame's worth of a 440 Hz tone with each frame.
        const auto channels = std::size_t(c.format.channels);
        std::vector<float> tone(std::size_t(c.format.sampleRate / 25) * channels);
        int at = 0;
        writeFrames(writer, 30, [&](std::span<std::uint8_t> pixels, int i) {
            if (c.frames == yuv) {
                std::fill(pixels.begin(), pixels.end(), std::uint8_t(128));
            } else {
                fillFrame(pixels, spec.width, spec.height, i);
            }
            for (std::size_t k = 0; k < tone.size(); k += channels, ++at)
                for (std::size_t ch = 0; ch < channels; ++ch)
                    tone[k + ch] =
                        0.3f * std::sin(float(at) * 2.0f * 3.14159265f * 440.0f / float(c.format.sampleRate));
            writer.addAudio(tone);
        });
        writer.finish(30);
        ASSERT_TRUE(writer.wait()) << writer.error();
        EXPECT_EQ(writer.framesEncoded(), 30u);
        const ProbedClip clip = probeClip(spec.file);
        EXPECT_EQ(clip.videoCodec, c.expected);
        EXPECT_EQ(clip.frames, 30);
        EXPECT_EQ(clip.width, 64);
        EXPECT_EQ(clip.rate.num * 1, 25 * clip.rate.den);
        EXPECT_EQ(clip.audioCodec, c.sound); // no sound given, no audio track
        if (!c.sound.empty()) {
            // The sound ends with the picture, to within one packet.
            EXPECT_NEAR(clip.audioSeconds, clip.videoSeconds, double(clip.audioFrameSize) / clip.sampleRate);
            EXPECT_GT(clip.audioFrameSize, 0);
            if (c.sound == "opus") {
                // The encoder's look-ahead is skipped: the tone comes back in phase from the first sample.
                std::vector<float> sent(std::size_t(c.format.sampleRate / 5) * channels);
                for (std::size_t k = 0; k < sent.size(); ++k)
                    sent[k] = 0.3f * std::sin(float(k / channels) * 2.0f * 3.14159265f * 440.0f /
                                              float(c.format.sampleRate));
                const std::vector<float> heard =
                    video::decodeAudioFile(spec.file, c.format, std::int64_t(sent.size() / channels));
                EXPECT_GT(correlation(heard, sent, 0), 0.95);
            }
        }
    }
    EXPECT_TRUE(noPartFiles(dir.path));
}

TEST(VideoWriter, YuvFramesAreEncodedFromTheCallersBuffersBeforeTheyComeBack) {
    // Each frame one flat grey, a different one per frame: a buffer given back before the encoder was done
    // with it (and so filled with a later frame) shows as a frame of the wrong grey.
    TempDir dir;
    for (const std::string codec : {"", "mpeg4"}) {
        SCOPED_TRACE(codec);
        video::VideoSpec spec = smallSpec(dir.path / ("grey" + codec + ".mp4"));
        spec.videoCodec = codec;
        spec.frames = video::FrameFormat::Yuv420;
        const gpu::Yuv420Layout l = gpu::yuv420Layout(spec.width, spec.height);
        auto grey = [](int i) { return 40 + 9 * i; };
        video::VideoWriter writer(spec, video::VideoWriter::Pace::Offline);
        writeFrames(writer, 20, [&](std::span<std::uint8_t> yuv, int i) {
            std::fill(yuv.begin(), yuv.begin() + std::ptrdiff_t(l.uOffset), std::uint8_t(grey(i)));
            std::fill(yuv.begin() + std::ptrdiff_t(l.uOffset), yuv.end(), std::uint8_t(128));
        });
        EXPECT_EQ(writer.framesReturned(), 20u);
        // Frames the writer does not take still come back, in turn: one of the wrong size, one after finish.
        const std::vector<std::uint8_t> tooSmall(l.bytes / 2);
        EXPECT_FALSE(writer.queueFrame(tooSmall, 20));
        writer.finish(20);
        const std::vector<std::uint8_t> late(l.bytes);
        EXPECT_FALSE(writer.queueFrame(late, 21));
        ASSERT_TRUE(writer.wait()) << writer.error();
        writer.waitForReturned(22);
        EXPECT_EQ(writer.framesReturned(), 22u);
        EXPECT_EQ(writer.framesEncoded(), 20u);
        const ProbedClip clip = probeClip(spec.file);
        EXPECT_EQ(clip.videoCodec, codec.empty() ? "h264" : codec);
        EXPECT_EQ(clip.rate.num, 25 * clip.rate.den);
        EXPECT_NEAR(clip.videoSeconds, 20 / 25.0, 1e-3);
        ASSERT_EQ(clip.meanLuma.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_NEAR(clip.meanLuma[std::size_t(i)], grey(i), 2.0) << "frame " << i;
    }
}

TEST(VideoWriter, FaultsGiveOneLineAndLeaveNoFileBehind) {
    TempDir dir;
    std::ofstream(dir.path / "plain-file") << "not a folder";
    // An encoder that refuses its settings, and a folder that cannot hold the file: both fail to open.
    video::VideoSpec badPreset = smallSpec(dir.path / "preset.mp4");
    badPreset.videoCodec = "libx264";
    badPreset.preset = "no-such-preset";
    const video::VideoSpec badFolder = smallSpec(dir.path / "plain-file" / "clip.mp4");
    for (const video::VideoSpec& spec : {badPreset, badFolder}) {
        SCOPED_TRACE(spec.file);
        try {
            video::VideoWriter writer(spec, video::VideoWriter::Pace::Offline);
            ADD_FAILURE() << "opened";
        } catch (const video::VideoError& e) {
            const std::string line = e.what();
            EXPECT_FALSE(line.empty());
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(spec.file));
    }
    EXPECT_TRUE(noPartFiles(dir.path));
}

TEST(VideoWriter, FullDiskDuringARecordingFailsAndRemovesTheFile) {
    TempDir dir;
    video::VideoSpec spec = smallSpec(dir.path / "full.mp4");
    spec.width = 256;
    spec.height = 256;
    spec.crf = 0; // noise at lossless quality fills the limit quickly
    {
        const FileSizeLimit full(256 * 1024);
        video::VideoWriter writer(spec, video::VideoWriter::Pace::Offline);
        std::mt19937 random(5);
        writeFrames(writer, 60, [&](std::span<std::uint8_t> rgba, int) {
            for (std::uint8_t& b : rgba)
                b = std::uint8_t(random());
        });
        writer.finish(60);
        EXPECT_FALSE(writer.wait());
        EXPECT_EQ(writer.state(), video::VideoWriter::State::Failed);
        EXPECT_NE(writer.error().find("too large"), std::string::npos) << writer.error();
    }
    EXPECT_FALSE(fs::exists(spec.file));
    EXPECT_TRUE(noPartFiles(dir.path));
}

// ---- `starloom render --out` end to end ----

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

Outcome runStarloom(const std::string& args, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    const std::string command =
        std::string(STARLOOM_BINARY) + " " + args + " > /dev/null 2> '" + errFile.string() + "'";
    const int raw = std::system(command.c_str());
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str()};
}

const std::string seeded = "render --seed 11 --autoplay --particles 4000 --dt 33 ";

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (i % 4 == 3) continue; // alpha
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    return n == 0 || sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace

TEST(RenderVideo, ClipMatchesThePngsOfTheSameSeedAndCarriesTheMusic) {
    TempDir dir;
    const std::string size = "--size 160x90 --frames 40 ";
    const Outcome png =
        runStarloom(seeded + size + "--out '" + (dir.path / "last.png").string() + "'", dir.path);
    if (png.status != 0 && gputest::eglMissing()) GTEST_SKIP() << "no EGL on this machine: " << png.err;
    ASSERT_EQ(png.status, 0) << png.err;
    const fs::path mp4 = dir.path / "clip.mp4";
    const Outcome clipRun =
        runStarloom(seeded + size + "--fps 30 --music 3 --out '" + mp4.string() + "'", dir.path);
    ASSERT_EQ(clipRun.status, 0) << clipRun.err;

    const ProbedClip clip = probeClip(mp4);
    ASSERT_TRUE(clip.opened);
    EXPECT_EQ(clip.videoCodec, "h264");
    EXPECT_EQ(clip.width, 160);
    EXPECT_EQ(clip.height, 90);
    EXPECT_EQ(clip.frames, 40);
    EXPECT_EQ(clip.rate.num, 30 * clip.rate.den);
    int w = 0, h = 0, n = 0;
    unsigned char* last = stbi_load((dir.path / "last.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(last, nullptr);
    const std::vector<std::uint8_t> expected(last, last + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(last);
    EXPECT_GT(psnr(clip.lastFrame, expected), 30.0);

    EXPECT_EQ(clip.audioCodec, "opus");
    EXPECT_NEAR(clip.audioSeconds, clip.videoSeconds, double(clip.audioFrameSize) / clip.sampleRate);
    const std::vector<float> heard = video::decodeAudioFile(mp4, {44100, 2}, 44100);
    const std::vector<float> track =
        video::decodeAudioFile(fs::path(STARLOOM_SOURCE_ASSETS) / "music" / "3.mp3", {44100, 2}, 44100);
    EXPECT_GT(correlation(heard, track, 4096), 0.9);
}

// A sound file is decoded with the codec module loaded for that alone: afterwards it is no longer mapped (nor
// the libraries only it needs), and the error of a file it cannot read is still readable. In a fresh process,
// where nothing else has loaded the module.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true; // the module stays loaded there for the leak check
#elif defined(__has_feature)
constexpr bool underAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool underAddressSanitizer = false;
#endif

TEST(RenderVideo, TheCodecModuleIsClosedAgainOnceASoundFileIsDecoded) {
    TempDir dir;
    std::ofstream(dir.path / "noise.wav") << "this is not a sound file";
    const auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find("libstarloom_codecs") != std::string::npos) return true;
        return false;
    };
    // The child is started afresh rather than forked: earlier tests of this process may hold the module.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::vector<float> track = video::decodeAudioFile(
                fs::path(STARLOOM_SOURCE_ASSETS) / "music" / "3.mp3", {44100, 2}, 4410);
            bool failed = false;
            try {
                video::decodeAudioFile(dir.path / "noise.wav", {44100, 2}, 4410);
            } catch (const video::VideoError& error) {
                failed = std::string(error.what()).find("noise.wav") != std::string::npos;
            }
            std::exit(track.size() == 8820 && failed && (underAddressSanitizer || !mapped()) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RenderVideo, OddSizesAreCroppedAndGifLoopsGetAPalette) {
    TempDir dir;
    struct Case {
        std::string file, size, codec;
        int width, height;
    };
    for (const Case& c :
         {Case{"odd.mp4", "161x91", "h264", 160, 90}, Case{"loop.gif", "61x41", "gif", 61, 41}}) {
        SCOPED_TRACE(c.file);
        const Outcome run = runStarloom(seeded + "--frames 12 --size " + c.size + " --out '" +
                                            (dir.path / c.file).string() + "'",
                                        dir.path);
        if (run.status != 0 && gputest::eglMissing()) GTEST_SKIP() << "no EGL on this machine: " << run.err;
        ASSERT_EQ(run.status, 0) << run.err;
        const ProbedClip clip = probeClip(dir.path / c.file);
        EXPECT_EQ(clip.videoCodec, c.codec);
        EXPECT_EQ(clip.width, c.width);
        EXPECT_EQ(clip.height, c.height);
        EXPECT_EQ(clip.frames, 12);
    }
}

TEST(RenderVideo, BadVideoOptionsEndWithOneLineBeforeRendering) {
    TempDir dir;
    std::ofstream(dir.path / "noise.mp3") << "this is not a sound file";
    const std::string out = "--frames 5 --size 64x64 --out '" + (dir.path / "clip").string();
    const std::string cases[] = {
        "render " + out + ".avi'",
        "render " + out + ".mp4' --audio '" + (dir.path / "noise.mp3").string() + "'",
        "render " + out + ".mp4' --audio '" + (dir.path / "missing.mp3").string() + "'",
        "render " + out + ".gif' --music 2",
        "render --frames 5 --music 2 --out '" + (dir.path / "frame.png").string() + "'",
        "render " + out + ".mp4' --music 11",
        "render --frames 0 --out '" + (dir.path / "clip.mp4").string() + "'",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const Outcome run = runStarloom(args, dir.path);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    for (const char* name : {"clip.avi", "clip.mp4", "clip.gif", "frame.png", "clip.mp4.part"})
        EXPECT_FALSE(fs::exists(dir.path / name)) << name;
}

// Without the codec module beside it the program still renders pictures, and a video ends with one line and
// no file.
TEST(RenderVideo, MissingCodecModuleEndsAVideoThatNeedsItWithOneLine) {
    // Without the codec module: a GIF and an MP4 with a sound file end before rendering with one line; an
    // MP4 needs only libx264, with our music libopus and libmpg123 too, and a PNG no video library at all.
    TempDir dir;
    const fs::path alone = dir.path / "starloom";
    fs::copy_file(STARLOOM_BINARY, alone);
    auto run = [&](const std::string& out, const std::string& more = "") {
        const std::string command = "'" + alone.string() + "' render --frames 2 --size 64x48 --out '" +
                                    (dir.path / out).string() + "' " + more + " > /dev/null 2> '" +
                                    (dir.path / "err.txt").string() + "'";
        const int raw = std::system(command.c_str());
        std::stringstream err;
        err << std::ifstream(dir.path / "err.txt").rdbuf();
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str()};
    };
    struct Case {
        std::string out, more;
    };
    const std::string track = (fs::path(STARLOOM_SOURCE_ASSETS) / "music" / "1.mp3").string();
    for (const Case& c : {Case{"loop.gif", ""}, Case{"sound.mp4", "--audio '" + track + "'"}}) {
        SCOPED_TRACE(c.out);
        const Outcome video = run(c.out, c.more);
        EXPECT_EQ(video.status, 1);
        EXPECT_EQ(std::count(video.err.begin(), video.err.end(), '\n'), 1) << video.err;
        EXPECT_NE(video.err.find("video support is not available"), std::string::npos) << video.err;
        EXPECT_FALSE(fs::exists(dir.path / c.out));
        EXPECT_FALSE(fs::exists(dir.path / (c.out + ".part")));
    }
    for (const Case& c : {Case{"silent.mp4", ""}, Case{"music.mp4", "--music 1"}}) {
        SCOPED_TRACE(c.out);
        const Outcome made = run(c.out, c.more);
        EXPECT_EQ(made.status, 0) << made.err;
        const ProbedClip clip = probeClip(dir.path / c.out);
        EXPECT_EQ(clip.videoCodec, "h264");
        EXPECT_EQ(clip.frames, 2);
        EXPECT_EQ(clip.audioCodec, c.more.empty() ? "" : "opus");
    }
    const Outcome frame = run("frame.png");
    EXPECT_EQ(frame.status, 0) << frame.err;
    EXPECT_TRUE(fs::exists(dir.path / "frame.png"));
}

// ---- F9 in the real window under Xvfb ----

TEST(WindowRecording, F9TwiceGivesAPlayableFileOfTheWindowSizeAndQuittingFinishesOne) {
    if (std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool missing (scripts/setup installs them)";
    TempDir dir;
    const fs::path home = dir.path / "home";
    fs::create_directories(home);
    // Record, resize the window during the recording, stop; then record again and quit while recording.
    const fs::path session = dir.path / "session.sh";
    std::ofstream(session) << "'" << STARLOOM_BINARY << "' > '" << (dir.path / "out.txt").string() << "' 2> '"
                           << (dir.path / "err.txt").string() << "' &\n"
                           << R"(app=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Starloom$' | head -n 1)
x() { xdotool "$@"; sleep "${pause:-0}"; }
# The window may draw only a frame or two per second on a loaded machine: wait for lines, not fixed times.
await() { for i in $(seq 120); do grep -q "$1" err.txt && return; sleep 0.5; done; }
if [ -n "$wid" ]; then
  sleep 2
  x mousemove 40 40 key F9
  await "^Recording 1280x720"
  pause=3 x windowsize "$wid" 800 600
  x mousemove 40 40 key F9
  await "^Video saved to"
  pause=1 x mousemove 40 40 key F9
  await "^Recording 800x600"
  sleep 3
  x mousemove 40 40 key Escape
fi
wait $app
echo $? > status
)";
    const std::string command =
        "cd '" + dir.path.string() + "' && env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY HOME='" + home.string() +
        "' SDL_AUDIODRIVER=dummy timeout 600 xvfb-run -a -s '-screen 0 1280x720x24 -noreset' bash '" +
        session.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream err;
    err << std::ifstream(dir.path / "err.txt").rdbuf();
    std::string status;
    std::ifstream(dir.path / "status") >> status;
    EXPECT_EQ(status, "0") << err.str();

    std::vector<fs::path> videos;
    const fs::path folder = home / "Videos" / "Starloom";
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            videos.push_back(entry.path());
    std::sort(videos.begin(), videos.end());
    ASSERT_EQ(videos.size(), 2u) << err.str();
    // The window's size when each recording started, also after the resize during the first.
    const int sizes[2][2] = {{1280, 720}, {800, 600}};
    for (std::size_t k = 0; k < videos.size(); ++k) {
        const fs::path& file = videos[k];
        SCOPED_TRACE(file.filename());
        EXPECT_EQ(file.extension(), ".mp4");
        const ProbedClip clip = probeClip(file);
        EXPECT_EQ(clip.videoCodec, "h264");
        EXPECT_EQ(clip.width, sizes[k][0]);
        EXPECT_EQ(clip.height, sizes[k][1]);
        EXPECT_GT(clip.frames, 1);
        // SDL's dummy audio driver paces the mixer by sleeping, not by a sound card's clock, so the track's
        // length is not compared here (the render tests check it against the picture).
        if (!clip.audioCodec.empty()) {
            EXPECT_EQ(clip.audioCodec, "opus");
        }
    }
    EXPECT_NE(err.str().find("Video saved to"), std::string::npos) << err.str();
}

// ---- the window's recorder on a headless context: faults end the recording, the app goes on ----

namespace {

// A headless context of the test's own and a small field to record; `failure` says why there is no context.
struct RecorderRig {
    std::unique_ptr<gpu::HeadlessContext> context;
    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<gpu::Texture> field;
    std::string failure;
    std::vector<std::string> lines;
    int saving = 0;

    RecorderRig() {
        gputest::ContextAttempt attempt = gputest::makeContext();
        context = std::move(attempt.context);
        failure = std::move(attempt.failure);
        if (!context) return;
        device = std::make_unique<gpu::Device>();
        field = std::make_unique<gpu::Texture>(
            *device, gpu::TextureDesc{64, 48, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget});
    }
    WindowRecorder recorder(const fs::path& folder) {
        RecorderHooks hooks;
        hooks.log = [this](const std::string& line) { lines.push_back(line); };
        hooks.savingStarted = [this] { ++saving; };
        hooks.savingEnded = [this] { --saving; };
        return WindowRecorder(*device, folder, std::move(hooks));
    }
    bool logged(const std::string& start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(start); });
    }
};

} // namespace

TEST(WindowRecorder, AnUnwritableFolderOrAFullDiskEndsTheRecordingWithOneLineAndNoFile) {
    RecorderRig rig;
    GPUTEST_REQUIRE_CONTEXT(rig.failure);
    TempDir dir;
    std::ofstream(dir.path / "plain-file") << "not a folder";
    {
        WindowRecorder recorder = rig.recorder(dir.path / "plain-file" / "Videos");
        EXPECT_FALSE(recorder.start(64, 48, 60, nullptr));
        EXPECT_FALSE(recorder.recording());
        EXPECT_TRUE(rig.logged("Recording not started: cannot create")) << rig.lines.back();
    }
    // A full disk during the recording.
    const fs::path folder = dir.path / "Videos";
    {
        FileSizeLimit full(64 * 1024);
        WindowRecorder recorder = rig.recorder(folder);
        ASSERT_TRUE(recorder.start(64, 48, 60, nullptr));
        std::mt19937 random(3);
        std::vector<std::uint8_t> noise(64 * 48 * 4);
        auto t = WindowRecorder::Clock::now();
        // The live encoder runs only on idle CPU time: on a machine kept busy by other work it may take many
        // seconds to reach the limit, so the frames go on until it fails or a generous deadline passes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (recorder.recording() && std::chrono::steady_clock::now() < deadline) {
            for (std::uint8_t& b : noise)
                b = std::uint8_t(random());
            rig.field->replaceRegion(0, 0, 64, 48, noise.data(), 64 * 4);
            t += std::chrono::milliseconds(17);
            recorder.capture(gpu::ColorTarget::of(*rig.field), false, t);
            recorder.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(recorder.recording());
        EXPECT_TRUE(rig.logged("Recording stopped: ")) << rig.lines.back();
        // The application goes on: a new recording can start.
        full.lift();
        ASSERT_TRUE(recorder.start(64, 48, 60, nullptr));
        t = WindowRecorder::Clock::now();
        for (int frame = 0; frame < 5; ++frame) {
            t += std::chrono::milliseconds(17);
            recorder.capture(gpu::ColorTarget::of(*rig.field), false, t);
        }
        recorder.stop();
        EXPECT_EQ(rig.saving, 1);
        recorder.finishBeforeQuit();
        EXPECT_EQ(rig.saving, 0);
        EXPECT_TRUE(rig.logged("Video saved to ")) << rig.lines.back();
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path());
    ASSERT_EQ(left.size(), 1u); // only the second recording; the failed one and any .part are gone
    const int frames = probeClip(left[0]).frames; // a frame may be dropped when every buffer is busy
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 5);
}

TEST(WindowRecorder, AnInvertedScreenIsRecordedFromThePictureBeforeItsInversion) {
    // The window records the field before the screen inverts it, with the conversion inverting: the clip must
    // look like the inverted picture itself, and unlike the picture as it was drawn.
    RecorderRig rig;
    GPUTEST_REQUIRE_CONTEXT(rig.failure);
    const std::array<std::uint8_t, 4> drawn{40, 90, 200, 255}, shown{215, 165, 55, 255};
    auto record = [&](const std::array<std::uint8_t, 4>& colour, bool inverted, const char* name) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 64 * 48; ++i)
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        rig.field->replaceRegion(0, 0, 64, 48, pixels.data(), 64 * 4);
        TempDir dir;
        const fs::path folder = dir.path / name;
        {
            WindowRecorder recorder = rig.recorder(folder);
            EXPECT_TRUE(recorder.start(64, 48, 60, nullptr));
            auto t = WindowRecorder::Clock::now();
            for (int frame = 0; frame < 4; ++frame) {
                t += std::chrono::milliseconds(17);
                recorder.capture(gpu::ColorTarget::of(*rig.field), inverted, t);
            }
            recorder.stop();
            recorder.finishBeforeQuit();
        }
        const ProbedClip clip = probeClip(fs::directory_iterator(folder)->path());
        EXPECT_FALSE(clip.meanLuma.empty()) << name;
        return clip.meanLuma.empty() ? -1.0 : clip.meanLuma.back();
    };
    const double asShown = record(shown, false, "shown");
    const double invertedByTheConversion = record(drawn, true, "drawn-inverted");
    const double asDrawn = record(drawn, false, "drawn");
    EXPECT_NEAR(invertedByTheConversion, asShown, 1.0);
    EXPECT_GT(std::abs(invertedByTheConversion - asDrawn), 40.0);
}

TEST(WindowRecorder, EveryCapturedFrameIsEncodedOrCountedAsDroppedAndTheFileHoldsTheEncodedOnes) {
    // Captures back to back: the idle-class encoder falls behind and the read-back ring fills, so frames are
    // dropped; the ring's buffers must outlive the save that goes on after stop().
    RecorderRig rig;
    GPUTEST_REQUIRE_CONTEXT(rig.failure);
    TempDir dir;
    const fs::path folder = dir.path / "Videos";
    constexpr int captures = 40;
    {
        WindowRecorder recorder = rig.recorder(folder);
        // Larger than the field: the field is scaled into the recording, band by band.
        ASSERT_TRUE(recorder.start(96, 64, 60, nullptr));
        auto t = WindowRecorder::Clock::now();
        for (int frame = 0; frame < captures; ++frame) {
            t += std::chrono::milliseconds(17);
            recorder.capture(gpu::ColorTarget::of(*rig.field), false, t);
        }
        recorder.stop();
        recorder.finishBeforeQuit();
    }
    const auto saved = std::find_if(rig.lines.begin(), rig.lines.end(),
                                    [](const std::string& l) { return l.starts_with("Video saved to "); });
    ASSERT_NE(saved, rig.lines.end()) << rig.lines.back();
    unsigned long long encoded = 0, dropped = 0;
    ASSERT_EQ(
        std::sscanf(saved->c_str() + saved->find(" ("), " (%llu frames, %llu dropped", &encoded, &dropped), 2)
        << *saved;
    EXPECT_EQ(encoded + dropped, std::uint64_t(captures));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const ProbedClip clip = probeClip(files[0]);
    EXPECT_EQ(clip.frames, int(encoded));
    EXPECT_EQ(clip.width, 96);
    EXPECT_EQ(clip.height, 64);
}
