// `starloom render` end to end, through the built binary: scripted fingers pull and turn the field exactly
// as real touches would, runs are reproducible, and malformed input ends with one line and exit status 2
// before anything is written.
#include "GpuTestContext.h"
#include "RunStarloom.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RenderCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("starloom-render-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path file(const std::string& name) const { return dir / name; }

    fs::path script(const std::string& name, const std::string& json) const {
        std::ofstream(file(name)) << json;
        return file(name);
    }

    Outcome run(const std::string& args, const std::string& env = "") const {
        return runStarloom(args, dir, env);
    }

    // A small, fast, seeded interactive render.
    static std::string base(int frames) {
        return "render --no-text --seed 7 --size 160x120 --particles 800 --dt 16 --frames " +
               std::to_string(frames);
    }

    // A run that failed skips its test only on a machine without EGL (see GpuTestContext.h); anywhere else
    // the failure is the test's.
    static bool noEgl(const Outcome& r) { return r.status != 0 && gputest::eglMissing(); }

    fs::path dir;
};

struct Ply {
    std::vector<std::array<float, 7>> vertices;
};

Ply readPly(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    int count = -1;
    while (std::getline(in, line) && line != "end_header") {
        if (line.rfind("element vertex ", 0) == 0) {
            count = std::stoi(line.substr(15));
        }
    }
    Ply ply;
    std::array<float, 7> v{};
    while (in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6]) {
        ply.vertices.push_back(v);
    }
    EXPECT_EQ(static_cast<int>(ply.vertices.size()), count) << path;
    return ply;
}

std::array<double, 2> centroid(const Ply& ply) {
    double x = 0, y = 0;
    for (const auto& v : ply.vertices) {
        x += v[0];
        y += v[1];
    }
    const double n = std::max<double>(1, ply.vertices.size());
    return {x / n, y / n};
}

// Brightness-weighted centre of a picture, in pixels from the top left.
std::array<double, 2> imageCentroid(const fs::path& path) {
    int w = 0, h = 0, channels = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &channels, 4);
    double sum = 0, x = 0, y = 0;
    for (int i = 0; p != nullptr && i < w * h; ++i) {
        const double v = p[4 * i] + p[4 * i + 1] + p[4 * i + 2];
        sum += v;
        x += v * (i % w);
        y += v * (i / w);
    }
    stbi_image_free(p);
    return sum > 0 ? std::array<double, 2>{x / sum, y / sum} : std::array<double, 2>{-1, -1};
}

// Measured properties of a picture: mean brightness (0..1) and the shares of pure white and lit pixels.
struct PictureStats {
    double mean = 0, white = 0, lit = 0;
};

PictureStats pictureStats(const fs::path& path) {
    int w = 0, h = 0, channels = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &channels, 4);
    PictureStats s;
    const int n = p != nullptr ? w * h : 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char* px = p + 4 * i;
        s.mean += (px[0] + px[1] + px[2]) / (3 * 255.0);
        s.white += px[0] == 255 && px[1] == 255 && px[2] == 255 ? 1 : 0;
        s.lit += px[0] + px[1] + px[2] > 0 ? 1 : 0;
    }
    stbi_image_free(p);
    if (n > 0) {
        s.mean /= n;
        s.white /= n;
        s.lit /= n;
    }
    return s;
}

// One finger sweeping across the picture for `sweepMs` and let go, as events of frames `dtMs` apart, so that
// runs at different frame times replay the same gesture in time.
std::string sweepScript(double dtMs, double sweepMs) {
    const int start = static_cast<int>(std::lround(100 / dtMs));
    const int steps = static_cast<int>(std::lround(sweepMs / dtMs));
    std::string json = R"({"events": [)";
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        json += R"({"frame": )" + std::to_string(start + i) + R"(, "type": ")" +
                (i == 0 ? "began" : "moved") + R"(", "touches": [[)" + std::to_string(0.15 + 0.7 * t) + ", " +
                std::to_string(0.5 + 0.15 * std::sin(t * 6.2831853)) + "]]},";
    }
    return json + R"({"frame": )" + std::to_string(start + steps + 1) + R"(, "type": "ended"}]})";
}

