// Touch callbacks of the particle field: leaving the text state, the long-press burst and auto play.
#include "EngineFixture.h"

#include <cstring>
#include <set>

// The fixture's text state is 1; the first touch must move the field to state 3, replace the
// colours the text pipeline drew with the colour scheme's, and give heads, but not tails, their
// depths.
TEST_F(FieldTest, FirstTouchLeavesTextStateWithSchemeColoursAndDepths) {
    field->setModeState(1);
    field->ResetVertex(width, height);
    field->setPlayMode(11);
    field->setColorMode(0);
    std::fill(colors.begin(), colors.end(), float4{0.5f, 0.5f, 0.5f, 1}); // what the text pipeline drew
    touchDown({{100, 100}});
    EXPECT_EQ(field->modeState, 3);
    EXPECT_TRUE(sameFloat4(colors[0], {0.16f, 0, 0.87f, 0.4f}));
    // Head j gets depth -0.01 j, so head 39999 sits at -399.99; the sampled indices cover both
    // ends and the middle.
    for (int j : {0, 1, 12345, 39999})
        EXPECT_FLOAT_EQ(head(j).z, -0.01f * j);
    EXPECT_EQ(tail(5).z, 0) << "tails keep their depth";

    // A second touch outside the text state changes no colour.
    colors[0] = {9, 9, 9, 9};
    // Lifting first makes the next press a new first touch; since the state is already 3, it must
    // leave colours alone.
    touchUp();
    touchDown({{100, 100}});
    EXPECT_TRUE(sameFloat4(colors[0], {9, 9, 9, 9}));
}

namespace {
// Frames until the timer has reported `count` more seconds.
void runSeconds(TestField& field, std::uint64_t& nowMs, int count) {
    // The target is taken before the loop, so `count` is relative to the timer's current seconds;
    // at 16 ms per frame three seconds take about 188 frames.
    const auto target = field.frameTimer->seconds + count;
    while (field.frameTimer->seconds < target) {
        nowMs += 16;
        field.UpdateVertex();
    }
}
} // namespace

TEST_F(FieldTest, LongPressBurstNeedsThreeSecondsOfOneFinger) {
    startField(3000);
    struct Case {
        int seconds;
        bool burst;
    };
    // Two seconds of holding stays below the threshold; three and five both release the burst on
    // lifting.
    for (Case c : {Case{2, false}, Case{3, true}, Case{5, true}}) {
        touchDown({{300, 300}});
        runSeconds(*field, nowMs, c.seconds);
        EXPECT_EQ(field->holdSeconds[0], c.seconds);
        // The snapshot is taken while the finger is still down, because the burst is applied by
        // touchUp.
        std::vector<float3> before(field->power, field->power + 3000);
        touchUp();
        // Lifting clears every one of the ten hold counters, the finger count and the second pinch
        // start.
        EXPECT_EQ(field->holdSeconds, (std::array<int, 10>{}));
        EXPECT_EQ(field->fingerCount, 0);
        EXPECT_EQ(field->pinchStart[1], (float2{}));
        const float D = field->diagonal;
        int changed = 0;
        for (int i = 0; i < 3000; ++i) {
            float3 p = field->power[i];
            if (!(p == before[i])) ++changed;
            if (c.burst) {
                float speed = length(p);
                // Integer speeds from 0.004 D up to 0.044 D, in a random 3D direction.
                ASSERT_NEAR(speed, std::round(speed), 1e-3f * speed + 1e-4f) << i;
                ASSERT_GE(speed, std::floor(0.004f * D) - 1e-3f);
                ASSERT_LE(speed, 0.044f * D);
            }
        }
        // With a burst, more than 2900 of the 3000 velocities must change; without one, every
        // velocity must stay exactly as it was.
        if (c.burst)
            EXPECT_GT(changed, 2900) << c.seconds;
        else
            EXPECT_EQ(changed, 0) << c.seconds;
        // Index 3000 is the first slot past the particle count.
        EXPECT_EQ(field->power[3000], (float3{})) << "only live particles burst";
    }
}

