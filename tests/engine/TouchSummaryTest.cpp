// The per-frame touch summary: centroid (float and truncated), fingers sorted by decreasing angle as seen
// from the centroid, the closed perimeter through them in that order and their mean angle.
#include "EngineFixture.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// atan2(centroid - p): the angle the summary sorts by.
float angleFrom(float2 centroid, float2 p) {
    return std::atan2(centroid.y - p.y, centroid.x - p.x);
}

} // namespace

// A hand-made five-finger case, written into the record in scrambled order.
TEST_F(FieldTest, SummaryOfFiveScrambledFingers) {
    startField(10);
    // Around (500, 300): the angle of (centroid - p) is the finger's own direction turned half a turn.
    touchDown({{400, 300}, {530, 420}, {600, 300}, {410, 190}, {560, 290}});
    frame();
    const float2 c{(400 + 530 + 600 + 410 + 560) / 5.0f, (300 + 420 + 300 + 190 + 290) / 5.0f};
    EXPECT_EQ(field->touchCentroid, c);
    EXPECT_EQ(field->touchCentroidInt.x, 500);
    EXPECT_EQ(field->touchCentroidInt.y, 300);
    // Angles of (centroid - p): finger 2 exactly pi, 4 about 2.98, 3 about 0.89, 0 exactly 0, 1 about -1.82.
    const int order[5] = {2, 4, 3, 0, 1};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(field->sortedTouches[k], &field->touch->current[order[k]]) << "place " << k;
    for (int k = 5; k < 10; ++k)
        EXPECT_EQ(field->sortedTouches[k], &field->touch->current[k]) << "unsorted slots stay in place";
}

// Random finger sets of every count: the summary against its definition.
TEST_F(FieldTest, SummaryMatchesItsDefinitionForEveryCount) {
    startField(10);
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> x(0, width), y(0, height);
    for (int n = 1; n <= 10; ++n) {
        for (int round = 0; round < 5; ++round) {
            std::vector<float2> pts(n);
            for (float2& p : pts)
                p = {x(gen), y(gen)};
            field->touch->count = n;
            field->touch->ended = false;
            std::copy(pts.begin(), pts.end(), field->touch->current.begin());
            field->TouchBegan();
            frame();

            float2 c{};
            for (float2 p : pts)
                c = c + p;
            c = c / static_cast<float>(n);
            EXPECT_NEAR(field->touchCentroid.x, c.x, 1e-3f);
            EXPECT_NEAR(field->touchCentroid.y, c.y, 1e-3f);
            EXPECT_EQ(field->touchCentroidInt.x, static_cast<int>(field->touchCentroid.x));
            EXPECT_EQ(field->touchCentroidInt.y, static_cast<int>(field->touchCentroid.y));
            EXPECT_EQ(field->prevTouchCentroid.x, field->touchCentroidInt.x)
                << "copied back at the frame's end";

            std::vector<int> order(n);
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return angleFrom(field->touchCentroid, pts[a]) > angleFrom(field->touchCentroid, pts[b]);
            });
            double perimeter = 0, angle = 0;
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(field->sortedTouches[k], &field->touch->current[order[k]])
                    << n << " fingers, place " << k;
                perimeter += length(pts[order[(k + 1) % n]] - pts[order[k]]);
                angle += angleFrom(field->touchCentroid, pts[order[k]]);
            }
            angle /= n;
            if (n == 1) perimeter = angle = 0;
            EXPECT_NEAR(field->touchPerimeter, perimeter, 1e-4 * (perimeter + 1)) << n << " fingers";
            EXPECT_NEAR(field->touchAngle, angle, 1e-5) << n << " fingers";
            EXPECT_EQ(field->touchAngleInt, static_cast<int>(field->touchAngle)) << n << " fingers";
        }
    }
}

TEST_F(FieldTest, SummaryOfNoFingerIsZero) {
    startField(10);
    touchDown({{300, 200}, {500, 100}});
    frame();
    touchUp();
    frame();
    EXPECT_EQ(field->touchCentroid, (float2{}));
    EXPECT_EQ(field->touchPerimeter, 0);
    EXPECT_EQ(field->touchAngle, 0);
    EXPECT_EQ(field->touchAngleInt, 0);
}