// The share of 3x3 blocks (on a grid) that are pure white throughout: flat white plateaus.
double whitePlateaus(const fs::path& path) {
    int w = 0, h = 0, channels = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &channels, 4);
    int blocks = 0, white = 0;
    for (int by = 0; p != nullptr && by + 3 <= h; by += 3) {
        for (int bx = 0; bx + 3 <= w; bx += 3) {
            bool all = true;
            for (int i = 0; i < 9 && all; ++i) {
                const unsigned char* px = p + 4 * ((by + i / 3) * w + bx + i % 3);
                all = px[0] == 255 && px[1] == 255 && px[2] == 255;
            }
            ++blocks;
            white += all ? 1 : 0;
        }
    }
    stbi_image_free(p);
    return blocks > 0 ? double(white) / blocks : 0;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(RenderCommand, OneHeldFingerPullsTheCloudTowardsIt) {
    // A finger at 80 % across and 25 % down the window: field pixels (128, 90), origin bottom left.
    const fs::path gestures =
        script("hold.json", R"({"events": [{"frame": 1, "type": "began", "touches": [[0.8, 0.25]]}]})");
    const Outcome before =
        run(base(1) + " --gestures " + gestures.string() + " --export-ply " + file("before.ply").string());
    if (noEgl(before)) {
        GTEST_SKIP() << before.err;
    }
    ASSERT_EQ(before.status, 0) << before.err;
    const Outcome after =
        run(base(90) + " --gestures " + gestures.string() + " --export-ply " + file("after.ply").string());
    ASSERT_EQ(after.status, 0) << after.err;
    const auto c0 = centroid(readPly(file("before.ply")));
    const auto c1 = centroid(readPly(file("after.ply")));
    const double finger[2] = {128, 90};
    const double d0 = std::hypot(c0[0] - finger[0], c0[1] - finger[1]);
    const double d1 = std::hypot(c1[0] - finger[0], c1[1] - finger[1]);
    EXPECT_LT(d1, 0.5 * d0) << "centroid " << c0[0] << "," << c0[1] << " -> " << c1[0] << "," << c1[1];
    // Towards the finger in both axes: right and up.
    EXPECT_GT(c1[0], c0[0]);
    EXPECT_GT(c1[1], c0[1]);
}

TEST_F(RenderCommand, TwoFingersDraggedSidewaysTurnTheFieldAndMoveNoParticle) {
    // One finger first gives the lines length (resting lines are dots too small to see), then two fingers go
    // down at frame 31 and either drag sideways or stay put.
    const std::string pull =
        R"({"frame": 1, "type": "began", "touches": [[0.7, 0.3]]}, {"frame": 30, "type": "ended"})";
    const std::string down = R"({"frame": 31, "type": "began", "touches": [[0.4, 0.5], [0.6, 0.5]]})";
    std::string drag = R"({"events": [)" + pull + ", " + down;
    for (int f = 32; f <= 50; ++f) {
        const double dx = 0.01 * (f - 31);
        drag += ", {\"frame\": " + std::to_string(f) + R"(, "type": "moved", "touches": [[)" +
                std::to_string(0.4 + dx) + ", 0.5], [" + std::to_string(0.6 + dx) + ", 0.5]]}";
    }
    drag += "]}";
    const fs::path dragged = script("drag.json", drag);
    const fs::path held = script("held.json", R"({"events": [)" + pull + ", " + down + "]}");
    const std::string args = "render --no-text --seed 7 --size 320x240 --particles 4000 --dt 16 --frames ";

    const Outcome start =
        run(args + "32 --gestures " + dragged.string() + " --export-ply " + file("start.ply").string());
    if (noEgl(start)) {
        GTEST_SKIP() << start.err;
    }
    ASSERT_EQ(start.status, 0) << start.err;
    ASSERT_EQ(run(args + "52 --gestures " + dragged.string() + " --export-ply " +
                  file("dragged.ply").string() + " --out " + file("dragged.png").string())
                  .status,
              0);
    ASSERT_EQ(run(args + "52 --gestures " + held.string() + " --out " + file("held.png").string()).status, 0);

    const Ply a = readPly(file("start.ply"));
    const Ply b = readPly(file("dragged.ply"));
    ASSERT_EQ(a.vertices.size(), 4000u);
    ASSERT_EQ(b.vertices.size(), a.vertices.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(a.vertices[i][k], b.vertices[i][k]) << "particle " << i << " moved";
        }
    }
    // Same particles, different picture: the camera turned, sweeping the cloud the way the fingers went.
    const auto turned = imageCentroid(file("dragged.png"));
    const auto still = imageCentroid(file("held.png"));
    ASSERT_GE(still[0], 0) << "nothing visible";
    EXPECT_GT(turned[0] - still[0], 10) << turned[0] << " vs " << still[0];
}

