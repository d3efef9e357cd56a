// The steering kernels and the coordinator on a headless context: area counts and prefix sums, particles
// gathering into the letters, floating particles hidden over letters, no target without covered area, start
// positions, and a run without any font.
#include "FontRendererGL.h"
#include "ParticleMoveRendererGL.h"
#include "TestFonts.h"
#include "TextGpu.h"
#include "TextParticleCoordinator.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

namespace {

// The particle field's side of the pipeline: position and colour buffers (head, tail per particle) and the
// CPU velocities, with particles scattered over the drawable by a seeded generator.
struct Field {
    // Each particle takes two float4 slots, head at 2i and tail at 2i + 1, in both buffers. The
    // seed makes every test's scatter reproducible.
    Field(int n, float width, float height, unsigned seed = 1)
        : count(n), positions(testDevice(), std::size_t(n) * 2 * sizeof(float4), "positions"),
          colors(testDevice(), std::size_t(n) * 2 * sizeof(float4), "colors"), power(std::size_t(n)) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> ux(0, width), uy(0, height), uv(-1, 1);
        auto p = positions.as<float4>();
        for (int i = 0; i < n; ++i) {
            // Head and tail begin at the same random point with z and w zero, and each velocity
            // has x and y in [-1, 1) with z zero.
            p[2 * i] = p[2 * i + 1] = {ux(rng), uy(rng), 0, 0};
            power[std::size_t(i)] = {uv(rng), uv(rng), 0};
        }
    }
    // The renderers take this count by pointer.
    int count;
    gpu::Buffer positions, colors;
    std::vector<float3> power;
};

// Tests only the first num records, with bounds included and every box widened by margin on all
// four sides.
bool insideAnyBox(const RenderedTextInfo& info, float x, float y, float margin) {
    for (std::uint32_t k = 0; k < info.num; ++k) {
        const float2 lo = info.pos[k], size = info.width_height[k];
        if (x >= lo.x - margin && x <= lo.x + size.x + margin && y >= lo.y - margin &&
            y <= lo.y + size.y + margin)
            return true;
    }
    return false;
}

// The steering kernel's per-character area counts and their prefix sums must equal a CPU count of
// the fully covered pixels in the same target.
TEST(Steering, AreaCountsAndPrefixSumsMatchTheTarget) {
    const int W = 320, H = 160;
    FontRendererGL font(testDevice());
    ASSERT_TRUE(font.Init(W, H));
    ASSERT_TRUE(font.LoadFont(kNotoCjkPath, 220));
    font.SetTextPosition(0, 0);
    font.SetTextBounds(W, H);
    font.SetArrangeMode(2);
    font.SetText(U"A B");
    font.Render();
    ASSERT_EQ(font.GetRenderedTextInfo()->num, 2u);

    // The expected counts use pixels with red above 0.99, grouped by the character index read from
    // green.
    std::array<std::uint32_t, 2> expected{};
    const auto px = font.GetOffscreenTexture()->readFloats();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (const Rgba p = at(px, W, x, y, 2); p.r > 0.99f) ++expected[std::size_t(p.g)];

    Field field(64, W, H);
    // The same offscreen texture is passed twice, and the rendered records are shared with the
    // mover.
    ParticleMoveRendererGL move(testDevice(), field.positions, field.colors, field.power.data(), 64,
                                &field.count, font.GetOffscreenTexture(), W, H, font.GetOffscreenTexture(),
                                font.GetRenderedTextInfo());
    logging::Capture capture(logging::Stream::out);
    // The first step after the text was drawn sees an updated text, so it counts areas and builds
    // the prefix sums.
    move.Step(16);
    const std::string log = capture.text();
    const auto area = move.ForegroundArea().as<const std::uint32_t>();
    const auto prefix = move.ForegroundAreaPrefixSum().as<const std::uint32_t>();
    EXPECT_GT(expected[0], 500u);
    EXPECT_EQ(area[0], expected[0]);
    EXPECT_EQ(area[1], expected[1]);
    // The sums are inclusive and the unused tail is zeroed; for example, areas 600 and 700 give
    // prefix 600, 1300, 0.
    EXPECT_EQ(prefix[0], expected[0]);
    EXPECT_EQ(prefix[1], expected[0] + expected[1]);
    EXPECT_EQ(prefix[2], 0u);
    EXPECT_NE(log.find("Text is updated!!"), std::string::npos);
    EXPECT_NE(log.find("Calculating prefix sum for 2 characters..."), std::string::npos);
    EXPECT_NE(log.find("Total area: " + std::to_string(expected[0] + expected[1]) + " pixels"),
              std::string::npos);
    // After one step of 16 since the text update, the tick total is 16.
    EXPECT_EQ(move.TotalTickAfterUpdate(), 16.0f);
}

