// `starloom render --react music`: a clip's own click track seen in its frames. The frames brighten on the
// beats (and not with --react off), the same seed gives the same frames, a 10 Hz strobe never flashes any
// quarter of the picture more than three times a second, and bad sound options end the command with status 2.
#include "RunStarloom.h"
#include "TempDir.h"
#include "audio_SoundSignals.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double fps = 60;

void writeWav(const fs::path& file, const std::vector<float>& samples) {
    const std::vector<char> bytes = testsignals::wavBytes(samples);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double linear(unsigned char c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Mean relative luminance of each quarter of each frame (top left, top right, bottom left, bottom right).
using Quarters = std::array<double, 4>;
std::vector<Quarters> quarterLuminance(const fs::path& dir, int frames) {
    std::vector<Quarters> out;
    for (int k = 0; k < frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", k);
        int w = 0, h = 0, n = 0;
        unsigned char* p = stbi_load((dir / name).c_str(), &w, &h, &n, 3);
        if (!p) return {};
        Quarters q{};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* c = p + 3 * (static_cast<std::size_t>(y) * w + x);
                const double l = 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
                q[static_cast<std::size_t>((y * 2 / h) * 2 + x * 2 / w)] += l;
            }
        for (double& v : q)
            v /= (w / 2.0) * (h / 2.0);
        stbi_image_free(p);
        out.push_back(q);
    }
    return out;
}

double whole(const Quarters& q) {
    return (q[0] + q[1] + q[2] + q[3]) / 4;
}

// Flashes of one series by the general flash rule: transitions of at least `step` against the last extreme
// of the opposite direction; returns the most transitions any one-second window holds, halved.
double maxFlashesPerSecond(const std::vector<double>& series, double step) {
    std::vector<int> transitions; // frame of each
    double extreme = series.empty() ? 0 : series[0];
    int direction = 0;
    for (int k = 1; k < static_cast<int>(series.size()); ++k) {
        const double v = series[static_cast<std::size_t>(k)];
        if (direction >= 0 && v > extreme) extreme = direction > 0 ? v : extreme;
        if (direction <= 0 && v < extreme) extreme = direction < 0 ? v : extreme;
        if (direction <= 0 && v >= extreme + step) {
            transitions.push_back(k), direction = 1, extreme = v;
        } else if (direction >= 0 && v <= extreme - step) {
            transitions.push_back(k), direction = -1, extreme = v;
        } else if ((direction > 0 && v > extreme) || (direction < 0 && v < extreme)) {
            extreme = v;
        }
    }
    int most = 0;
    for (std::size_t a = 0; a < transitions.size(); ++a) {
        std::size_t b = a;
        while (b < transitions.size() && transitions[b] - transitions[a] < fps)
            ++b;
        most = std::max(most, static_cast<int>(b - a));
    }
    return most / 2.0;
}

const std::string base = "render --seed 5 --size 256x144 --dt 16.6667 --no-text --autoplay ";

TEST(RenderReact, FramesBrightenOnTheBeatsAndNotWithReactOff) {
    TempDir dir;
    const double bpm = 120, seconds = 5;
    writeWav(dir.path / "click.wav", testsignals::clickTrack(bpm, seconds + 1));
    const int frames = static_cast<int>(seconds * fps);
    std::vector<double> brightness[2];
    for (int react = 0; react < 2; ++react) {
        const fs::path out = dir.path / (react ? "on" : "off");
        const std::string sound = react ? "--react music --audio '" + (dir.path / "click.wav").string() + "' "
                                        : std::string("--react off ");
        const Outcome run = runStarloom(base + "--frames " + std::to_string(frames) + " " + sound +
                                            "--out '" + out.string() + "/'",
                                        dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const Quarters& q : quarterLuminance(out, frames))
            brightness[react].push_back(whole(q));
        ASSERT_EQ(static_cast<int>(brightness[react].size()), frames);
    }
    // Each beat after the first second: the rise from the frame before the click to the brightest of the
    // three frames after it, against the same measure half a beat later (between the beats).
    auto rise = [&](const std::vector<double>& l, double t) {
        const int k = static_cast<int>(t * fps);
        const double before = l[static_cast<std::size_t>(k - 1)];
        const double after = std::max({l[static_cast<std::size_t>(k)], l[static_cast<std::size_t>(k + 1)],
                                       l[static_cast<std::size_t>(k + 2)]});
        return after / std::max(before, 1e-9);
    };
    int onBeatsOn = 0, offBeatsOn = 0, onBeatsOff = 0, beats = 0;
    for (double t : testsignals::clickTimes(bpm, seconds - 0.5)) {
        if (t < 1) continue;
        ++beats;
        onBeatsOn += rise(brightness[1], t) > 1.05;
        offBeatsOn += rise(brightness[1], t + 30 / bpm) > 1.05;
        onBeatsOff += rise(brightness[0], t) > 1.05;
    }
    ASSERT_GE(beats, 6);
    EXPECT_GE(onBeatsOn, beats - 1) << "the beats show in the frames";
    EXPECT_LE(offBeatsOn, 1) << "nothing pulses between the beats";
    EXPECT_EQ(onBeatsOff, 0) << "--react off: no pulse";
}

TEST(RenderReact, SameSeedSameClip) {
    TempDir dir;
    writeWav(dir.path / "click.wav", testsignals::clickTrack(100, 3));
    std::vector<Quarters> runs[2];
    for (int r = 0; r < 2; ++r) {
        const fs::path out = dir.path / std::to_string(r);
        const Outcome run =
            runStarloom(base + "--frames 90 --react music --audio '" + (dir.path / "click.wav").string() +
                            "' --out '" + out.string() + "/'",
                        dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        runs[r] = quarterLuminance(out, 90);
    }
    ASSERT_EQ(runs[0].size(), 90u);
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(RenderReact, StrobeFlashesNoQuarterMoreThanThreeTimesASecond) {
    TempDir dir;
    const double seconds = 4;
    writeWav(dir.path / "strobe.wav", testsignals::clickTrack(600, seconds + 1)); // clicks at 10 Hz
    const int frames = static_cast<int>(seconds * fps);
    // Short trails and thin lines: a scene where every pulse shows.
    const std::string scene = base + "--frames " + std::to_string(frames) +
                              " --play-mode 1 --width 1 --length 0.3 " + "--react music --audio '" +
                              (dir.path / "strobe.wav").string() + "' ";
    int jumps[2] = {0, 0}; // frames brighter than the one before by 2 % of full scale, limited and not
    for (int limited = 1; limited >= 0; --limited) {
        const fs::path out = dir.path / (limited ? "limited" : "free");
        const Outcome run = runStarloom(
            scene + (limited ? "" : "--no-flash-limit ") + "--out '" + out.string() + "/'", dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("flash limit is off") != std::string::npos, !limited) << run.err;
        const std::vector<Quarters> l = quarterLuminance(out, frames);
        ASSERT_EQ(static_cast<int>(l.size()), frames);
        for (std::size_t q = 0; limited && q < 4; ++q) {
            std::vector<double> series;
            for (const Quarters& f : l)
                series.push_back(f[q]);
            EXPECT_LE(maxFlashesPerSecond(series, 0.1), 3.0) << "quarter " << q;
        }
        for (std::size_t k = 1; k < l.size(); ++k)
            jumps[limited] += whole(l[k]) > whole(l[k - 1]) + 0.02;
    }
    // The strobe reaches the picture without the limit (its beats, at least two a second), less with it.
    EXPECT_GE(jumps[0], 2 * seconds);
    EXPECT_LT(jumps[1], jumps[0]);
}

TEST(RenderReact, BadSoundOptionsEndWithStatusTwoBeforeRendering) {
    TempDir dir;
    std::ofstream(dir.path / "silent.txt") << "not a sound file";
    struct Case {
        std::string args, says;
    };
    const Case cases[] = {
        {"--react music", "--react music needs --music N or --audio FILE"},
        {"--react loud --music 1", "--react: expected music or off"},
        {"--react music --audio '" + (dir.path / "silent.txt").string() + "'", "--audio: "},
        {"--react music --audio '" + (dir.path / "missing.wav").string() + "'", "--audio: "},
    };
    for (const Case& c : cases) {
        const Outcome run = runStarloom(
            base + "--frames 3 " + c.args + " --out '" + (dir.path / "x").string() + "/'", dir.path);
        EXPECT_EQ(run.status, 2) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(dir.path / "x")) << c.args;
    }
}

} // namespace
