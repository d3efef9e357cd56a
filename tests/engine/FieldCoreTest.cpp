// Size reset, per-frame dispatch, frame timer and setters of the particle field.
#include "EngineFixture.h"

#include <algorithm>
#include <cstring>

namespace {

// Bitwise and sized by a, so a must not be longer than b.
bool sameBuffers(const std::vector<float4>& a, const std::vector<float4>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(float4)) == 0;
}

} // namespace

TEST_F(FieldTest, FirstResetTakesFullPathAndRepeatOnlyChangesModeState) {
    EXPECT_EQ(field->prepCalls, 0);
    // At 800 x 600 the diagonal is 1000 and the screen perimeter 2 * (800 + 600) = 2800.
    field->ResetVertex(800, 600);
    EXPECT_EQ(field->prepCalls, 1);
    EXPECT_TRUE(field->resetDone);
    EXPECT_FLOAT_EQ(field->diagonal, 1000);
    EXPECT_FLOAT_EQ(field->edgeMargin, 50);
    EXPECT_FLOAT_EQ(field->screenPerimeter, 2800);
    EXPECT_EQ(field->lastShapeIndex, field->shapeIndex) << "the reset lays out a figure";
    EXPECT_TRUE(std::all_of(field->speedFactor.begin(), field->speedFactor.end(),
                            [](float s) { return s >= 0.0999f && s <= 1.0001f; }));

    // A repeat reset at the same size leaves prepCalls at 1. It keeps state 1 and turns every
    // other state into 3, without touching the buffers or the speed factors.
    for (int state : {0, 3, 1}) {
        field->modeState = state;
        auto before = positions;
        auto colorsBefore = colors;
        auto speed = field->speedFactor;
        field->ResetVertex(800, 600);
        EXPECT_EQ(field->prepCalls, 1);
        EXPECT_EQ(field->modeState, state == 1 ? 1 : 3);
        EXPECT_TRUE(sameBuffers(before, positions));
        EXPECT_TRUE(sameBuffers(colorsBefore, colors));
        EXPECT_EQ(speed, field->speedFactor);
    }
}

TEST_F(FieldTest, NothingIsWrittenBeforeTheBuffersArrive) {
    TestField bare;
    // A span of 100 is rejected, so the field never holds buffers and every later call writes
    // nothing.
    EXPECT_FALSE(bare.setParticleBuffers(std::span<float4>(positions).first(100), colors));
    bare.ResetVertex(640, 480);
    bare.setPlayMode(11);
    bare.setColorMode(1);
    bare.setModeState(3);
    bare.touch->count = 1;
    bare.UpdateVertex();
    bare.TouchBegan();
    EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [](float4 v) { return sameFloat4(v, {}); }));
    EXPECT_TRUE(std::all_of(colors.begin(), colors.end(), [](float4 v) { return sameFloat4(v, {}); }));
}

TEST_F(FieldTest, TextStateMovesNothingWhateverTheModeAndFingers) {
    startField();
    field->setModeState(1);
    // The text state freezes positions, colours and velocities for every mode and finger count,
    // including 12.
    for (int mode : {11, 0, 4, 6, 8}) {
        for (int fingers : {0, 1, 2, 3, 5, 7, 10, 12}) {
            field->playMode = mode;
            field->touch->count = fingers;
            auto pos = positions;
            auto col = colors;
            std::vector<float3> power(field->power, field->power + StarVertex::particleCapacity);
            frame();
            frame();
            EXPECT_TRUE(sameBuffers(pos, positions)) << "mode " << mode << " fingers " << fingers;
            EXPECT_TRUE(sameBuffers(col, colors)) << "mode " << mode << " fingers " << fingers;
            EXPECT_EQ(0, std::memcmp(power.data(), field->power, power.size() * sizeof(float3)));
        }
    }
}

TEST_F(FieldTest, IdleDriftStaysInThePlaneWhileNoFingerDriftIsThreeDimensional) {
    startField(2000);
    ASSERT_EQ(field->modeState, 0);
    for (int i = 0; i < 2000; ++i)
        positions[2 * i].z = -100; // a field that left the plane earlier
    auto before = positions;
    for (int k = 0; k < 10; ++k)
        frame();
    int movedXY = 0;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(head(i).z, -100) << i;
        if (head(i).x != before[2 * i].x || head(i).y != before[2 * i].y) ++movedXY;
    }
    EXPECT_GT(movedXY, 1900);

    // Switching to state 3 brings in depth movement for more than 1900 of the 2000 particles.
    field->setModeState(3);
    before = positions;
    frame();
    int movedZ = 0;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_TRUE(sameFloat4(tail(i), before[2 * i])) << "tail follows the previous head";
        if (head(i).z != before[2 * i].z) ++movedZ;
    }
    EXPECT_GT(movedZ, 1900);
    // Lines beyond the live count are left alone.
    EXPECT_TRUE(sameFloat4(head(2000), before[4000]));
}

