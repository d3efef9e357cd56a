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

// The other programmes as tables of times and codes, worked out from their segment lengths: the four short
// ones differ from programme 0 only in the number of breaths; 5 has three cycles with segments D, E, F and a
// pause; 7 has five cycles, an intro long enough to show its cycle number, and a closing.
TEST(BreathTimeline, ProgrammesOneToFiveAndSevenAsTablesOfTimesAndCodes) {
    struct Row {
        double t;
        int code;
    };
    const auto shortProgramme = [](int breaths) {
        const double end = 5 + 5.0 * breaths; // intro 5 s, breaths of 2.5 s in and 2.5 s out
        return std::vector<Row>{{1.5, 0},        {2.5, 8},        {3.5, 7},        {4.5, 6},
                                {5.5, 9},        {7.6, 10},       {end - 2.6, 9},  {end - 0.1, 10},
                                {end + 0.1, 11}, {end + 1.4, 11}, {end + 1.6, 28}, {5000, 28}};
    };
    struct Programme {
        int key;
        std::vector<Row> rows;
    };
    const std::vector<Programme> programmes = {
        {1, shortProgramme(24)},
        {2, shortProgramme(36)},
        {3, shortProgramme(48)},
        {4, shortProgramme(60)},
        // Cycle 1: intro 0-5, 32 breaths of 2 + 2 s to 133, D to 146, E (60 s) to 206, F to 219, pause to
        // 229. Cycle 2 (44 breaths, E 90 s) from 229, cycle 3 (44 breaths, E 120 s) from 536, finished at
        // 873.
        {5, {{1, 0},      {2.5, 8},    {3.5, 7},    {4.5, 6},    {5.5, 9},    {7.5, 10},   {130.5, 9},
             {132.5, 10}, {133.5, 11}, {135, 12},   {142.9, 12}, {143.5, 15}, {144.5, 14}, {145.5, 13},
             {147, 16},   {150, 17},   {203.5, 20}, {204.5, 19}, {205.5, 18}, {207, 21},   {210, 22},
             {216.5, 25}, {217.5, 24}, {218.5, 23}, {220, 26},   {228.9, 26}, {230, 0},    {231.5, 8},
             {234.5, 9},  {409.5, 10}, {411, 11},   {424, 16},   {500, 17},   {514, 21},   {530, 26},
             {537, 0},    {716.5, 10}, {731, 16},   {849.5, 18}, {862.5, 23}, {872, 26},   {873.5, 28},
             {5000, 28}}},
        // Cycles of 9 + 32 x 3.4 + 13 + E + 13 + 10 s with E = 60, 90, 90, 90, 120: they start at 0, 213.8,
        // 457.6, 701.4 and 945.2; the closing runs from 1219 to 1224.
        {7, {{1, 0},      {2.5, 1},   {5.9, 1},    {6.5, 8},     {7.5, 7},    {8.5, 6},    {9.5, 9},
             {11, 10},    {115, 9},   {117, 10},   {118, 11},    {125, 12},   {128, 15},   {129.5, 14},
             {130.5, 13}, {131, 16},  {150, 17},   {188, 20},    {189.5, 19}, {190.5, 18}, {191, 21},
             {200, 22},   {201, 25},  {202.5, 24}, {203.5, 23},  {210, 26},   {214.5, 0},  {217, 2},
             {220, 8},    {221.5, 7}, {222.5, 6},  {223, 9},     {461, 3},    {705, 4},    {949, 5},
             {1100, 17},  {1215, 26}, {1220, 27},  {1223.9, 27}, {1224.5, 28}}},
    };
    for (const Programme& p : programmes) {
        const BreathProgram* programme = findBreathProgram(p.key);
        ASSERT_NE(programme, nullptr) << p.key;
        for (Row r : p.rows)
            EXPECT_EQ(breathPhaseAt(*programme, r.t).code, r.code)
                << "programme " << p.key << ", t = " << r.t;
    }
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

TEST_F(BreathTest, TheFrameTakesItsPhaseFromTheChosenProgramme) {
    // 3.5 s in: programme 0 (intro 5 s) counts down its last seconds, programme 7 (intro 9 s) shows its
    // cycle number.
    struct Case {
        int programme, code;
    };
    for (Case c : {Case{0, 7}, Case{7, 1}}) {
        startField(100);
        field->relaxMode = true;
        ASSERT_TRUE(field->setBreathProgram(c.programme));
        field->setModeState(3);
        field->setPlayMode(10);
        runUntil(3.5);
        EXPECT_EQ(field->breathSeq, c.code) << "programme " << c.programme;
    }
}

// The name table holds the nine play modes a user picks and the fourteen presets, by code, and nothing else.
TEST_F(RelaxTest, TheNameTableHoldsTheTwentyThreeNamesByCode) {
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "Wave"},      {1, "Particle"},   {2, "Gravity"},       {3, "Electric"},  {4, "Linear"},
        {5, "Fluid"},     {6, "NebuloHD"},   {7, "Neon"},          {11, "Nebulo3D"}, {101, "Boom"},
        {501, "TripleA"}, {302, "Sorcerer"}, {106, "Atom"},        {400, "Flow"},    {500, "Schooling"},
        {306, "R"},       {406, "Chakra"},   {105, "Hooke's Law"}, {205, "Oily"},    {305, "Wavy"},
        {107, "Crayon"},  {207, "Paint"},    {307, "R.T.C"}};
    EXPECT_EQ(field->modeNames.size(), expected.size());
    for (const auto& [code, name] : expected) {
        ASSERT_TRUE(field->modeNames.contains(code)) << code;
        EXPECT_EQ(field->modeNames.at(code), name) << code;
    }
}
