// Relax presets (group stepping, refusals), the relax layout and its value noise, the relax step and
// fingers, and the breathing exercise (programme timeline, the breathing ring).
#include "EngineFixture.h"
#include "RelaxNoise.h"
#include "modes/BreathProgram.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

const std::array<std::vector<int>, 5> groups = {{{101, 501, 302, 106},
                                                 {400, 500, 306, 406},
                                                 {5, 105, 205, 305},
                                                 {7, 107, 207, 307},
                                                 {6, 11, 0, 1, 2, 3, 4}}};

int positionIn(const std::vector<int>& list, int code) {
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k] == code) return static_cast<int>(k);
    return -1;
}

} // namespace

class RelaxTest : public FieldTest {
  protected:
    void startRelax() {
        startField();
        field->relaxMode = true;
    }
};

TEST_F(RelaxTest, GroupStepsThroughItsPresetsInListOrderAndWraps) {
    startRelax();
    const std::vector<int>& list = groups[0];
    field->touch->count = 2;
    field->touch->ended = false;
    field->setParticleNumber(100);
    std::vector<int> seen;
    for (int call = 0; call < 5; ++call) {
        const std::string name = field->setPlayMode(0);
        const int code = field->relaxCode;
        seen.push_back(code);
        EXPECT_EQ(name, field->modeNames.at(code));
        EXPECT_EQ(field->playMode, code % 100);
        EXPECT_EQ(field->relaxFingers, code / 100);
        EXPECT_EQ(field->current_idx, positionIn(list, code));
    }
    EXPECT_EQ(field->touch->count, 0);
    EXPECT_TRUE(field->touch->ended);
    EXPECT_EQ(field->particleNumber, StarVertex::particleCapacity);
    for (int call = 1; call < 5; ++call)
        EXPECT_EQ(positionIn(list, seen[call]), (positionIn(list, seen[call - 1]) + 1) % 4)
            << "call " << call;
    EXPECT_EQ(seen[4], seen[0]) << "the fifth call wraps to the first preset visited";
}

TEST_F(RelaxTest, SwitchingGroupsAdvancesTheStalePosition) {
    startRelax();
    struct Step {
        int group;
        int expectedIdx; // after the call
    };
    // Start at a known place: group 4's second preset (11), then across groups of other lengths.
    field->relaxCode = 6;
    field->setPlayMode(4);
    ASSERT_EQ(field->relaxCode, 11);
    for (Step s : {Step{4, 2}, Step{4, 3}, Step{2, 0}, Step{2, 1}, Step{3, 2}, Step{4, 3}, Step{4, 4},
                   Step{4, 5}, Step{0, 0}, Step{1, 1}}) {
        const int before = field->current_idx;
        field->setPlayMode(s.group);
        EXPECT_EQ(field->current_idx, s.expectedIdx) << "group " << s.group << " after index " << before;
        EXPECT_EQ(field->relaxCode, groups[s.group][s.expectedIdx]);
        EXPECT_EQ(field->relaxGroup, s.group);
        const int v = field->relaxCode / 100;
        if (s.group == 2) {
            EXPECT_EQ(field->fluidVariant, v);
        }
        EXPECT_EQ(field->relaxFingers, s.group <= 1 ? v : 0);
        if (s.group == 3) {
            EXPECT_EQ(field->drawingStyle, v);
        }
    }
    // Group 4 left at index 5 ("Electric"): group 0 has four presets, so the position wraps to its start
    // (checked above as {0, 0}); the 3D preset spreads the lines in depth.
    field->relaxCode = 6;
    field->setPlayMode(4);
    EXPECT_EQ(field->playMode, 11);
    for (int k : {0, 1, 3000, 39999})
        EXPECT_FLOAT_EQ(positions[k].z, -0.1f * k);
    EXPECT_EQ(field->colorMode, 0);
}

TEST_F(RelaxTest, UnknownGroupsAndStalePresetsKeepTheState) {
    startRelax();
    field->setPlayMode(2);
    const int code = field->relaxCode, idx = field->current_idx, mode = field->playMode;
    field->touch->count = 1;
    for (int bad : {5, 8, 11, -1, 1000}) {
        EXPECT_EQ(field->setPlayMode(bad), "");
        EXPECT_EQ(field->relaxCode, code);
        EXPECT_EQ(field->current_idx, idx);
        EXPECT_EQ(field->playMode, mode);
        EXPECT_EQ(field->touch->count, 1) << "a refused code changes nothing";
    }
    // A preset that is in no list, with no position yet: the group starts at its first preset.
    field->relaxCode = 999;
    field->current_idx = -1;
    EXPECT_EQ(field->setPlayMode(1), "Flow");
    EXPECT_EQ(field->current_idx, 0);
}

