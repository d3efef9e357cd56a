// The 3D field: the per-finger-count rules and the camera (turn, pinch zoom, momentum, projection).
#include "EngineFixture.h"

#include <cstring>

namespace {
// Clip-space position divided by w.
float2 project(const Mat4& m, float3 p) {
    // A point on the w = 0 plane gives infinities.
    float4 c = m * float4{p.x, p.y, p.z, 1};
    return {c.x / c.w, c.y / c.w};
}
} // namespace

// Two fingers moved together by (15, 5) per frame for ten frames keep their span of 100.
TEST_F(FieldTest, TwoFingersMoveNoParticleButTurnTheCamera) {
    startField();
    touchDown({{600, 360}, {700, 360}});
    auto before = positions;
    std::vector<float3> power(field->power, field->power + StarVertex::particleCapacity);
    for (int k = 1; k <= 10; ++k) {
        touchMove({{600.0f + 15 * k, 360.0f + 5 * k}, {700.0f + 15 * k, 360.0f + 5 * k}});
        frame();
    }
    // Compared bitwise, so even a change in the last bit fails.
    EXPECT_EQ(0, std::memcmp(before.data(), positions.data(), before.size() * sizeof(float4)));
    EXPECT_EQ(0, std::memcmp(power.data(), field->power, power.size() * sizeof(float3)));
    const Quat q = field->rotation;
    // A w below 0.9999 means a turn of more than about 1.6 degrees (twice acos 0.9999).
    EXPECT_LT(q.w, 0.9999f) << "the field turned";
    // The rotation stays a unit quaternion.
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-5);
    // A drag to the right turns about the y axis.
    EXPECT_GT(std::fabs(q.y), std::fabs(q.z));
}

TEST_F(FieldTest, PinchZoomFollowsTheFingerSpanRatio) {
    startField(100);
    struct Case {
        float startSpan, endSpan, expected;
    };
    // A zero start span gives no ratio to take, so the zoom stays 1.
    for (Case c : {Case{100, 200, 2}, Case{200, 50, 0.25f}, Case{80, 80, 1}, Case{0, 120, 1}}) {
        // Reset for each case so that ratios do not compound across cases.
        field->zoom = 1;
        touchDown({{640 - c.startSpan / 2, 360}, {640 + c.startSpan / 2, 360}});
        frame();
        touchMove({{640 - c.endSpan / 2, 360}, {640 + c.endSpan / 2, 360}});
        frame();
        EXPECT_FLOAT_EQ(field->zoom, c.expected) << c.startSpan << " -> " << c.endSpan;
        EXPECT_TRUE(std::isfinite(field->viewProjection[0]));
        touchUp();
        EXPECT_EQ(field->pinchStart[1], (float2{})) << "the next contact starts a new pinch";
    }
    // Without fingers the zoom relaxes back towards 1 by the frame time.
    field->zoom = 2;
    frame(16);
    // Over 16 ms the zoom moves 1.6 percent of the way to 1: from 2 to 1.984.
    EXPECT_FLOAT_EQ(field->zoom, 2 * (1 - 0.016f) + 0.016f);
}

TEST_F(FieldTest, DragMomentumDecaysByAFixedFactorAfterRelease) {
    startField(100);
    touchDown({{600, 360}, {700, 360}});
    frame();
    touchMove({{640, 380}, {740, 380}});
    frame();
    touchUp();
    // The momentum left by the last drag, checked to be more than a pixel.
    float2 m = field->dragMomentum;
    ASSERT_GT(length(m), 1);
    for (int k = 0; k < 20; ++k) {
        frame();
        // Each frame keeps 77 percent, so after 20 frames about 0.5 percent remains.
        EXPECT_FLOAT_EQ(field->dragMomentum.x, m.x * 0.77f);
        EXPECT_FLOAT_EQ(field->dragMomentum.y, m.y * 0.77f);
        m = field->dragMomentum;
    }
    // With the fingers lifted the field swings back to its rest pose.
    for (int k = 0; k < 400; ++k)
        frame();
    EXPECT_NEAR(field->rotation.w, 1, 1e-4);
}