TEST_F(FieldTest, BurstIsReproducibleWithAFixedSeed) {
    startField(500);
    auto burst = [this] {
        touchDown({{300, 300}});
        // Setting the hold counter directly skips the three seconds of frames.
        field->holdSeconds[0] = 3;
        touchUp();
        return std::vector<float3>(field->power, field->power + 500);
    };
    auto a = burst();
    auto b = burst();
    // Two bursts on the same field must produce identical bytes, so the burst's random draws
    // repeat from a fixed seed.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float3)));
}

TEST_F(FieldTest, CancelledGestureReleasesNoBurst) {
    startField(500);
    touchDown({{300, 300}});
    runSeconds(*field, nowMs, 3);
    std::vector<float3> before(field->power, field->power + 500);
    // The touch source is emptied before the callback, as it is on a real cancel.
    field->touch->count = 0;
    field->touch->ended = true;
    field->touch->delegate->TouchCancelled(0);
    EXPECT_EQ(0, std::memcmp(before.data(), field->power, before.size() * sizeof(float3)));
    // A cancel releases nothing and leaves the hold count at 3 until the next timer tick.
    EXPECT_EQ(field->holdSeconds[0], 3) << "cleared only by the next tick";
}

TEST_F(FieldTest, AutoPlayPicksOneToFiveFingersPerPeriod) {
    startField(200);
    field->setAutoPlay(true);
    std::set<int> counts;
    for (int period = 0; period < 60; ++period) {
        // Elapsed time set to the period length, 4000 ms plus the current random extra, makes the
        // next frame start a new period.
        field->autoPlayElapsedMs = 4000 + field->autoPlayExtraMs;
        frame();
        EXPECT_EQ(field->autoPlayElapsedMs, 0);
        EXPECT_GE(field->fingerCount, 1);
        EXPECT_LE(field->fingerCount, 5);
        EXPECT_GE(field->autoPlayExtraMs, 0);
        EXPECT_LT(field->autoPlayExtraMs, 5000);
        counts.insert(field->fingerCount);
        // During auto play the field reads the virtual fingers' buffer.
        EXPECT_EQ(field->touchPoints, field->autoFingers.data());
    }
    EXPECT_EQ(counts, (std::set<int>{1, 2, 3, 4, 5}));

    // Within the period the count stays.
    field->autoPlayElapsedMs = 0;
    int count = field->fingerCount;
    for (int k = 0; k < 10; ++k)
        frame();
    EXPECT_EQ(field->fingerCount, count);
}

TEST_F(FieldTest, AutoPlayFingerLeavingTheMarginJumpsOntoTheScreen) {
    startField(200);
    field->setAutoPlay(true);
    field->autoPlayElapsedMs = 5000;
    const float margin = field->edgeMargin;
    struct Case {
        float2 from;
        bool jumps;
    };
    const Case cases[] = {
        {{-margin - 50, 300}, true}, {{width + margin + 50, 300}, true},
        {{400, -margin - 50}, true}, {{400, height + margin + 50}, true},
        {{400, 300}, false},
    };
    for (const Case& c : cases) {
        field->autoFingerPos[0] = c.from;
        field->autoFingerVelocity[0] = {};
        frame();
        float2 p = field->autoFingers[0];
        // The previous position records where the finger was before this frame moved it.
        EXPECT_EQ(field->autoFingersPrev[0], c.from);
        if (c.jumps) {
            EXPECT_TRUE(p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) << p.x << "," << p.y;
            // A finger that jumps lands on a whole-pixel x position inside the screen.
            EXPECT_EQ(p.x, std::floor(p.x));
        } else {
            // A finger with zero velocity that stays inside the margin moves less than 0.002
            // diagonals in one frame.
            EXPECT_LT(length(p - c.from), 2 * field->diagonal * 0.001f);
        }
    }
}

TEST_F(FieldTest, RealFingersTakeOverFromAutoPlay) {
    startField(200);
    field->setAutoPlay(true);
    field->autoPlayElapsedMs = 5000;
    frame();
    touchDown({{10, 10}, {20, 20}, {30, 30}});
    frame();
    EXPECT_EQ(field->fingerCount, 3);
    // Real touches replace the virtual fingers, and the count follows the three real fingers.
    EXPECT_EQ(field->touchPoints, field->touch->current.data());
    touchUp();
    frame();
    EXPECT_EQ(field->fingerCount, 0) << "virtual fingers resume with none until their period ends";
    EXPECT_EQ(field->touchPoints, field->autoFingers.data());
}
