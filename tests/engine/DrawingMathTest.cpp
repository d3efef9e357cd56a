// The drawing mode's pure functions: the improved gradient noise (its permutation, zeros at the lattice,
// its range, the fractal sum) and the centripetal Catmull-Rom spline (straight and round strokes, the
// adaptive point count, degenerate knots).
#include "CatmullRom.h"
#include "PerlinNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

TEST(PerlinNoise, PermutationIsAPermutationAndMatchesTheReferenceValue) {
    auto p = perlin::referencePermutation();
    EXPECT_EQ(p[0], 151);
    EXPECT_EQ(p[255], 180);
    std::sort(p.begin(), p.end());
    std::array<int, 256> identity{};
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(p, identity);
    // The value the reference implementation gives at this point; a wrong entry or gradient shows here.
    EXPECT_NEAR(perlin::noise(3.14, 42, 7), 0.13691995878400012, 1e-12);
}

TEST(PerlinNoise, ZeroAtLatticePointsAndForNonFiniteInput) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [x, y, z] : std::vector<std::array<double, 3>>{
             {0, 0, 0}, {1, 2, 3}, {-5, 17, -300}, {1010000, 1010000, 10000}, {255, 256, 257}})
        EXPECT_EQ(perlin::noise(x, y, z), 0.0) << x << " " << y << " " << z;
    EXPECT_EQ(perlin::noise(nan, 1.5, 2.5), 0.0);
    EXPECT_EQ(perlin::noise(0.5, inf, 2.5), 0.0);
    EXPECT_EQ(perlin::fractal(0.5, 1.5, -inf, 8, 0.65), 0.0);
}

TEST(PerlinNoise, SingleAndFractalNoiseStayWithinUnitRangeAndVary) {
    std::mt19937 gen(42);
    std::uniform_real_distribution<double> coord(-50, 50);
    double lo = 0, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = coord(gen), y = coord(gen), z = coord(gen);
        const double n = perlin::noise(x, y, z);
        const double f = perlin::fractal(x + 1010000, y + 1010000, z, 8, 0.65);
        ASSERT_GE(n, -1.0);
        ASSERT_LE(n, 1.0);
        ASSERT_GE(f, -1.0);
        ASSERT_LE(f, 1.0);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    }
    EXPECT_LT(lo, -0.5);
    EXPECT_GT(hi, 0.5);
    // One octave is the noise itself; no octave gives nothing.
    EXPECT_DOUBLE_EQ(perlin::fractal(1.3, 2.7, 0.4, 1, 0.65), perlin::noise(1.3, 2.7, 0.4));
    EXPECT_EQ(perlin::fractal(1.3, 2.7, 0.4, 0, 0.65), 0.0);
    // Two octaves: weights 1 and 0.5, coordinates doubled for the second.
    const double two = (perlin::noise(1.3, 2.7, 0.4) + 0.5 * perlin::noise(2.6, 5.4, 0.8)) / 1.5;
    EXPECT_NEAR(perlin::fractal(1.3, 2.7, 0.4, 2, 0.5), two, 1e-15);
}

using spline::Point;

std::vector<Point> buildSpline(const std::vector<Point>& controls) {
    std::vector<Point> out;
    spline::build(controls, spline::Settings{}, out);
    return out;
}