TEST_F(FieldTest, PointUnderTheCentreAtDepthMinus500StaysThereAtAnyRotation) {
    startField(10);
    field->setModeState(3);
    const float3 pivot{width / 2, height / 2, -500};
    const float3 aside{width / 2 + 200, height / 2, -500};
    // The turns are the identity, a quarter turn about x, a turn about the diagonal (1, 1, 1), a
    // half turn about y, and a mixed one.
    const Quat turns[] = {{1, 0, 0, 0},
                          {0.7071068f, 0.7071068f, 0, 0},
                          {0.5f, 0.5f, 0.5f, 0.5f},
                          {0, 0, 1, 0},
                          {0.9f, 0.1f, -0.3f, 0.2f}};
    std::vector<float2> asides;
    for (Quat q : turns) {
        for (float zoom : {0.3f, 1.0f, 2.5f}) {
            field->rotation = q;
            field->zoom = zoom;
            // Cleared each time so no drag state from an earlier iteration carries over.
            field->dragMomentum = {};
            field->arcStart = field->arcCurrent = {};
            frame();
            float2 p = project(field->viewProjection, pivot);
            EXPECT_NEAR(p.x, 0, 1e-5);
            EXPECT_NEAR(p.y, 0, 1e-5);
            // Stored in turn-major order, three zooms per turn, so index 1 is the identity at zoom
            // 1 and index 7 is the diagonal turn at zoom 1.
            asides.push_back(project(field->viewProjection, aside));
        }
    }
    // (the quarter turn about x leaves a point on the x axis in place; the diagonal turn does not)
    EXPECT_GT(length(asides[1] - asides[7]), 0.05f) << "other points do turn";
}

TEST_F(FieldTest, UnrotatedProjectionShowsTheScreenPlaneCentred) {
    startField(10);
    field->setModeState(3);
    frame();
    float2 right = project(field->viewProjection, {width / 2 + 100, height / 2, -500});
    float2 up = project(field->viewProjection, {width / 2, height / 2 + 100, -500});
    EXPECT_GT(right.x, 0);
    EXPECT_NEAR(right.y, 0, 1e-6);
    EXPECT_GT(up.y, 0);
    // Equal pixel offsets span equal pixel lengths on both axes once normalised coordinates are
    // scaled by width and height.
    EXPECT_NEAR(right.x * width, up.y * height, 1e-3) << "square pixels";
}

// Every finger count of the 3D field: finite motion, tails that trail the heads, and the figure-building
// counts settling on their targets.
TEST_F(FieldTest, EachFingerCountMovesTheFieldFinitely) {
    // Eleven fingers are included alongside the ten rule counts.
    struct Case {
        int fingers;
        bool settles; // pulled straight onto shapeTargets
    };
    const Case cases[] = {{1, false}, {3, true},  {4, false}, {5, true},   {6, false},
                          {7, false}, {8, false}, {9, true},  {10, false}, {11, false}};
    for (const Case& c : cases) {
        startField(4000);
        touchRing(c.fingers);
        ASSERT_EQ(field->modeState, 3);
        int moved = 0;
        const auto before = positions; // once: a copy per frame is most of the test's time under ASan
        frame();
        for (int i = 0; i < 4000; ++i) {
            // After one frame every tail holds exactly the head from before it.
            ASSERT_TRUE(sameFloat4(tail(i), before[2 * i])) << c.fingers << " fingers, line " << i;
            if (!sameFloat4(head(i), before[2 * i])) ++moved;
        }
        // 299 more frames, for 300 in all.
        for (int k = 1; k < 300; ++k)
            frame();
        // More than 3900 of the 4000 particles must move in the first frame.
        EXPECT_GT(moved, 3900) << c.fingers;
        for (int i = 0; i < 4000; ++i)
            ASSERT_TRUE(finite4(head(i))) << c.fingers << " fingers, line " << i;
        if (c.settles) {
            double worst = 0;
            for (int i = 0; i < 4000; ++i) {
                float3 t = field->shapeTargets[i];
                worst = std::max<double>(worst, length(t - float3{head(i).x, head(i).y, head(i).z}));
            }
            EXPECT_LT(worst, 1.0) << c.fingers;
        }
    }
}