TEST_F(RenderCommand, SameSeedAndGesturesGiveIdenticalImages) {
    const fs::path gestures = script("g.json", R"({"events": [
        {"frame": 2, "type": "began", "touches": [[0.3, 0.3]]},
        {"frame": 5, "type": "moved", "touches": [[0.5, 0.6]]},
        {"frame": 9, "type": "ended"}]})");
    const std::string args = base(15) + " --gestures " + gestures.string() + " --autoplay --out ";
    const Outcome first = run(args + file("a.png").string());
    if (noEgl(first)) {
        GTEST_SKIP() << first.err;
    }
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(run(args + file("b.png").string()).status, 0);
    const std::string a = readBytes(file("a.png"));
    ASSERT_GT(a.size(), 100u);
    EXPECT_EQ(a, readBytes(file("b.png")));
    // Timing each pass alone between frames leaves the picture as it was.
    ASSERT_EQ(run(args + file("c.png").string() + " --stats").status, 0);
    EXPECT_EQ(a, readBytes(file("c.png")));
}

// The render reads its picture straight from the trails, so the inversion and the opaque alpha the window's
// composite gives must come from the read-back itself.
TEST_F(RenderCommand, InverseWritesTheSamePictureInvertedAndOpaque) {
    const std::string args = base(20) + " --play-mode 4 --out ";
    const Outcome plain = run(args + file("plain.png").string());
    if (noEgl(plain)) {
        GTEST_SKIP() << plain.err;
    }
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(run(args + file("inverse.png").string() + " --inverse").status, 0);
    int w = 0, h = 0, wi = 0, hi = 0, channels = 0;
    unsigned char* p = stbi_load(file("plain.png").c_str(), &w, &h, &channels, 4);
    unsigned char* q = stbi_load(file("inverse.png").c_str(), &wi, &hi, &channels, 4);
    ASSERT_TRUE(p != nullptr && q != nullptr);
    ASSERT_EQ(w, wi);
    ASSERT_EQ(h, hi);
    int lit = 0, wrong = 0, translucent = 0;
    for (int i = 0; i < w * h * 4; i += 4) {
        lit += p[i] + p[i + 1] + p[i + 2] > 0 ? 1 : 0;
        for (int c = 0; c < 3; ++c) {
            wrong += q[i + c] != 255 - p[i + c] ? 1 : 0;
        }
        translucent += (p[i + 3] != 255 ? 1 : 0) + (q[i + 3] != 255 ? 1 : 0);
    }
    stbi_image_free(p);
    stbi_image_free(q);
    EXPECT_GT(lit, 100) << "the lines must show";
    EXPECT_EQ(wrong, 0) << "every channel of the inverse picture is 255 minus the plain one";
    EXPECT_EQ(translucent, 0);
}