TEST_F(FieldTest, ParticleCountIsClampedIntoTheArrays) {
    struct Case {
        int asked, expected;
    };
    // The requested count is clamped into 0..40000.
    for (Case c : {Case{50000, 40000}, Case{-5, 0}, Case{40000, 40000}, Case{0, 0}, Case{123, 123}}) {
        field->setParticleNumber(c.asked);
        EXPECT_EQ(field->particleNumber, c.expected) << c.asked;
    }
    // With zero particles, even a touched 3D frame leaves the zeroed buffers as they were.
    field->setParticleNumber(0);
    field->ResetVertex(width, height);
    field->setModeState(3);
    field->touch->count = 1;
    frame();
    frame();
    // No particle: nothing is written into the buffers.
    EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [](float4 p) { return sameFloat4(p, {}); }));
}

TEST_F(FieldTest, FrameTimerIgnoresLongFramesAndCountsDown) {
    startField(10);
    EXPECT_EQ(field->frameTimer->seconds, 1u) << "the first tick reports a second at once";
    EXPECT_EQ(field->deltaMs, 0) << "and its huge interval is ignored";
    // 20 - 16 = 4 after one frame, then 4 - 16 = -12, where it stops.
    field->countdowns[3] = 20;
    frame(16);
    EXPECT_EQ(field->deltaMs, 16);
    EXPECT_FLOAT_EQ(field->stepFactor, 1.0f);
    EXPECT_DOUBLE_EQ(field->countdowns[3], 4);
    frame(16);
    EXPECT_DOUBLE_EQ(field->countdowns[3], -12) << "may end slightly below zero, then stays";
    frame(16);
    EXPECT_DOUBLE_EQ(field->countdowns[3], -12);
    // A 1000 ms gap keeps the previous deltaMs of 16 but still counts a second.
    frame(1000);
    EXPECT_EQ(field->deltaMs, 16) << "a pause of a second or more is ignored";
    EXPECT_EQ(field->frameTimer->seconds, 2u);
}