// An all-zero target with two hand-made boxes has no covered area, so particles can find no target
// in the letters.
TEST(Steering, NoCoveredAreaLeavesParticlesFloatingAndFinite) {
    const int W = 200, H = 100;
    auto blank = makeRgba16f(W, H, std::vector<float>(std::size_t(W) * H * 4, 0.0f));
    auto info = std::make_shared<RenderedTextInfo>();
    // The two records claim 40 x 60 boxes even though no pixel of the target is covered.
    info->num = 2;
    info->pos[0] = {10, 10};
    info->width_height[0] = {40, 60};
    info->pos[1] = {100, 10};
    info->width_height[1] = {40, 60};
    Field field(500, W, H, 3);
    ParticleMoveRendererGL move(testDevice(), field.positions, field.colors, field.power.data(), 500,
                                &field.count, blank.get(), W, H, blank.get(), info);
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 60; ++frame) {
        move.Step(16);
        // The flag is cleared after every step, so only the first step sees it as the test set it
        // up.
        info->is_text_updated = 0;
    }
    ::testing::internal::GetCapturedStdout();
    const auto pos = field.positions.as<const float4>();
    const auto color = field.colors.as<const float4>();
    int nearOrigin = 0;
    for (int i = 0; i < field.count; ++i) {
        const float4 head = pos[2 * i];
        ASSERT_TRUE(std::isfinite(head.x) && std::isfinite(head.y)) << i;
        ASSERT_TRUE(std::isfinite(field.power[std::size_t(i)].x)) << i;
        EXPECT_EQ(color[2 * i].w, 0.5f); // floating, and no letter under it
        // Fewer than a tenth of the particles may end in the 20 x 20 corner at the origin, so an
        // empty target does not pull the field toward (0, 0).
        nearOrigin += head.x < 20 && head.y < 20;
    }
    EXPECT_LT(nearOrigin, field.count / 10);
}

// Start positions are copied from the heads in the first frame after construction, and copied
// again in the first frame after Reset.
TEST(Steering, StartPositionsAreTakenInTheFirstFrameAfterCreationAndReset) {
    const int W = 200, H = 100;
    auto blank = makeRgba16f(W, H, std::vector<float>(std::size_t(W) * H * 4, 0.0f));
    auto info = std::make_shared<RenderedTextInfo>();
    Field field(100, W, H, 5);
    // The heads are copied before the mover exists, so the copy holds the creation positions.
    const std::vector<float4> initial(field.positions.as<float4>().begin(),
                                      field.positions.as<float4>().end());
    ParticleMoveRendererGL move(testDevice(), field.positions, field.colors, field.power.data(), 100,
                                &field.count, blank.get(), W, H, blank.get(), info);
    ::testing::internal::CaptureStdout();
    move.Step(16);
    // After a second step the start positions still equal the creation heads, not the heads moved
    // by the first step.
    move.Step(16);
    const auto start = move.StartLocation().as<const float2>();
    for (int i = 0; i < field.count; ++i) {
        EXPECT_EQ(start[std::size_t(i)].x, initial[std::size_t(2 * i)].x);
        EXPECT_EQ(start[std::size_t(i)].y, initial[std::size_t(2 * i)].y);
    }
    // Particle 0's head after two steps of motion, which is taken as its start once Reset has been
    // called.
    const float4 beforeReset = field.positions.as<const float4>()[0];
    move.Reset(blank.get(), blank.get(), W, H);
    move.Step(16);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(start[0].x, beforeReset.x);
    EXPECT_EQ(start[0].y, beforeReset.y);
}

