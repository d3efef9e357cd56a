// Video files: the encoder and its thread on synthetic frames (fallback codec, frames encoded from a ring of
// the caller's buffers, the faults: an encoder that will not open, an unwritable folder, a full disk), and
// `starloom render --out` end to end, each clip decoded again as a player would.
#include "RunStarloom.h"
#include "TempDir.h"
#include "VideoEncoder.h"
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

// A sweep from 200 Hz up by 1500 Hz a second, sampled at `rate` from sample frame `first` on, interleaved:
// unlike a steady tone it matches itself at one offset only.
std::vector<float> sweep(int rate, int channels, std::int64_t first, std::size_t frames) {
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double t = double(first + std::int64_t(k) / channels) / rate;
        out[k] = float(0.3 * std::sin(2 * 3.141592653589793 * (200 * t + 750 * t * t)));
    }
    return out;
}

// The sound as a player presents it against the picture: the samples heard from the first frame's time on
// (a track that starts earlier, with an encoder's priming, is aligned by its timestamps).
std::span<const float> heardFromFirstFrame(const ProbedClip& clip) {
    const auto skip =
        std::ptrdiff_t(std::lround((clip.videoStart - clip.audioStart) * clip.sampleRate)) * clip.channels;
    if (skip < 0 || std::size_t(skip) > clip.audio.size()) return {};
    return std::span<const float>(clip.audio).subspan(std::size_t(skip));
}

