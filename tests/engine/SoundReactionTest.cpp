// The field's answer to sound: nothing while nothing is heard, the flash limiter on a 10 Hz strobe of beats,
// and beats that reach every kind of play mode (the rules' speed, the 3D burst, auto play's steps).
#include "sound/SoundReaction.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Transitions of a log-intensity series by `step` against the last extreme: the most within one second.
int mostTransitionsPerSecond(const std::vector<float>& series, float step, float frameMs) {
    std::vector<int> at;
    float extreme = 0;
    int direction = -1;
    for (int k = 0; k < static_cast<int>(series.size()); ++k) {
        const float v = series[static_cast<std::size_t>(k)];
        if ((direction < 0 && v >= extreme + step) || (direction > 0 && v <= extreme - step)) {
            at.push_back(k), direction = -direction, extreme = v;
        } else if ((direction > 0 && v > extreme) || (direction < 0 && v < extreme)) {
            extreme = v;
        }
    }
    int most = 0;
    for (std::size_t a = 0; a < at.size(); ++a) {
        std::size_t b = a;
        while (b < at.size() && (at[b] - at[a]) * frameMs < 1000)
            ++b;
        most = std::max(most, static_cast<int>(b - a));
    }
    return most;
}

float intensity(const SoundResponse& r) {
    return std::log(r.brightness) + std::log(r.speed) + std::log(r.width);
}

TEST(SoundReaction, SilenceLeavesEveryMultiplierAtOne) {
    SoundReaction reaction;
    for (int k = 0; k < 300; ++k) {
        const SoundResponse r = reaction.advance({}, 16);
        ASSERT_EQ(r.speed, 1);
        ASSERT_EQ(r.brightness, 1);
        ASSERT_EQ(r.trail, 1);
        ASSERT_EQ(r.width, 1);
        ASSERT_EQ(r.burst, 1);
        ASSERT_FALSE(r.beatStep);
    }
}

TEST(SoundReaction, StrobeOfBeatsFlashesAtMostThreeTimesASecondWithTheLimit) {
    // Beats at 10 Hz with loud bass for 6 s at 60 frames a second.
    for (bool limit : {true, false}) {
        SoundReaction reaction;
        reaction.setFlashLimit(limit);
        std::vector<float> series;
        int steps = 0;
        for (int k = 0; k < 360; ++k) {
            SoundLevels heard{k % 6 == 0 ? 1 : 0, 1, 0.5f, 0.5f, 1};
            const SoundResponse r = reaction.advance(heard, 1000.0f / 60);
            series.push_back(intensity(r));
            steps += r.beatStep;
        }
        const int most = mostTransitionsPerSecond(series, FlashLimiter::threshold, 1000.0f / 60);
        if (limit) {
            EXPECT_LE(most, 6) << "more than three flashes in a second";
            EXPECT_GT(most, 0) << "the limit let nothing through";
        } else {
            EXPECT_GE(most, 18) << "the unlimited strobe flashes at its own rate";
        }
        EXPECT_GT(steps, 0);
    }
}

TEST(SoundReaction, SteadyTempoOfTwoBeatsASecondPassesTheLimitWhole) {
    SoundReaction reaction;
    int pulses = 0;
    for (int k = 0; k < 600; ++k) {
        const SoundResponse r = reaction.advance({k % 30 == 0 ? 1 : 0, 0.3f, 0.3f, 0.3f, 0.5f}, 1000.0f / 60);
        pulses += k % 30 == 0 && r.brightness > 1.4f && r.width > 1.6f;
    }
    EXPECT_EQ(pulses, 20); // each beat shows at full strength (one frame each above the mark)
}

class FieldSound : public FieldTest {};

// Mean path length of the particles' heads over `frames` frames (the sum of each frame's step).
double meanPath(std::vector<float4>& positions, StarVertex& field, int frames,
                const std::function<void(int)>& before) {
    std::vector<float4> last(positions.begin(), positions.begin() + 2 * field.particleNumber);
    double sum = 0;
    for (int k = 0; k < frames; ++k) {
        before(k);
        field.UpdateVertex();
        for (int i = 0; i < field.particleNumber; ++i) {
            const auto h = static_cast<std::size_t>(2 * i);
            sum += std::hypot(positions[h].x - last[h].x, positions[h].y - last[h].y);
            last[h] = positions[h];
        }
    }
    return sum / field.particleNumber;
}

TEST_F(FieldSound, BeatsAndBassMoveEveryKindOfModeFasterAndSilenceStopsNothing) {
    // A flat mode with fingers, the 3D field with fingers: the loud run moves further than the quiet one.
    for (int mode : {code(PlayMode::gravity), code(PlayMode::wave), code(PlayMode::nebulo3D)}) {
        double moved[2] = {0, 0};
        for (int loud = 0; loud < 2; ++loud) {
            FrameTimer::resetProcessMarks();
            field = std::make_unique<TestField>();
            SetUp();
            startField(4000);
            field->setPlayMode(mode);
            touchRing(mode == code(PlayMode::nebulo3D) ? 1 : 3);
            moved[loud] = meanPath(positions, *field, 40, [&](int k) {
                nowMs += 16;
                if (loud) field->setSound({k % 20 == 0 ? 1 : 0, 1, 0.5f, 0.5f, 1});
            });
            if (loud) {
                EXPECT_GT(field->stepFactor, 16 * 0.0625f * 1.5f) << "mode " << mode;
            }
        }
        EXPECT_GT(moved[1], moved[0] * 1.2) << "mode " << mode << ": " << moved[0] << " " << moved[1];
    }
}

TEST_F(FieldSound, ThreeDFieldSwellsOnTheBeatAndAutoPlayStepsWithIt) {
    startField(2000);
    field->setAutoPlay(true);
    for (int k = 0; k < 300 && field->fingerCount == 0; ++k)
        frame(); // auto play puts its fingers down after four seconds
    ASSERT_GT(field->fingerCount, 0);
    frame();
    const Mat4 before = field->viewProjection;
    field->setSound({1, 0, 0, 0, 0});
    const float2 fingerBefore = field->autoFingerPos[0];
    frame();
    EXPECT_GT(field->soundResponse().burst, 1.0f);
    EXPECT_TRUE(field->soundResponse().beatStep);
    // The projection scales up with the burst.
    EXPECT_GT(std::abs(field->viewProjection[0]), std::abs(before[0]));
    // Auto play's finger jumped further than its velocity alone (the beat's step).
    const float2 step = field->autoFingerPos[0] - fingerBefore;
    EXPECT_GT(std::hypot(step.x, step.y),
              4 * std::hypot(field->autoFingerVelocity[0].x, field->autoFingerVelocity[0].y));
    // stopSound: the multipliers return to exactly 1.
    field->stopSound();
    frame();
    EXPECT_EQ(field->soundResponse().speed, 1);
    EXPECT_EQ(field->soundResponse().brightness, 1);
    EXPECT_FALSE(field->hearsSound());
}

} // namespace