// Only 0 and 1 change the outward flags; after 1, the values 2 and -1 leave the background flag
// set, and after 0, the value 7 leaves the foreground flag cleared.
TEST(Steering, OutwardSettersIgnoreValuesOtherThanZeroAndOne) {
    const int W = 32, H = 32;
    auto blank = makeRgba16f(W, H, std::vector<float>(std::size_t(W) * H * 4, 0.0f));
    Field field(4, W, H);
    ParticleMoveRendererGL move(testDevice(), field.positions, field.colors, field.power.data(), 4,
                                &field.count, blank.get(), W, H, blank.get(),
                                std::make_shared<RenderedTextInfo>());
    move.SetOutwardBackground(1);
    move.SetOutwardBackground(2);
    move.SetOutwardBackground(-1);
    EXPECT_TRUE(move.IsOutwardBackground());
    move.SetOutwardForeground(0);
    move.SetOutwardForeground(7);
    EXPECT_FALSE(move.IsOutwardForeground());
}

// One gathering run: a name for the test, the outward-foreground setting, and the thresholds its
// result is checked against.
struct GatherCase {
    const char* name;
    int outwardForeground;
    float margin;    // how far outside a character box a particle still counts as at its character
    double minShare; // of all particles (about 30 % of them float in the background)
};

// Makes gtest print a case by its name instead of by its bytes.
void PrintTo(const GatherCase& c, std::ostream* os) {
    *os << c.name;
}

class Gathering : public ::testing::TestWithParam<GatherCase> {};