// The sound as long as the picture (within one frame), and in phase with what was sent from its first
// sample: the best match lies at no offset, or within the container's timestamp precision (Matroska and
// WebM count whole milliseconds).
void expectSoundFollowsThePicture(const ProbedClip& clip, std::span<const float> sent, int fps,
                                  bool millisecondTimestamps) {
    EXPECT_NEAR(clip.audioStart + clip.audioSeconds, clip.videoSeconds, 1.0 / fps);
    const std::span<const float> heard = heardFromFirstFrame(clip);
    const std::size_t n = std::min(heard.size(), sent.size());
    ASSERT_GT(n, sent.size() / 2);
    const int tolerance = millisecondTimestamps ? clip.sampleRate / 1000 : 1;
    int bestLag = 0;
    double best = -1;
    for (int lag = -64; lag <= 64; ++lag) {
        const std::size_t skip = std::size_t(std::abs(lag)) * std::size_t(clip.channels);
        const double r = lag >= 0 ? correlation(heard.subspan(skip, n - skip), sent.first(n - skip), 0)
                                  : correlation(heard.first(n - skip), sent.subspan(skip, n - skip), 0);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    EXPECT_GT(best, 0.95);
    EXPECT_LE(std::abs(bestLag), tolerance) << "the sound is " << bestLag << " samples late";
}

TEST(VideoWriter, EveryContainerReadsBackWithItsCodecsSizeFramesRateAndSoundInPhase) {
    TempDir dir;
    struct Case {
        std::string file, codec, expected, sound; // sound: the expected sound codec
        video::AudioFormat format;
        video::FrameFormat frames = video::FrameFormat::Yuv420;
    };
    constexpr auto rgba = video::FrameFormat::Rgba8;
    const Case cases[] = {
        {"clip.mp4", "", "h264", "aac", {44100, 2}},
        {"mono48k.mp4", "", "h264", "aac", {48000, 1}},
        {"editor.mov", "", "prores", "pcm_s16le", {44100, 2}},
        {"web.webm", "", "vp9", "opus", {44100, 2}},
        {"clip.mkv", "", "h264", "aac", {44100, 2}},
        {"fallback.mp4", "mpeg4", "mpeg4", "aac", {44100, 2}, rgba},
        {"rgba.mov", "", "prores", "", {}, rgba},
        {"silent.mp4", "", "h264", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        video::VideoSpec spec = smallSpec(dir.path / c.file);
        spec.container = *video::containerFor(c.file);
        spec.videoCodec = c.codec;
        spec.frames = c.frames;
        if (!c.sound.empty()) spec.audio = c.format;
        video::VideoWriter writer(spec);
        EXPECT_EQ(writer.hasAudio(), !c.sound.empty());
        const auto perFrame = std::size_t(c.format.sampleRate / spec.fps);
        std::int64_t at = 0;
        writeFrames(writer, 30, [&](std::span<std::uint8_t> pixels, int i) {
            if (c.frames == rgba) {
                fillFrame(pixels, spec.width, spec.height, i);
            } else {
                std::fill(pixels.begin(), pixels.end(), std::uint8_t(60 + 4 * i));
            }
            writer.addAudio(sweep(c.format.sampleRate, c.format.channels, at, perFrame));
            at += std::int64_t(perFrame);
        });
        writer.finish(30);
        ASSERT_TRUE(writer.wait()) << writer.error();
        EXPECT_EQ(writer.framesEncoded(), 30u);
        const ProbedClip clip = probeClip(spec.file);
        EXPECT_EQ(clip.videoCodec, c.expected);
        EXPECT_EQ(clip.frames, 30);
        EXPECT_EQ(clip.width, 64);
        EXPECT_EQ(clip.height, 48);
        EXPECT_EQ(clip.rate.num, 25 * clip.rate.den);
        EXPECT_NEAR(clip.videoSeconds - clip.videoStart, 30 / 25.0, 1e-3);
        EXPECT_EQ(clip.audioCodec, c.sound); // no sound given, no audio track
        if (!c.sound.empty()) {
            EXPECT_EQ(clip.channels, c.format.channels);
            const int rate = clip.sampleRate;
            expectSoundFollowsThePicture(clip, sweep(rate, c.format.channels, 0, std::size_t(rate)), spec.fps,
                                         spec.container == video::Container::Mkv ||
                                             spec.container == video::Container::Webm);
        }
    }
    EXPECT_TRUE(noPartFiles(dir.path));
}

TEST(VideoWriter, YuvFramesAreEncodedFromTheCallersBuffersBeforeTheyComeBack) {
    // Each frame one flat grey, a different one per frame: a buffer given back before the encoder was done
    // with it (and so filled with a later frame) shows as a frame of the wrong grey.
    TempDir dir;
    for (const std::string file : {"grey.mp4", "grey-mpeg4.mp4", "grey.webm"}) {
        SCOPED_TRACE(file);
        const std::string codec = file == "grey-mpeg4.mp4" ? "mpeg4" : "";
        video::VideoSpec spec = smallSpec(dir.path / file);
        spec.container = *video::containerFor(file);
        spec.videoCodec = codec;
        spec.frames = video::FrameFormat::Yuv420;
        const gpu::Yuv420Layout l = gpu::yuv420Layout(spec.width, spec.height);
        auto grey = [](int i) { return 40 + 9 * i; };
        video::VideoWriter writer(spec);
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
        EXPECT_EQ(clip.videoCodec,
                  codec.empty() ? (spec.container == video::Container::Webm ? "vp9" : "h264") : codec);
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
    // An encoder that refuses its settings, one that is not installed, and a folder that cannot hold the
    // file: all fail to open, and the missing encoder is also found by the check made before rendering.
    video::VideoSpec badPreset = smallSpec(dir.path / "preset.mp4");
    badPreset.videoCodec = "libx264";
    badPreset.preset = "no-such-preset";
    video::VideoSpec missing = smallSpec(dir.path / "missing.mp4");
    missing.videoCodec = "no-such-encoder";
    EXPECT_THROW(video::requireEncoder(missing), video::VideoError);
    EXPECT_NO_THROW(video::requireEncoder(badPreset));
    const video::VideoSpec badFolder = smallSpec(dir.path / "plain-file" / "clip.mp4");
    for (const video::VideoSpec& spec : {badPreset, missing, badFolder}) {
        SCOPED_TRACE(spec.file);
        try {
            video::VideoWriter writer(spec);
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
        video::VideoWriter writer(spec);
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

TEST(VideoWriter, ALiveEncoderThatFallsBehindSwitchesToItsFasterSettingMidFile) {
    // The switch starts a new encoder on the same stream: every frame still decodes, in order. Matroska
    // keeps H.264's parameter sets in its header, so there the encoder keeps its setting.
    TempDir dir;
    for (const std::string file : {"live.mp4", "live.mkv", "live.webm"}) {
        SCOPED_TRACE(file);
        const bool switches = file != "live.mkv";
        video::VideoSpec spec = smallSpec(dir.path / file);
        spec.container = *video::containerFor(file);
        spec.frames = video::FrameFormat::Yuv420;
        spec.live = true;
        const gpu::Yuv420Layout l = gpu::yuv420Layout(spec.width, spec.height);
        auto grey = [](int i) { return 40 + 9 * i; };
        video::VideoWriter writer(spec);
        writeFrames(writer, 20, [&](std::span<std::uint8_t> yuv, int i) {
            if (i == 10) {
                EXPECT_TRUE(writer.speedUp());
            }
            std::fill(yuv.begin(), yuv.begin() + std::ptrdiff_t(l.uOffset), std::uint8_t(grey(i)));
            std::fill(yuv.begin() + std::ptrdiff_t(l.uOffset), yuv.end(), std::uint8_t(128));
        });
        EXPECT_FALSE(writer.speedUp()); // once
        writer.finish(20);
        ASSERT_TRUE(writer.wait()) << writer.error();
        EXPECT_EQ(writer.spedUp(), switches);
        const ProbedClip clip = probeClip(spec.file);
        ASSERT_EQ(clip.meanLuma.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_NEAR(clip.meanLuma[std::size_t(i)], grey(i), 2.0) << "frame " << i;
    }
}

// ---- `starloom render --out` end to end ----

namespace {

const std::string seeded = "render --seed 11 --autoplay --particles 4000 --dt 33 ";

// Of the luma (BT.709 weights), as video quality is usually given: every container here stores colour at
// half resolution, which on a small picture of one-pixel coloured lines costs more than the encoders do.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
        const auto luma = [](const std::vector<std::uint8_t>& p, std::size_t k) {
            return 0.2126 * p[k] + 0.7152 * p[k + 1] + 0.0722 * p[k + 2];
        };
        const double d = luma(a, i) - luma(b, i);
        sum += d * d;
        ++n;
    }
    return n == 0 || sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace

TEST(RenderVideo, EveryContainerMatchesThePngOfTheSameSeedAndCarriesTheMusicInPhase) {
    TempDir dir;
    const std::string size = "--size 160x90 --frames 40 ";
    const Outcome png =
        runStarloom(seeded + size + "--out '" + (dir.path / "last.png").string() + "'", dir.path);
    if (png.status != 0 && gputest::eglMissing()) GTEST_SKIP() << "no EGL on this machine: " << png.err;
    ASSERT_EQ(png.status, 0) << png.err;
    int w = 0, h = 0, n = 0;
    unsigned char* last = stbi_load((dir.path / "last.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(last, nullptr);
    const std::vector<std::uint8_t> expected(last, last + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(last);
    const fs::path music = fs::path(STARLOOM_SOURCE_ASSETS) / "music" / "3.mp3";

    struct Case {
        std::string file, video, audio;
    };
    for (const Case& c : {Case{"clip.mp4", "h264", "aac"}, Case{"clip.mov", "prores", "pcm_s16le"},
                          Case{"clip.webm", "vp9", "opus"}, Case{"clip.mkv", "h264", "aac"}}) {
        SCOPED_TRACE(c.file);
        const fs::path file = dir.path / c.file;
        const Outcome run =
            runStarloom(seeded + size + "--fps 30 --music 3 --out '" + file.string() + "'", dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        const ProbedClip clip = probeClip(file);
        ASSERT_TRUE(clip.opened);
        EXPECT_EQ(clip.videoCodec, c.video);
        EXPECT_EQ(clip.width, 160);
        EXPECT_EQ(clip.height, 90);
        EXPECT_EQ(clip.frames, 40);
        EXPECT_EQ(clip.rate.num, 30 * clip.rate.den);
        EXPECT_GT(psnr(clip.lastFrame, expected), 30.0);
        EXPECT_EQ(clip.audioCodec, c.audio);
        // The track at the file's rate (Opus is 48 kHz) is what the clip must sound like.
        expectSoundFollowsThePicture(clip,
                                     video::decodeAudioFile(music, {clip.sampleRate, 2}, clip.sampleRate), 30,
                                     c.file.ends_with(".mkv") || c.file.ends_with(".webm"));
    }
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
    std::ofstream(dir.path / "plain-file") << "not a folder";
    const std::string out = "--frames 5 --size 64x64 --out '" + (dir.path / "clip").string();
    const std::string cases[] = {
        "render " + out + ".avi'",
        "render --frames 5 --out /nonexistent/dir/x.png",
        "render --frames 5 --out /nonexistent/dir/x.mp4",
        "render --frames 5 --out '" + (dir.path / "plain-file" / "x.webm").string() + "'",
        "render --frames 5 --out /proc/starloom-test/",
        "render --frames 0 --out '" + (dir.path / "f.png").string() + "'",
        "render --frames 5 --export-ply /nonexistent/dir/cloud.ply",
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
        // One line, before anything is rendered (a render starts with the renderer's line).
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find("OpenGL renderer"), std::string::npos) << run.err;
    }
    for (const char* name : {"clip.avi", "clip.mp4", "clip.gif", "frame.png", "clip.mp4.part", "f.png"})
        EXPECT_FALSE(fs::exists(dir.path / name)) << name;
}

// Without the codec module beside it the program still renders pictures, and every video ends before
// rendering with one line, status 2 and no file.
TEST(RenderVideo, MissingCodecModuleEndsAVideoThatNeedsItWithOneLine) {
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
    for (const Case& c : {Case{"loop.gif", ""}, Case{"sound.mp4", "--audio '" + track + "'"},
                          Case{"silent.mp4", ""}, Case{"editor.mov", "--music 1"}}) {
        SCOPED_TRACE(c.out);
        const Outcome video = run(c.out, c.more);
        EXPECT_EQ(video.status, 2);
        EXPECT_EQ(std::count(video.err.begin(), video.err.end(), '\n'), 1) << video.err;
        EXPECT_NE(video.err.find("video support is not available"), std::string::npos) << video.err;
        EXPECT_FALSE(fs::exists(dir.path / c.out));
        EXPECT_FALSE(fs::exists(dir.path / (c.out + ".part")));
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
            EXPECT_EQ(clip.audioCodec, "aac");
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
        // update() is not called: the recorder says it no longer records as soon as the writer failed, so
        // the indicator goes and the next F9 starts a recording instead of stopping a dead one.
        while (recorder.recording() && std::chrono::steady_clock::now() < deadline) {
            for (std::uint8_t& b : noise)
                b = std::uint8_t(random());
            rig.field->replaceRegion(0, 0, 64, 48, noise.data(), 64 * 4);
            t += std::chrono::milliseconds(17);
            recorder.capture(gpu::ColorTarget::of(*rig.field), false, t);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(recorder.recording());
        EXPECT_EQ(recorder.fps(), 0); // the window's frame cap is lifted
        recorder.update();
        EXPECT_TRUE(rig.logged("Recording stopped: ")) << rig.lines.back();
        EXPECT_EQ(std::count_if(rig.lines.begin(), rig.lines.end(),
                                [](const std::string& l) { return l.starts_with("Recording stopped: "); }),
                  1);
        // The application goes on: a new recording can start.
        full.lift();
        recorder.toggle(64, 48, 60, nullptr);
        ASSERT_TRUE(recorder.recording());
        EXPECT_EQ(recorder.fps(), 60);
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

TEST(WindowRecorder, TheChosenRecordingFormatGivesItsKindOfFile) {
    RecorderRig rig;
    GPUTEST_REQUIRE_CONTEXT(rig.failure);
    TempDir dir;
    struct Case {
        video::Container format;
        std::string extension, codec;
    };
    for (const Case& c :
         {Case{video::Container::Mov, ".mov", "prores"}, Case{video::Container::Webm, ".webm", "vp9"},
          Case{video::Container::Mkv, ".mkv", "h264"}, Case{video::Container::Gif, ".gif", "gif"}}) {
        SCOPED_TRACE(c.extension);
        const fs::path folder = dir.path / c.extension.substr(1);
        {
            WindowRecorder recorder = rig.recorder(folder);
            recorder.setFormat(c.format);
            ASSERT_TRUE(recorder.start(64, 48, 30, nullptr)) << rig.lines.back();
            auto t = WindowRecorder::Clock::now();
            for (int frame = 0; frame < 4; ++frame) {
                t += std::chrono::milliseconds(34);
                recorder.capture(gpu::ColorTarget::of(*rig.field), false, t);
            }
            recorder.stop();
            recorder.finishBeforeQuit();
        }
        const fs::path file = fs::directory_iterator(folder)->path();
        EXPECT_EQ(file.extension(), c.extension);
        const ProbedClip clip = probeClip(file);
        EXPECT_EQ(clip.videoCodec, c.codec);
        EXPECT_EQ(clip.width, 64);
        EXPECT_GE(clip.frames, 1);
    }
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
    // Captures back to back: the encoder may fall behind (first taking its faster setting) and the read-back
    // ring fill, so frames may be dropped; the ring's buffers must outlive the save that goes on after
    // stop().
    RecorderRig rig;
    GPUTEST_REQUIRE_CONTEXT(rig.failure);
    TempDir dir;
    const fs::path folder = dir.path / "Videos";
    constexpr int captures = 40;
    std::uint64_t encoded = 0, dropped = 0;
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
        encoded = recorder.framesEncoded();
        dropped = recorder.framesDropped();
    }
    ASSERT_TRUE(rig.logged("Video saved to ")) << rig.lines.back();
    EXPECT_EQ(encoded + dropped, std::uint64_t(captures));
    // A dropped frame is said in the line the window shows.
    EXPECT_EQ(rig.lines.back().find(" frames dropped)") != std::string::npos, dropped > 0)
        << rig.lines.back();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const ProbedClip clip = probeClip(files[0]);
    EXPECT_EQ(clip.frames, int(encoded));
    EXPECT_EQ(clip.width, 96);
    EXPECT_EQ(clip.height, 64);
}