TEST_F(FieldTest, SphereAndColumnTargets) {
    startField(2000);
    // Five fingers build the sphere: each target lies 1500 r (500 * 3 r) from the screen centre
    // shifted by three times the centroid's offset.
    touchRing(5, 120);
    frame();
    const float r = field->touchPerimeter / field->screenPerimeter;
    const float3 centre{width / 2 + 3 * (field->touchCentroidInt.x - width / 2),
                        height / 2 + 3 * (field->touchCentroidInt.y - height / 2), -500};
    for (int i : {0, 1, 199, 1234, 1999})
        EXPECT_NEAR(length(field->shapeTargets[i] - centre), 1500 * r, 1e-2) << i;

    touchUp();
    touchRing(10, 200);
    frame();
    for (int i : {0, 9, 15, 1999}) {
        float2 finger = field->touch->current[i % 10];
        float3 t = field->shapeTargets[i];
        EXPECT_EQ(t.x, finger.x);
        EXPECT_EQ(t.y, finger.y);
        // A column of depth -2.5 per ten particles: i = 15 gives -2.5 and i = 1999 gives -499.5.
        EXPECT_EQ(t.z, static_cast<float>(i / 10) * -2.5f) << i;
    }
}

TEST_F(FieldTest, ElevenFingersDriftExactlyAsNone) {
    // Builds a fresh field with a fixed seed and the fixture's clock, so two runs differ only in
    // their finger count.
    auto drift = [this](int fingers) {
        TestField other;
        std::vector<float4> pos(positions.size()), col(colors.size());
        other.setParticleBuffers(pos, col);
        other.setRandomSeed(5u);
        other.setClock([this] { return nowMs; });
        other.ResetVertex(width, height);
        other.setPlayMode(11);
        other.setModeState(3);
        other.touch->count = fingers;
        // Cleared before each run so both runs start their timing alike.
        FrameTimer::resetProcessMarks();
        for (int k = 0; k < 5; ++k) {
            nowMs += 16;
            other.UpdateVertex();
        }
        return pos;
    };
    auto none = drift(0);
    auto eleven = drift(11);
    // Bitwise equal: eleven fingers take exactly the no-finger path.
    EXPECT_EQ(0, std::memcmp(none.data(), eleven.data(), none.size() * sizeof(float4)));
    EXPECT_NE(none[0].z, 0) << "a 3D drift";
}

// A drawable of 0 x 0 (a minimised window) has no perimeter to measure the fingers' spread against: every
// finger count must still move the field without NaN, also when the fingers begin in the idle field.
TEST_F(FieldTest, ZeroSizedDrawableKeepsEveryFingerCountFinite) {
    for (int fingers = 1; fingers <= 11; ++fingers) {
        SCOPED_TRACE(std::to_string(fingers) + " fingers");
        startField(50);
        // Shrinks the drawable to zero after startField, so the screen perimeter and minSide are
        // measured on a 0 x 0 size.
        field->ResetVertex(0, 0);
        field->setModeState(0);
        writePositions({});
        field->touch->count = fingers;
        // Starting from the idle state, TouchBegan must bring the field into state 3.
        field->touch->delegate->TouchBegan();
        ASSERT_EQ(field->modeState, 3);
        for (int k = 0; k < 4; ++k)
            frame();
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(finite4(head(i)) && finite4(tail(i))) << "line " << i;
            ASSERT_TRUE(std::isfinite(field->power[i].x + field->power[i].y + field->power[i].z))
                << "line " << i;
        }
    }
}