TEST_F(RenderCommand, EveryDrawingStyleDrawsTheStrokeWhereTheFingerWentAndLooksItsOwn) {
    std::string events = R"({"events": [{"frame": 1, "type": "began", "touches": [[0.2, 0.5]]})";
    for (int k = 1; k <= 30; ++k) {
        events += R"(, {"frame": )" + std::to_string(1 + k) + R"(, "type": "moved", "touches": [[)" +
                  std::to_string(0.2 + 0.02 * k) + ", 0.5]]}";
    }
    const fs::path gestures = script("stroke.json", events + "]}");
    std::vector<std::string> pictures;
    for (int style = 0; style <= 3; ++style) {
        SCOPED_TRACE(style);
        const fs::path out = file("style" + std::to_string(style) + ".png");
        const Outcome r = run(base(32) + " --play-mode 7 --drawing-style " + std::to_string(style) +
                              " --gestures " + gestures.string() + " --out " + out.string());
        if (noEgl(r)) {
            GTEST_SKIP() << r.err;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        // The stroke ran along the middle row from x = 32 to 128 and drifts only a little with the noise.
        const auto c = imageCentroid(out);
        EXPECT_GT(c[0], 30);
        EXPECT_LT(c[0], 135);
        EXPECT_NEAR(c[1], 60, 25);
        pictures.push_back(readBytes(out));
    }
    for (std::size_t a = 0; a < pictures.size(); ++a) {
        for (std::size_t b = a + 1; b < pictures.size(); ++b) {
            EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
        }
    }
}

TEST_F(RenderCommand, FrameSequenceEveryKthFrame) {
    const Outcome r = run(base(7) + " --every 3 --out " + (dir / "seq").string() + "/");
    if (noEgl(r)) {
        GTEST_SKIP() << r.err;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"frame_00000.png", "frame_00003.png", "frame_00006.png"}) {
        EXPECT_TRUE(fs::exists(dir / "seq" / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "seq" / "frame_00001.png"));
}

TEST_F(RenderCommand, MalformedInputEndsWithOneLineAndStatusTwoWritingNothing) {
    struct Case {
        const char* what;
        std::string json; // empty: no gesture script
        std::string extra;
        std::string expected; // part of the one line
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"events\": [", "", "not valid JSON"},
        {"number beyond a double", R"({"events": [{"frame": 6e336}]})", "", "not valid JSON"},
        {"no events", R"({"frames": []})", "", "field \"events\""},
        {"bad type", R"({"events": [{"frame": 0, "type": "began", "touches": [[0.1, 0.1]]},
                                     {"frame": 3, "type": "tap", "touches": [[0.1, 0.1]]}]})",
         "", "event 1: field \"type\""},
        {"negative frame", R"({"events": [{"frame": -1, "type": "began", "touches": [[0.1, 0.1]]}]})", "",
         "event 0: field \"frame\""},
        {"touch outside", R"({"events": [{"frame": 0, "type": "moved", "touches": [[0.1, 1.5]]}]})", "",
         "event 0: field \"touches\""},
        {"began without touches", R"({"events": [{"frame": 0, "type": "began"}]})", "",
         "event 0: field \"touches\""},
        {"bad size", "", "--size 12", "--size"},
        {"bad out", "", "--out picture.jpg", "--out"},
        {"particles beyond capacity", "", "--particles 40001", "--particles"},
        {"drawing style beyond 3", "", "--drawing-style 4", "--drawing-style"},
        {"relax group beyond 4", "", "--relax 5", "--relax"},
        {"a play mode and a relax group", "", "--play-mode 3 --relax 1", "--play-mode"},
        {"a relax group and a breathing programme", "", "--relax 1 --breath 2", "--relax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string args = base(3) + " --out " + file("never.png").string() + " --export-ply " +
                           file("never.ply").string() + " " + c.extra;
        if (!c.json.empty()) {
            args += " --gestures " + script("bad.json", c.json).string();
        }
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (!c.json.empty()) {
            EXPECT_NE(r.err.find("bad.json"), std::string::npos) << r.err;
        }
        EXPECT_FALSE(fs::exists(file("never.png")));
        EXPECT_FALSE(fs::exists(file("never.ply")));
    }
}