TEST_F(RelaxTest, CodesNineAndTenSelectTheirModes) {
    startRelax();
    field->setPlayMode(9);
    EXPECT_EQ(field->playMode, 9);
    field->breathElapsedMs = 1234;
    EXPECT_EQ(field->setPlayMode(10), "");
    EXPECT_EQ(field->playMode, 10);
    EXPECT_EQ(field->breathElapsedMs, 0);
    for (int i : {0, 1, 2 * 39999 + 1})
        EXPECT_TRUE(sameFloat4(positions[i], {width / 2, height / 2, 0, 0}));
}

TEST(RelaxNoise, MatchesTheFormulaWorkedByHand) {
    // Reference values from an independent evaluation of the hash, the smoothing and the octave sum.
    EXPECT_DOUBLE_EQ(relax_noise::lattice(0, 0), 1 - 1376312589.0 / 1073741824.0);
    EXPECT_NEAR(relax_noise::lattice(1, 0), 0.20434398483484983, 1e-15);
    EXPECT_NEAR(relax_noise::lattice(-3, 7), 0.8701792722567916, 1e-15);
    EXPECT_NEAR(relax_noise::smoothed(5, 9), 0.11759892757982016, 1e-14);
    EXPECT_NEAR(relax_noise::octave(2.25, 3.75), -0.3226593240942748, 1e-14);
    EXPECT_NEAR(relax_noise::at(0, 0), -0.2568811753068592, 1e-12);
    EXPECT_NEAR(relax_noise::at(0.3, 0.7), 0.06429680031583727, 1e-12);
    EXPECT_NEAR(relax_noise::at(100 / 1280.0, 100 / 720.0), 0.03309365376578354, 1e-12);
}

TEST_F(RelaxTest, SizeResetInRelaxModeLaysOutTheNoisySpiral) {
    field->relaxMode = true;
    field->ResetVertex(width, height);
    const float D = std::sqrt(width * width + height * height);
    for (int i : {0, 1, 777, 20000, 39999}) {
        const float r = std::cos(0.005f * i) * D * 0.001f + width / 2 * 0.4f;
        EXPECT_NEAR(head(i).x, width / 2 + std::cos(0.001f * i) * r, 0.01f) << i;
        EXPECT_NEAR(head(i).y, height / 2 + std::sin(0.001f * i) * r, 0.01f) << i;
        EXPECT_EQ(head(i).z, -1);
        EXPECT_EQ(tail(i).z, 0);
        EXPECT_EQ(tail(i).x, head(i).x);
        const double n = relax_noise::at((i % 1280) / 1280.0, (i % 720) / 720.0);
        EXPECT_NEAR(field->speedFactor[i], std::fabs(n * 3.14) * 0.1, 1e-5) << i;
        // Velocity points away from the centre, proportional to the speed factor.
        const float3 p = field->power[i];
        const float outward = (p.x * (head(i).x - width / 2) + p.y * (head(i).y - height / 2)) / r;
        EXPECT_NEAR(outward, D * 0.1f * field->speedFactor[i], 1e-2f * D * 0.1f);
    }
    EXPECT_FLOAT_EQ(field->particleSize, D * 0.002f);
    EXPECT_FLOAT_EQ(field->particleLength, 0.75f);
}

TEST_F(RelaxTest, RelaxStateRunsTheRelaxStep) {
    field->relaxMode = true;
    field->ResetVertex(width, height);
    field->setModeState(2);
    frame();
    const float4 before = head(123);
    frame();
    EXPECT_FALSE(sameFloat4(head(123), before));
    EXPECT_TRUE(sameFloat4(tail(123), before)) << "the tail is the previous head";
    EXPECT_TRUE(sameFloat4(colors[2 * 123 + 1], colors[2 * 123]));
    // A touch in the relax state changes nothing.
    touchDown({{100, 100}});
    EXPECT_EQ(field->modeState, 2);
}

TEST_F(RelaxTest, RelaxFingersFollowTheRealFingerAndRestWithoutIt) {
    startRelax();
    field->relaxCode = 101; // next in group 0: "TripleA", five fingers
    ASSERT_EQ(field->setPlayMode(0), "TripleA");
    ASSERT_EQ(field->relaxFingers, 5);
    touchDown({{400, 300}});
    for (int f = 0; f < 20; ++f) {
        touchMove({{400.0f + 5 * f, 300}});
        frame();
        EXPECT_EQ(field->fingerCount, 5);
        float2 c{};
        for (int k = 0; k < 5; ++k)
            c = c + field->touchPoints[k];
        EXPECT_NEAR(c.x / 5, 400.0f + 5 * f, 1e-2f);
        EXPECT_NEAR(c.y / 5, 300.0f, 1e-2f);
    }
    const std::array<float2, 10> resting = field->relaxFingerPos;
    field->touch->count = 0;
    frame();
    frame();
    EXPECT_EQ(field->fingerCount, 5) << "the count keeps its last value";
    EXPECT_EQ(field->relaxFingerPos, resting);
}