TEST_F(FieldTest, HoldSecondsCountOnlyOneToFiveFingers) {
    startField(10);
    struct Step {
        int fingers;
        std::array<int, 10> expected;
    };
    // Slot fingers - 1 counts the seconds held with that count and the other slots clear. Three
    // fingers four times reach 4; seven or zero fingers clear every slot.
    const Step steps[] = {
        {3, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}, {3, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0}}, {3, {0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
        {1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {5, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}, {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Step& s : steps) {
        field->fingerCount = s.fingers;
        field->OnSecond(60);
        EXPECT_EQ(field->holdSeconds, s.expected) << s.fingers << " fingers";
    }
}

TEST_F(FieldTest, BaseColorWalksBackwardsThroughThePalette) {
    startField(10); // the first tick already took palette entry 0
    std::vector<int> seen;
    for (int k = 0; k < 22; ++k) {
        field->OnSecond(60);
        auto it = std::find_if(field->palette.begin(), field->palette.end(),
                               [&](float3 c) { return c == field->baseColor; });
        seen.push_back(static_cast<int>(it - field->palette.begin()));
    }
    std::vector<int> expected;
    for (int k = 0; k < 22; ++k)
        expected.push_back((19 - k + 40) % 20);
    EXPECT_EQ(seen, expected);

    // Past the end the cursor lands on entry 0; below zero on entry 19.
    field->paletteCursor = 57; // out of range either way: brought back before use
    field->OnSecond(60);
    EXPECT_TRUE(field->baseColor == field->palette[0]);
    field->paletteCursor = -9;
    field->OnSecond(60);
    EXPECT_TRUE(field->baseColor == field->palette[19]);
}

TEST_F(FieldTest, SetPlayModeRepeatsNothingAfterAReset) {
    startField(500);
    auto before = positions;
    int figure = field->shapeIndex;
    // An empty return and unchanged figure and buffers after a reset.
    EXPECT_EQ(field->setPlayMode(11), "");
    EXPECT_TRUE(sameBuffers(before, positions));
    EXPECT_EQ(field->shapeIndex, figure);
}

TEST_F(FieldTest, SetPlayModeInTextStateScattersOnlyTheLiveParticles) {
    field->setModeState(1);
    field->setParticleNumber(1000);
    field->ResetVertex(width, height);
    // A sentinel fill shows which slots the scatter writes.
    std::fill(positions.begin(), positions.end(), float4{-7, -7, -7, -7});
    field->setPlayMode(11);
    EXPECT_EQ(field->modeState, 1);
    for (int i = 0; i < 1000; ++i) {
        float4 h = head(i), t = tail(i);
        ASSERT_TRUE(h.x >= 0 && h.x < width && h.y >= 0 && h.y < height) << i;
        EXPECT_EQ(h.x, std::floor(h.x));
        // Each tail sits one pixel to the right of its integer head, at depth 0.
        EXPECT_TRUE(sameFloat4(t, {h.x + 1, h.y, 0, 0}));
        EXPECT_EQ(h.z, 0);
    }
    EXPECT_TRUE(sameFloat4(head(1000), {-7, -7, -7, -7}));
    EXPECT_TRUE(sameFloat4(positions.back(), {-7, -7, -7, -7}));
}

TEST_F(FieldTest, UnknownPlayModeWithFingersIsAProgrammingError) {
    startField(100);
    field->setModeState(3);
    field->playMode = 12;
    field->touch->count = 2;
    // The death message names the unknown mode.
    EXPECT_DEATH(frame(), "mode error : not selected any PLAY mode 12");
}

TEST_F(FieldTest, EveryPlayModeRunsWithAnyFingerCount) {
    startField(300);
    for (int mode = 0; mode <= 11; ++mode) {
        // Zero, one and eleven fingers are included with each of the twelve modes.
        for (int fingers : {0, 1, 2, 3, 5, 6, 10, 11}) {
            field->playMode = mode;
            field->setModeState(3);
            field->touch->count = fingers;
            frame();
            ASSERT_TRUE(finite4(head(0)) && finite4(head(299)))
                << "mode " << mode << ", " << fingers << " fingers";
            if (mode == 3) // the electric mode appends its bolts; every other mode draws the particles only
                EXPECT_LE(field->extraLineCount, StarVertex::extraLineCapacity);
            else
                EXPECT_EQ(field->extraLineCount, 0) << "mode " << mode;
        }
    }
}

TEST_F(FieldTest, AFixedSeedReproducesTheField) {
    auto run = [this](std::vector<float4>& pos) {
        TestField other;
        std::vector<float4> col(pos.size());
        other.setParticleBuffers(pos, col);
        other.setRandomSeed(99u);
        other.setClock([this] { return nowMs; });
        other.ResetVertex(width, height);
        other.setPlayMode(11);
        other.setColorMode(2);
        for (int k = 0; k < 5; ++k) {
            nowMs += 16;
            other.UpdateVertex();
        }
        return other.shapeIndex;
    };
    std::vector<float4> a(positions.size()), b(positions.size());
    // Both runs start their timing from the same marks.
    FrameTimer::resetProcessMarks();
    int first = run(a);
    // Moving the C library generator changes nothing, so the field's draws come from its own
    // seeded generator.
    std::srand(4242); // whatever ran in between
    FrameTimer::resetProcessMarks();
    int second = run(b);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(sameBuffers(a, b));
}

TEST_F(FieldTest, TextStateUsesTheFlatProjection) {
    startField(10);
    field->setModeState(1);
    frame();
    const Mat4& vp = field->viewProjection;
    // The flat projection maps (0, 0) to (-1, -1) and (width, height) to (1, 1).
    float4 lowerLeft = vp * float4{0, 0, 0, 1};
    float4 upperRight = vp * float4{width, height, 0, 1};
    EXPECT_NEAR(lowerLeft.x, -1, 1e-6);
    EXPECT_NEAR(lowerLeft.y, -1, 1e-6);
    EXPECT_NEAR(upperRight.x, 1, 1e-6);
    EXPECT_NEAR(upperRight.y, 1, 1e-6);
    // A depth of 2000 maps to clip z = -1.
    EXPECT_NEAR((vp * float4{0, 0, 2000, 1}).z, -1, 1e-6);
}