// A relax group steps through its presets in their order, one printed line each, from the first frame.
TEST_F(RenderCommand, ARelaxGroupPrintsEachPresetItSteppedTo) {
    const fs::path out = file("stdout.txt"), err = file("stderr.txt");
    const std::string command = std::string(STARLOOM_BINARY) +
                                " render --no-text --seed 7 --size 64x48 --particles 200 --dt 16 --frames 6 "
                                "--relax 1 --preset-every 0.032 > " +
                                out.string() + " 2> " + err.string();
    const int raw = std::system(command.c_str());
    const Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(err)};
    if (noEgl(r)) {
        GTEST_SKIP() << r.err;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(out);
    std::vector<std::string> presets;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("preset: ", 0) == 0) presets.push_back(line.substr(8));
    // At frames 0, 2 and 4 (32 ms of frame time apart).
    ASSERT_EQ(presets.size(), 3u);
    const std::vector<std::string> group{"Flow", "Schooling", "R", "Chakra"};
    const auto first = std::find(group.begin(), group.end(), presets[0]);
    ASSERT_NE(first, group.end()) << presets[0];
    for (std::size_t k = 1; k < presets.size(); ++k)
        EXPECT_EQ(presets[k], group[(std::size_t(first - group.begin()) + k) % group.size()]);
}

TEST_F(RenderCommand, GlBelow43IsOneLineAndStatusOne) {
    const Outcome r = run(base(1) + " --out " + file("never.png").string(), "MESA_GL_VERSION_OVERRIDE=3.3");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("4.3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3.3"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(file("never.png")));
}

TEST_F(RenderCommand, ExportLinesWritesEveryDrawnLineWithItsEdgesBoltsAfterTheParticles) {
    // The electric mode with one finger held in the middle: bolts from the finger are extra lines.
    const fs::path gestures =
        script("hold.json", R"({"events": [{"frame": 1, "type": "began", "touches": [[0.5, 0.5]]}]})");
    const fs::path out = file("lines.ply");
    const Outcome r =
        run(base(20) + " --play-mode 3 --gestures " + gestures.string() + " --export-lines " + out.string());
    if (noEgl(r)) {
        GTEST_SKIP() << r.err;
    }
    ASSERT_EQ(r.status, 0) << r.err;

    std::ifstream in(out);
    std::string line;
    long vertices = -1, edges = -1;
    std::vector<std::string> properties;
    while (std::getline(in, line) && line != "end_header") {
        if (line.rfind("element vertex ", 0) == 0) vertices = std::stol(line.substr(15));
        if (line.rfind("element edge ", 0) == 0) edges = std::stol(line.substr(13));
        if (line.rfind("property ", 0) == 0) properties.push_back(line.substr(9));
    }
    const std::vector<std::string> expected = {"float x",     "float y",     "float z",
                                               "float red",   "float green", "float blue",
                                               "float alpha", "int vertex1", "int vertex2"};
    EXPECT_EQ(properties, expected);
    ASSERT_EQ(vertices, 2 * edges);
    ASSERT_GT(edges, 800) << "bolt segments follow the 800 particles";
    EXPECT_LE(edges, 800 + 3000);

    std::vector<std::array<float, 7>> v(static_cast<std::size_t>(vertices));
    for (auto& p : v)
        ASSERT_TRUE(in >> p[0] >> p[1] >> p[2] >> p[3] >> p[4] >> p[5] >> p[6]);
    for (long k = 0; k < edges; ++k) {
        long a = -1, b = -1;
        ASSERT_TRUE(in >> a >> b);
        ASSERT_EQ(a, 2 * k);
        ASSERT_EQ(b, 2 * k + 1);
    }
    // Each bolt segment starts on the finger (80, 60) or where the previous segment ended.
    for (long k = 800; k < edges; ++k) {
        const auto& head = v[2 * k];
        const bool onFinger = head[0] == 80 && head[1] == 60;
        const bool continues = k > 800 && head[0] == v[2 * k - 1][0] && head[1] == v[2 * k - 1][1];
        ASSERT_TRUE(onFinger || continues) << "segment " << k - 800;
        EXPECT_FLOAT_EQ(head[6], 0.3f) << "bolt alpha";
    }
}