// The launch sequence of the application, as the renderer and the view controller drive it.
TEST_P(Gathering, ParticlesGatherIntoTheLetters) {
    const GatherCase& c = GetParam();
    const int W = 640, H = 360, N = 4000;
    Field field(N, W, H, 11);
    TextParticleCoordinator text;
    ::testing::internal::CaptureStdout();
    // Create comes first and works without a size; Restart then gives the drawable size before any
    // text is placed.
    ASSERT_TRUE(text.Create(testDevice(), 16, 16, field.positions, field.colors, field.power.data(), N,
                            &field.count));
    ASSERT_TRUE(text.Restart(W, H));
    // The text area is inset by 5 % on every side: it starts at (32, 18) and measures 576 x 324.
    text.SetTextPosition(0.05f * W, 0.05f * H);
    text.SetTextBounds(0.9f * W, 0.9f * H);
    text.SetArrangeMode(2);
    text.SetText(U"Hi");
    // Background particles are never outward; the foreground setting comes from the case.
    text.SetOutwardBackground(0);
    text.SetOutwardForeground(c.outwardForeground);
    text.SetOutwardCharWidth(20);
    for (int frame = 0; frame < 300; ++frame)
        text.FrameStep(16);
    ::testing::internal::GetCapturedStdout();

    const RenderedTextInfo& info = *text.RenderedText();
    ASSERT_EQ(info.num, 2u);
    const auto pos = field.positions.as<const float4>();
    const auto color = field.colors.as<const float4>();
    // atLetters counts heads inside a box widened by the case margin; hidden counts alpha 0;
    // hiddenAwayFromLetters counts hidden heads more than 4 pixels outside every box.
    int atLetters = 0, hidden = 0, hiddenAwayFromLetters = 0;
    for (int i = 0; i < N; ++i) {
        const float4 head = pos[std::size_t(2 * i)];
        const float alpha = color[std::size_t(2 * i)].w;
        // Every particle must end with alpha 0, 0.5 or 0.6 and no other value.
        ASSERT_TRUE(alpha == 0.0f || alpha == 0.5f || alpha == 0.6f) << alpha;
        atLetters += insideAnyBox(info, head.x, head.y, c.margin);
        if (alpha == 0.0f) {
            ++hidden;
            hiddenAwayFromLetters += !insideAnyBox(info, head.x, head.y, 4);
        }
    }
    const double share = double(atLetters) / N;
    std::printf("[ gather   ] %s: %.1f%% of the particles at the letters, %d hidden over letters\n", c.name,
                100 * share, hidden);
    EXPECT_GE(share, c.minShare);
    // There must be at least one hidden particle, and every hidden particle must lie within 4
    // pixels of a letter box.
    EXPECT_GT(hidden, 0);                // floating particles over a letter vanish
    EXPECT_EQ(hiddenAwayFromLetters, 0); // and only there
    for (const float3& p : field.power)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// inside: outward foreground 0 with no margin, requiring 55 %; orbiting: outward foreground 1 with
// a 30-pixel margin, requiring 60 %. Each case name is also its test name.
INSTANTIATE_TEST_SUITE_P(Text, Gathering,
                         ::testing::Values(GatherCase{"inside", 0, 0, 0.55},
                                           GatherCase{"orbiting", 1, 30, 0.6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fake font file in a temporary assets folder and four system candidates that do not exist must
// give five logged load attempts and a failed Create; after that, the pipeline must run without
// moving particles.
TEST(Coordinator, WithoutAnyFontItLogsFiveAttemptsAndStaysHarmless) {
    const auto assets = std::filesystem::temp_directory_path() / "starloom-nofont-test";
    std::filesystem::create_directories(assets / "fonts");
    // The asset file exists at the expected name but holds plain text, so loading it must fail.
    std::ofstream(assets / "fonts" / "NotoSansCJK-Regular.ttc") << "not a font";
    Field field(100, 64, 64);
    TextParticleCoordinator text;
    text.SetSystemFontCandidates(
        {"/nonexistent/a.ttc", "/nonexistent/b.ttc", "/nonexistent/c.ttf", "/nonexistent/d.ttf"});
    logging::Capture capture(logging::Stream::out);
    const bool created = text.Create(testDevice(), 16, 16, field.positions, field.colors, field.power.data(),
                                     100, &field.count, assets);
    const std::string log = capture.text();
    // The folder is removed right after Create, before any check runs.
    std::filesystem::remove_all(assets);
    EXPECT_FALSE(created);
    EXPECT_FALSE(text.IsSteering());
    std::size_t attempts = 0;
    // Each search restarts one past the last match, so every occurrence is counted once.
    for (std::size_t at = log.find("Attempting to load font: "); at != std::string::npos;
         at = log.find("Attempting to load font: ", at + 1))
        ++attempts;
    EXPECT_EQ(attempts, 5u);
    EXPECT_NE(log.find("❌ Failed to load font: /nonexistent/d.ttf"), std::string::npos);
    EXPECT_NE(log.find("⚠️ All font loading attempts failed - text rendering may not work properly"),
              std::string::npos);

    // The rest of the pipeline goes on without moving anything.
    const std::vector<float4> before(field.positions.as<float4>().begin(),
                                     field.positions.as<float4>().end());
    ::testing::internal::CaptureStdout();
    // Restart still succeeds without a font, and the later setters and frames must leave particles
    // in place.
    EXPECT_TRUE(text.Restart(64, 64));
    text.SetTextPosition(0, 0);
    text.SetTextBounds(64, 64);
    text.SetArrangeMode(2);
    text.SetText(U"Starloom");
    text.SetOutwardBackground(1);
    text.SetOutwardForeground(1);
    text.SetOutwardCharWidth(20);
    for (int frame = 0; frame < 3; ++frame)
        text.FrameStep(16);
    ::testing::internal::GetCapturedStdout();
    // No text was drawn, and every head and tail x matches its value from before the frames.
    EXPECT_EQ(text.RenderedText()->num, 0u);
    const auto after = field.positions.as<const float4>();
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i].x, before[i].x);
}

// A size the GPU cannot hold, and a minimised window, leave the pipeline idle but intact; the next real size
// brings the steering back.
TEST(Coordinator, FailedRestartsLeaveNothingDangling) {
    const int W = 320, H = 180, N = 500;
    Field field(N, W, H, 2);
    TextParticleCoordinator text;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(text.Create(testDevice(), 16, 16, field.positions, field.colors, field.power.data(), N,
                            &field.count));
    ASSERT_TRUE(text.Restart(W, H));
    text.SetTextBounds(W, H);
    text.SetArrangeMode(2);
    text.SetText(U"ok");
    text.FrameStep(16);
    // One more than the device's largest texture side cannot be allocated, so Restart must fail;
    // it is tried twice to show that failing repeatedly is harmless.
    const int tooLarge = testDevice().limits().maxTextureSize + 1;
    EXPECT_FALSE(text.Restart(std::uint32_t(tooLarge), 8));
    text.FrameStep(16);
    EXPECT_FALSE(text.Restart(std::uint32_t(tooLarge), 8));
    text.FrameStep(16);
    // A zero size, as from a minimised window, also fails.
    EXPECT_FALSE(text.Restart(0, 0));
    text.FrameStep(16);
    // Positions after the failed restarts, to compare against once the steering returns.
    const std::vector<float4> idle(field.positions.as<float4>().begin(), field.positions.as<float4>().end());
    // The text "ok" survives the failed restarts: after bounds and mode are set again, it is drawn
    // with two records.
    EXPECT_TRUE(text.Restart(W, H));
    text.SetTextBounds(W, H);
    text.SetArrangeMode(2);
    for (int frame = 0; frame < 5; ++frame)
        text.FrameStep(16);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.RenderedText()->num, 2u);
    int moved = 0;
    const auto now = field.positions.as<const float4>();
    for (int i = 0; i < N; ++i)
        moved += now[std::size_t(2 * i)].x != idle[std::size_t(2 * i)].x;
    // More than half of the heads must have moved in x after five frames at the real size.
    EXPECT_GT(moved, N / 2);
}

// The drawable-sized targets exist only while text is shown: made by the first frame, released on request,
// made again at the size of a Restart that came while they were gone, and the steering works on the new ones.
TEST(Coordinator, TargetsLiveOnlyWhileTextIsShown) {
    const int W = 320, H = 180, N = 500;
    Field field(N, W, H, 3);
    TextParticleCoordinator text;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(text.Create(testDevice(), 16, 16, field.positions, field.colors, field.power.data(), N,
                            &field.count));
    // There are no targets after Create, and still none after Restart, until a frame draws text.
    EXPECT_FALSE(text.HasTargets());
    ASSERT_TRUE(text.Restart(W, H));
    EXPECT_FALSE(text.HasTargets()); // nothing is drawn before the first frame with text
    text.SetTextBounds(W, H);
    text.SetArrangeMode(2);
    text.SetText(U"ok");
    text.FrameStep(16);
    EXPECT_TRUE(text.HasTargets());
    text.ReleaseTargets();
    EXPECT_FALSE(text.HasTargets());
    text.ReleaseTargets(); // again: nothing to do
    // A Restart while the targets are released creates none; the next frame builds them at twice
    // the old size.
    ASSERT_TRUE(text.Restart(2 * W, 2 * H));
    EXPECT_FALSE(text.HasTargets());
    const std::vector<float4> before(field.positions.as<float4>().begin(),
                                     field.positions.as<float4>().end());
    for (int frame = 0; frame < 5; ++frame)
        text.FrameStep(16);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(text.HasTargets());
    EXPECT_EQ(text.RenderedText()->num, 2u); // the text was drawn again into the new target
    int moved = 0;
    const auto now = field.positions.as<const float4>();
    for (int i = 0; i < N; ++i)
        moved += now[std::size_t(2 * i)].x != before[std::size_t(2 * i)].x;
    // More than half of the heads must move on the new targets.
    EXPECT_GT(moved, N / 2);
    // The offscreen text is dropped once the field is built; a later change draws into a new one.
    ::testing::internal::CaptureStdout();
    text.SetText(U"yes");
    text.FrameStep(16);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.RenderedText()->num, 3u);
}

// Before Create, Restart fails, setters and frames do nothing, and there are no rendered records.
TEST(Coordinator, BeforeCreateEverythingIsSkipped) {
    TextParticleCoordinator text;
    EXPECT_FALSE(text.Restart(100, 100));
    text.SetText(U"x");
    text.SetArrangeMode(2);
    text.SetOutwardForeground(1);
    text.FrameStep(16);
    EXPECT_EQ(text.RenderedText(), nullptr);
}

} // namespace
