// The vector paths of the block passes: how the process chooses one (STARLOOM_SIMD, the processor), and for
// every path this processor runs, the fast copies (the linear mode's four- and five-finger frame, the
// electric mode's nearest-finger and one-finger blocks) against the scalar rules run particle by particle on
// the baseline path, compared bit for bit.
#include "modes/VectorPath.h"
#include "EngineFixture.h"
#include "Log.h"
#include "modes/ColourStep.h"
#include "modes/FlatModes.h"
#include "modes/ModeFrame.h"
#include "modes/ModeParticle.h"
#include "modes/NearestBlock.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace modes {
// The path's name in test messages.
void PrintTo(VectorPath path, std::ostream* out) {
    *out << nameOf(path);
}
} // namespace modes

namespace {

using modes::VectorPath;

// ---- the choice
// ------------------------------------------------------------------------------------------------

TEST(VectorPathChoice, TheNamedPathIsTakenWhenTheProcessorRunsItElseTheWidestWithAWarning) {
    struct Case {
        std::optional<std::string_view> asked;
        VectorPath widest, want;
        bool warns;
        std::string_view reason;
    };
    const Case cases[] = {
        {std::nullopt, VectorPath::avx512, VectorPath::avx512, false, "STARLOOM_SIMD unset"},
        {std::nullopt, VectorPath::sse2, VectorPath::sse2, false, "STARLOOM_SIMD unset"},
        {"sse2", VectorPath::avx512, VectorPath::sse2, false, "STARLOOM_SIMD=sse2"},
        {"avx2", VectorPath::avx512, VectorPath::avx2, false, "STARLOOM_SIMD=avx2"},
        {"avx512", VectorPath::avx512, VectorPath::avx512, false, "STARLOOM_SIMD=avx512"},
        {"avx2", VectorPath::avx2, VectorPath::avx2, false, "STARLOOM_SIMD=avx2"},
        // a path the processor lacks: its widest one
        {"avx512", VectorPath::avx2, VectorPath::avx2, true, "STARLOOM_SIMD=avx512, not on this processor"},
        {"avx2", VectorPath::sse2, VectorPath::sse2, true, "STARLOOM_SIMD=avx2, not on this processor"},
        // no such path (names are exact): the widest
        {"AVX2", VectorPath::avx512, VectorPath::avx512, true, "STARLOOM_SIMD=AVX2, not a path"},
        {"neon", VectorPath::avx2, VectorPath::avx2, true, "STARLOOM_SIMD=neon, not a path"},
        {"", VectorPath::avx2, VectorPath::avx2, true, "STARLOOM_SIMD=, not a path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked.value_or("(unset)")) + " on " +
                     std::string(modes::nameOf(c.widest)));
        const modes::VectorChoice choice = modes::chooseVectorPath(c.asked, c.widest);
        EXPECT_EQ(choice.path, c.want);
        EXPECT_EQ(choice.reason, c.reason);
        EXPECT_EQ(!choice.warning.empty(), c.warns) << choice.warning;
    }
    EXPECT_EQ(modes::chooseVectorPath("avx512", VectorPath::avx2).warning,
              "STARLOOM_SIMD=avx512: this processor has no avx512; using avx2");
}

TEST(VectorPathChoice, TheChoiceIsOneDebugLineNamingThePathAndOneWarningWhenRefused) {
    const auto logged = [](const modes::VectorChoice& choice, logging::Level threshold) {
        logging::ScopedThreshold scoped(threshold);
        testing::internal::CaptureStdout();
        modes::logVectorChoice(choice);
        return testing::internal::GetCapturedStdout();
    };
    const modes::VectorChoice refused = modes::chooseVectorPath("avx512", VectorPath::avx2);
    EXPECT_EQ(logged(refused, logging::Level::debug),
              "STARLOOM_SIMD=avx512: this processor has no avx512; using avx2\n"
              "engine: vector path avx2 (STARLOOM_SIMD=avx512, not on this processor)\n");
    EXPECT_EQ(logged(refused, logging::Level::info),
              "STARLOOM_SIMD=avx512: this processor has no avx512; using avx2\n")
        << "without --verbose only the warning shows";
    EXPECT_EQ(logged(modes::chooseVectorPath(std::nullopt, VectorPath::sse2), logging::Level::debug),
              "engine: vector path sse2 (STARLOOM_SIMD unset)\n");
}

TEST(VectorPathChoice, TheProcessReadsSTARLOOM_SIMD) {
    // In a fresh process (the death test's own), where no field has made the choice yet; the path comes back
    // as the exit code.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto pathIn = [](const char* value) {
        setenv("STARLOOM_SIMD", value, 1);
        std::exit(static_cast<int>(modes::processVectorPath()));
    };
    EXPECT_EXIT(pathIn("sse2"), testing::ExitedWithCode(static_cast<int>(VectorPath::sse2)), "");
    const VectorPath avx2 = modes::cpuRuns(VectorPath::avx2) ? VectorPath::avx2 : VectorPath::sse2;
    EXPECT_EXIT(pathIn("avx2"), testing::ExitedWithCode(static_cast<int>(avx2)), "");
    EXPECT_EXIT(pathIn("bogus"), testing::ExitedWithCode(static_cast<int>(modes::widestVectorPath())), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_EQ(TestField().vectorPath, modes::processVectorPath()) << "a field starts on the process's path";
}

// ---- the fast copies on every path
// ----------------------------------------------------------------------------------

// Every float of the buffers, compared as bits (a NaN equals itself, -0 differs from 0).
template <class T>::testing::AssertionResult sameBits(const T* a, const T* b, int count, const char* what) {
    for (int i = 0; i < count; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << what << " " << i;
    return ::testing::AssertionSuccess();
}

class VectorPathRun : public FieldTest, public ::testing::WithParamInterface<VectorPath> {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        if (!modes::cpuRuns(GetParam()))
            GTEST_SKIP() << "this processor has no " << modes::nameOf(GetParam()) << " vector path";
    }

    // Everything a frame of the flat modes reads and writes.
    struct State {
        std::vector<float4> positions, colors;
        std::vector<float3> power;
        std::vector<std::uint32_t> kind;
        EngineRandom rng;
        int extraLines = 0;
    };
    State save(int n) const {
        return {positions,
                colors,
                {field->power, field->power + n},
                {field->particleKind, field->particleKind + n},
                field->rng,
                field->extraLineCount};
    }
    void restore(const State& s) {
        positions = s.positions;
        colors = s.colors;
        std::copy(s.power.begin(), s.power.end(), field->power);
        std::copy(s.kind.begin(), s.kind.end(), field->particleKind);
        field->rng = s.rng;
        field->extraLineCount = s.extraLines;
    }
    // The field's buffers against a state, bit for bit, the extra lines (bolts) included; the generator must
    // be where the state's was.
    void expectSame(const State& s, int n) {
        ASSERT_EQ(field->extraLineCount, s.extraLines);
        const int lines = 2 * (n + s.extraLines);
        EXPECT_TRUE(sameBits(positions.data(), s.positions.data(), lines, "position"));
        EXPECT_TRUE(sameBits(colors.data(), s.colors.data(), lines, "colour"));
        EXPECT_TRUE(sameBits(field->power, s.power.data(), n, "velocity"));
        EXPECT_TRUE(sameBits(field->particleKind, s.kind.data(), n, "finger index"));
        EngineRandom next = s.rng;
        EXPECT_EQ(field->rng(), next()) << "the same random draws";
    }
    // Heads beyond the edges of the screen, and heads about to cross one, so that wraps and re-entries
    // happen in the frame.
    void scatterOffScreen(int n) {
        for (int i = 5; i < n; i += 23)
            positions[2 * i] = {i % 2 ? -30.0f - float(i) : width + float(i), i % 3 ? 200 : height + 5, 0, 0};
        for (int i = 11; i < n; i += 29) {
            const bool alongX = i % 2 != 0;
            positions[2 * i] = {alongX ? width - 1 : 640.0f, alongX ? 300.0f : 1.0f, 0, 0};
            field->power[i] = {alongX ? 30.0f : 0.0f, alongX ? 0.0f : -30.0f, 0};
        }
    }
};

// The linear frame on the path under test against UpdateLinear and the colour step, particle by particle on
// the baseline, for three frames running; the particle count is not a whole number of blocks (nor of any
// vector width).
TEST_P(VectorPathRun, LinearFrameMatchesTheRuleParticleByParticle) {
    constexpr int n = 300;
    for (const int fingers : {1, 4, 5}) {
        SCOPED_TRACE(testing::Message() << fingers << " fingers");
        startField(n);
        field->vectorPath = VectorPath::sse2;
        field->setPlayMode(code(PlayMode::linear));
        touchRing(fingers, 200);
        for (int k = 0; k < 3; ++k)
            frame(20);
        for (int k = 0; k < 3; ++k) {
            scatterOffScreen(n);
            const State before = save(n);
            field->vectorPath = GetParam();
            ASSERT_TRUE(modes::runFlatMode(*field, 0, n));
            const State byPath = save(n);

            restore(before);
            field->vectorPath = VectorPath::sse2;
            const modes::ModeFrame constants(*field);
            for (int i = 0; i < n; ++i) {
                field->UpdateLinear(i);
                modes::colourStep(*field, constants, colourStepOf(PlayMode::linear), i, i + 1);
            }
            expectSame(byPath, n);
            if (HasFailure()) return;
            field->tick += 0.0137f; // a new angle for the next frame's sines
        }
    }
}

// The electric frame (the nearest-finger block for two to five fingers, the one-finger block for one) on the
// path under test against UpdateLightning particle by particle on the baseline, with particles re-entering
// (their heads move after the block was computed) and bolts written as extra lines; the blocks start at a
// particle other than 0.
TEST_P(VectorPathRun, ElectricFrameMatchesTheRuleParticleByParticle) {
    constexpr int n = 300, first = 3;
    for (const int fingers : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(testing::Message() << fingers << " fingers");
        startField(n);
        field->vectorPath = VectorPath::sse2;
        field->setPlayMode(code(PlayMode::electric));
        touchRing(fingers);
        for (int k = 0; k < 5; ++k)
            frame(20);
        for (int k = 0; k < 3; ++k) {
            scatterOffScreen(n);
            field->extraLineCount = 0;
            const State before = save(n);
            field->vectorPath = GetParam();
            ASSERT_TRUE(modes::runFlatMode(*field, first, n));
            const State byPath = save(n);

            restore(before);
            field->vectorPath = VectorPath::sse2;
            for (int i = first; i < n; ++i)
                field->UpdateLightning(i);
            expectSame(byPath, n);
            if (HasFailure()) return;
        }
    }
}

// The nearest-finger block on the path under test against nearestFinger() and the unit vector of the scalar
// rule for each head: heads over and beyond the screen, on fingers, on a tie, off the plane; whole and
// partial blocks.
TEST_P(VectorPathRun, NearestBlockMatchesTheScalarNearestFinger) {
    startField(modes::NearestBlock::size);
    field->setPlayMode(code(PlayMode::electric));
    touchDown({{100, 100}, {500, 100}, {300, 400}, {900, 600}, {1200, 100}});
    frame(20);
    EngineRandom r;
    r.seed(5);
    for (int h = 0; h < modes::NearestBlock::size; ++h)
        positions[2 * h] = {float(r() % 300000 - 50000) * 0.00731f, float(r() % 200000 - 50000) * 0.00913f,
                            h % 7 == 0 ? 3.3f : 0.0f, h % 11 == 0 ? -1.7f : 0.0f};
    positions[2 * 3] = {300, 100, 0, 0};    // tie between fingers 0 and 1
    positions[2 * 4] = {500, 100, 0, 0};    // on finger 1
    positions[2 * 9] = {1200, 100, 0, 0};   // on finger 4
    positions[2 * 10] = {4000, 4000, 0, 0}; // beyond the search's bound
    modes::ModeFrame frame(*field);
    frame.vectors = GetParam();
    const auto check = [&]<int Count>() {
        for (const int n : {modes::NearestBlock::size, 37, 1}) {
            SCOPED_TRACE(testing::Message() << Count << " fingers, " << n << " particles");
            modes::NearestBlock block;
            block.compute<Count>(*field, frame, 0, n);
            for (int i = 0; i < n; ++i) {
                const modes::ModeParticle q(*field, frame, i, false);
                const modes::Nearest want = q.nearestFinger<Count>();
                const float2 toward = engine_math::normalizeSmall(frame.t[want.j] - q.at());
                const modes::Nearest got = block.nearestOf(i);
                const float2 gotToward = block.towardOf(i);
                ASSERT_EQ(got.j, want.j) << i;
                ASSERT_TRUE(sameBits(&got.dist, &want.dist, 1, "distance")) << i;
                ASSERT_TRUE(sameBits(&gotToward, &toward, 1, "direction")) << i;
                ASSERT_EQ(block.offScreenOf(i), q.offScreen()) << i;
            }
        }
    };
    check.operator()<1>();
    check.operator()<2>();
    check.operator()<3>();
    check.operator()<4>();
    check.operator()<5>();
}

INSTANTIATE_TEST_SUITE_P(EveryPath, VectorPathRun, ::testing::ValuesIn(modes::vectorPaths),
                         [](const testing::TestParamInfo<VectorPath>& info) {
                             return std::string(modes::nameOf(info.param));
                         });

} // namespace