// Trails fade by the time a frame lasted, not per frame: the same sweep at 60 and at 144 frames per second
// leaves a picture of the same brightness 1.5 s later (per frame, the 144 Hz one was about half as bright).
TEST_F(RenderCommand, TrailsAreAlikeAtAnyFrameTime) {
    std::array<PictureStats, 2> stats;
    const std::array<double, 2> dts = {16.667, 6.944};
    for (std::size_t i = 0; i < dts.size(); ++i) {
        const double dt = dts[i];
        const fs::path gestures = script("sweep" + std::to_string(i) + ".json", sweepScript(dt, 1000));
        const fs::path out = file("dt" + std::to_string(i) + ".png");
        const Outcome r =
            run("render --no-text --seed 3 --size 320x180 --play-mode 0 --particles 3000 --width 1 "
                "--dt " +
                std::to_string(dt) + " --frames " + std::to_string(std::lround(1500 / dt)) + " --gestures " +
                gestures.string() + " --out " + out.string());
        if (noEgl(r)) GTEST_SKIP() << r.err;
        ASSERT_EQ(r.status, 0) << r.err;
        stats[i] = pictureStats(out);
    }
    ASSERT_GT(stats[0].mean, 0.05) << "the sweep left a picture";
    EXPECT_NEAR(stats[1].mean / stats[0].mean, 1.0, 0.15) << stats[0].mean << " vs " << stats[1].mean;
}

// 40 000 particles under the opening text melt into white in the classic look; the HDR trails keep their
// sums, and the tone-mapped picture has no flat white plateau, yet is not dark.
TEST_F(RenderCommand, HdrTrailsNeverWriteAFlatWhitePlateauWhereTheClassicOnesDo) {
    const std::string args = "render --seed 1 --size 320x180 --frames 90 --out ";
    const Outcome classic = run(args + file("classic.png").string());
    if (noEgl(classic)) GTEST_SKIP() << classic.err;
    ASSERT_EQ(classic.status, 0) << classic.err;
    const Outcome hdr = run(args + file("hdr.png").string() + " --hdr");
    ASSERT_EQ(hdr.status, 0) << hdr.err;
    EXPECT_GT(whitePlateaus(file("classic.png")), 0.1);
    EXPECT_EQ(whitePlateaus(file("hdr.png")), 0);
    const PictureStats stats = pictureStats(file("hdr.png"));
    EXPECT_LT(stats.white, 0.01);
    EXPECT_GT(stats.mean, 0.08);
    EXPECT_GT(stats.lit, 0.9);
}

// The render scale changes how many pixels the trails have, not the picture: the same sweep at half and at
// twice the size is as bright and covers as much as at scale 1.
TEST_F(RenderCommand, TheRenderScaleKeepsThePicture) {
    const fs::path gestures = script("sweep.json", sweepScript(16, 1000));
    auto render = [&](const std::string& scale) {
        const fs::path out = file("scale" + scale + ".png");
        const Outcome r =
            run("render --no-text --seed 3 --size 320x180 --play-mode 0 --particles 3000 --width 1 "
                "--dt 16 --frames 90 --gestures " +
                gestures.string() + " --render-scale " + scale + " --out " + out.string());
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? pictureStats(out) : PictureStats{};
    };
    const PictureStats one = render("1");
    if (one.mean == 0 && gputest::eglMissing()) GTEST_SKIP() << "no EGL";
    ASSERT_GT(one.mean, 0.1);
    for (const char* scale : {"0.5", "2"}) {
        SCOPED_TRACE(scale);
        const PictureStats other = render(scale);
        EXPECT_NEAR(other.mean / one.mean, 1.0, 0.1);
        EXPECT_NEAR(other.lit, one.lit, 0.1);
    }
}