TEST(BreathTimeline, ProgrammeZeroAsATableOfTimesAndCodes) {
    const BreathProgram& p = *findBreathProgram(0);
    struct Row {
        double t;
        int code;
    };
    std::vector<Row> rows = {{0, 0}, {1.9, 0}, {2.0, 0}, {2.01, 8}, {3.0, 8}, {3.5, 7}, {4.5, 6}, {5.0, 6}};
    for (int b = 0; b < 12; ++b) {
        const double start = 5 + 5.0 * b;
        rows.push_back({start + 0.01, 9});
        rows.push_back({start + 2.49, 9});
        rows.push_back({start + 2.51, 10});
        rows.push_back({start + 4.99, 10});
    }
    for (Row r : {Row{65.01, 11}, Row{66.49, 11}, Row{66.51, 28}, Row{1000, 28}})
        rows.push_back(r);
    for (Row r : rows)
        EXPECT_EQ(breathPhaseAt(p, r.t).code, r.code) << "t = " << r.t;

    const BreathPhase mid = breathPhaseAt(p, 5 + 5 * 3 + 1);
    EXPECT_EQ(mid.breath, 4);
    EXPECT_EQ(mid.breaths, 12);
    EXPECT_NEAR(mid.secondsLeft, 1.5f, 1e-5f);
    EXPECT_NEAR(breathPhaseAt(p, 3.25).secondsLeft, 0.75f, 1e-5f);
}

TEST(BreathTimeline, LongProgrammesCountCyclesAndSegments) {
    const BreathProgram& p = *findBreathProgram(6); // intro 9, breaths 1.7 + 1.7, D 13, E 60/90/120, F 13
    const double introEnd = 9, breathsEnd = introEnd + 32 * 3.4, dEnd = breathsEnd + 13, eEnd = dEnd + 60;
    struct Row {
        double t;
        int code;
        int cycle;
    };
    for (Row r :
         {Row{1, 0, 1}, Row{3, 1, 1}, Row{6.5, 8, 1}, Row{breathsEnd + 1, 11, 1}, Row{breathsEnd + 5, 12, 1},
          Row{dEnd - 2.5, 15, 1}, Row{dEnd - 0.5, 13, 1}, Row{dEnd + 1, 16, 1}, Row{eEnd - 1.5, 19, 1},
          Row{eEnd + 1, 21, 1}, Row{eEnd + 13 + 5, 26, 1}, Row{eEnd + 23 + 3, 2, 2}})
        EXPECT_EQ(breathPhaseAt(p, r.t).code, r.code) << "t = " << r.t;
    EXPECT_EQ(breathPhaseAt(p, eEnd + 23 + 3).cycle, 2);
    EXPECT_EQ(findBreathProgram(8), nullptr);
    EXPECT_EQ(findBreathProgram(-1), nullptr);
}

class BreathTest : public FieldTest {
  protected:
    // Mean distance of the live particles from the screen centre.
    float meanRadius() const {
        double sum = 0;
        for (int i = 0; i < field->particleNumber; ++i)
            sum += std::hypot(head(i).x - width / 2, head(i).y - height / 2);
        return static_cast<float>(sum / field->particleNumber);
    }
    void runUntil(double seconds) {
        while (field->breathElapsedMs < seconds * 1000)
            frame();
    }
};

TEST_F(BreathTest, RingIsSmallAfterBreathingInAndWideAfterBreathingOut) {
    startField();
    field->relaxMode = true;
    ASSERT_TRUE(field->setBreathProgram(0));
    field->setModeState(3);
    field->setPlayMode(10);
    EXPECT_EQ(meanRadius(), 0) << "the exercise starts with every line at the centre";
    runUntil(4.9);
    EXPECT_EQ(field->breathSeq, 6);
    runUntil(7.45); // end of the first in-breath
    EXPECT_EQ(field->breathSeq, 9);
    const float afterIn = meanRadius();
    runUntil(9.95); // end of the first out-breath
    EXPECT_EQ(field->breathSeq, 10);
    const float afterOut = meanRadius();
    const float minSide = height;
    EXPECT_LT(afterIn, 0.15f * minSide);
    EXPECT_GT(afterOut, 0.45f * minSide);
    EXPECT_LT(afterOut, 0.85f * minSide);
    EXPECT_EQ(colors[1].x, field->baseColor.x) << "the tail colour takes the base colour";
}

TEST_F(BreathTest, ProgrammesWithNoEntryAreRefused) {
    startField();
    ASSERT_TRUE(field->setBreathProgram(3));
    EXPECT_FALSE(field->setBreathProgram(8));
    EXPECT_FALSE(field->setBreathProgram(-2));
    EXPECT_EQ(field->breathProgram, 3);
    // Set from outside: the phase stays where it was.
    field->setModeState(3);
    field->playMode = 10;
    frame();
    field->breathSeq = 17;
    field->breathProgram = 42;
    frame();
    frame();
    EXPECT_EQ(field->breathSeq, 17);
}