TEST(CatmullRomSpline, CollinearPointsStayOnTheLineAndPassThroughTheControls) {
    // Uneven spacing along the direction (3, 4): every point keeps 4x - 3y = 0.
    const std::vector<Point> controls = {{0, 0, 0}, {3, 4, 0}, {9, 12, 0}, {10.5, 14, 0}, {30, 40, 0}};
    const std::vector<Point> out = buildSpline(controls);
    ASSERT_GT(out.size(), controls.size());
    for (const Point& p : out)
        EXPECT_NEAR(4 * p.x - 3 * p.y, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(out.front().x, 0);
    EXPECT_NEAR(out.back().x, 30, 1e-12);
    EXPECT_NEAR(out.back().y, 40, 1e-12);
    // Unbent segments use the base count of 8: 8 points for the first, 7 new ones for each further one.
    EXPECT_EQ(out.size(), 8u + 3u * 7u);
}

TEST(CatmullRomSpline, PointsOnACircleStayWithinOnePercentOfItsRadius) {
    const double r = 200;
    std::vector<Point> controls;
    for (int k = 0; k <= 25; ++k) {
        const double a = k * 0.25; // the whole circle, its ends continued by mirrored points
        controls.push_back({500 + r * std::cos(a), 400 + r * std::sin(a), 0});
    }
    const std::vector<Point> out = buildSpline(controls);
    for (const Point& p : out)
        EXPECT_NEAR(std::hypot(p.x - 500, p.y - 400), r, 0.01 * r);
}

TEST(CatmullRomSpline, AGentleCurveGivesTheWorkedOutPointsAndCounts) {
    // Reference values from an independent evaluation: knots spaced by the square root of the distance, the
    // Barry-Goldman pyramid, ends continued by mirrored points, and per segment (int)((rate / 0.1 + 1) x 8)
    // points with rate the largest turn between chords 0.01 apart at t = 1/3 and 2/3 (19.66, 21.64, 22.65
    // and 22.69 here, none near a whole number).
    const std::vector<Point> out =
        buildSpline({{100, 100, 0}, {200, 110, 0}, {300, 135, 0}, {390, 175, 0}, {470, 230, 0}});
    ASSERT_EQ(out.size(), 19u + 20u + 21u + 21u);
    struct Expected {
        std::size_t index;
        double x, y;
    };
    for (Expected e : {Expected{9, 150.07818078146371, 104.08798350941704},
                       Expected{18, 200, 110}, // the second control point ends segment 0 of 19 points
                       Expected{28, 250.58127149468845, 120.55817091786474}, Expected{38, 300, 135},
                       Expected{49, 348.21557836980855, 154.0291857468655}, Expected{59, 390, 175},
                       Expected{70, 432.4583599963403, 202.9049359535762}, Expected{80, 470, 230}}) {
        EXPECT_NEAR(out[e.index].x, e.x, 1e-9) << e.index;
        EXPECT_NEAR(out[e.index].y, e.y, 1e-9) << e.index;
    }
}

TEST(CatmullRomSpline, AdaptiveCountGrowsWithTheTurnAndStaysWithinFourToThirtyTwo) {
    const spline::Settings s;
    struct Case {
        Point p0, p1, p2, p3;
        int expectedMin, expectedMax;
    };
    const Case cases[] = {
        {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 8, 8},        // straight: the base count
        {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 32, 32},      // right angles at both ends
        {{-100, 0, 0}, {0, 0, 0}, {100, 1, 0}, {200, 3, 0}, 8, 32}, // a gentle bend: more than the base
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 8, 8},         // all at one point: no turn measured
        {{0, 0, 0}, {5, 5, 0}, {0, 0, 0}, {5, 5, 0}, 4, 32},        // folding back on itself
    };
    for (const Case& c : cases) {
        const int n = spline::segmentPointCount(c.p0, c.p1, c.p2, c.p3, s);
        EXPECT_GE(n, c.expectedMin);
        EXPECT_LE(n, c.expectedMax);
        EXPECT_GE(n, 4);
        EXPECT_LE(n, 32);
    }
    EXPECT_GT(spline::segmentPointCount({-100, 0, 0}, {0, 0, 0}, {100, 10, 0}, {200, 30, 0}, s), 8);
}

TEST(CatmullRomSpline, RepeatedAndNonFiniteControlPointsNeverBreakTheBuild) {
    // Repeated points make zero knot intervals: the evaluation falls back to the nearer point.
    std::vector<Point> out = buildSpline({{1, 1, 0}, {1, 1, 0}, {4, 5, 0}, {4, 5, 0}, {4, 5, 0}});
    ASSERT_FALSE(out.empty());
    for (const Point& p : out) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GE(p.x, 1 - 1e-9);
        EXPECT_LE(p.x, 4 + 1e-9);
    }
    // A NaN control point spoils only its neighbourhood and the count stays within bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out = buildSpline({{0, 0, 0}, {10, 0, 0}, {nan, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}, {60, 0, 0}});
    EXPECT_LE(out.size(), 32u * 6u);
    EXPECT_TRUE(std::isfinite(out.back().x));
    // Fewer than two points make no spline.
    EXPECT_TRUE(buildSpline({{1, 2, 0}}).empty());
}

} // namespace
