// The 29 layout figures against their formulas, written out here once more in single precision (products with
// pi in double precision, rounded), and the layout's own draws: figure index, then the per-layout number v.
#include "EngineFixture.h"

#include <functional>

namespace {

// Full double-precision pi, so products with pi can be taken in double precision and rounded once
// to float, matching how theta itself is formed in the test.
constexpr double pi = 3.14159265358979323846;

// Everything a figure formula may read: the angle theta (from i / n), the radius R (half the
// shorter side), particle i of n, the layout's draw v, and c, the screen centre, which figure 9
// uses as its clip bounds.
struct Args {
    float theta, R;
    int i, n, v;
    float2 c;
};

using std::cos, std::sin;

// Point at distance rho and angle b from the origin; a negative rho lands on the opposite side,
// which several rose-like figures rely on.
float2 polar(float rho, float b) {
    return {rho * cos(b), rho * sin(b)};
}
// Turned by v x 0.01 rad.
float2 rotV(const Args& a, float2 p) {
    // The angle is formed in double precision and rounded once to float; v = 160, for example,
    // turns the point by 1.6 rad.
    const float phi = static_cast<float>(a.v * 0.01);
    return {p.x * cos(phi) - p.y * sin(phi), p.x * sin(phi) + p.y * cos(phi)};
}
float p2(float x) {
    return x * x;
}
float p3(float x) {
    return x * x * x;
}

// Offset from the centre of each figure, by figure number.
const std::function<float2(const Args&)> figures[29] = {
    [](const Args& a) { // 0
        // Most figures scale theta by 5 or 2, so the particles wind around the curve several times
        // over one pass of i from 0 to n.
        const float b = 5 * a.theta, R = a.R;
        const float d = std::exp(cos(b)) - 2 * cos(4 * b) - std::pow(sin(b / 12), 5.0f);
        return float2{0.3f * R * sin(b) * d, 0.3f * R * (cos(b) * d - 0.5f)};
    },
    [](const Args& a) {
        return float2{a.R * cos(a.theta), a.R * sin(a.theta)};
    },                  // 1
    [](const Args& a) { // 2
        // k runs from 6 to 20; with v = 413, 413 % 15 = 8 gives k = 14 cusps.
        const float k = static_cast<float>(a.v % 15 + 6), t = a.theta;
        return float2{0.5f * a.R * (cos(t) - cos(k * t)), 0.5f * a.R * (sin(t) - sin(k * t))};
    },
    [](const Args& a) { // 3
        // v % 4 picks the petal factor; v = 627 gives 627 % 4 = 3, so 4.9.
        const float ks[4] = {2.9f, 3.2f, 3.5f, 4.9f};
        const float b = 5 * a.theta;
        return rotV(a, polar(a.R * sin(ks[a.v % 4] * b), b));
    },
    [](const Args& a) { // 4
        const float b = 2 * a.theta;
        // The first half of the indices lies on a circle of 0.6 R; the second half lies on a flat
        // ellipse turned by the fixed cosine and sine pair below.
        if (a.i < a.n / 2) return float2{0.6f * a.R * cos(b), 0.6f * a.R * sin(b)};
        const float x = a.R * cos(b), y = 0.1f * a.R * sin(b);
        return float2{x * 0.921061f - y * 0.38941833f, x * 0.38941833f + y * 0.921061f};
    },
    [](const Args& a) { // 5 (only where cos 2.5b >= 0; see the test)
        const float b = 2 * a.theta;
        // pow of a negative base with exponent 0.3 is NaN, so the test only compares this figure
        // where cos 2.5b is not negative.
        const float m = 1 - 0.7f * std::pow(cos(2.5f * b), 0.3f);
        return rotV(a, {a.R * m * cos(b), a.R * m * sin(b)});
    },
    [](const Args& a) { // 6
        const float ks[3] = {2.46f, 2.91f, 3.0f};
        const float k = ks[a.v % 3];
        // Here the factor 2 pi multiplies in double precision before the result is rounded, unlike
        // the float products of the other figures.
        const float b = static_cast<float>(5 * a.theta * 2 * pi);
        return rotV(a, {0.25f * a.R * (0.5f * (8 - k) * cos(b) + 0.25f * k * cos((1 - 8 / k) * b)),
                        0.25f * a.R * (0.5f * (8 - k) * sin(b) + 0.25f * k * sin((1 - 8 / k) * b))});
    },
    [](const Args& a) { // 7
        const float ks[2] = {3.6f, 3.8f};
        const float b = 5 * a.theta;
        // 1 / cos grows without bound near the zeros of cos, which is one reason the test's
        // tolerance grows with the expected length.
        return polar(0.3f * a.R / cos(ks[a.v % 2] * b), b);
    },
    [](const Args& a) { // 8
        const float b = 5 * a.theta;
        return polar(0.033f * a.R * (b + sin(std::floor(std::exp(0.4f * b)))), b);
    },
    [](const Args& a) { // 9
        const float b = 5 * a.theta;
        const float2 p = polar(0.33f * a.R * (std::tan(2.4f * b) + static_cast<float>(a.v % 5)), b);
        // Offsets past half the screen on either axis collapse to the zero offset, which puts that
        // particle on the centre.
        return std::fabs(p.x) > a.c.x || std::fabs(p.y) > a.c.y ? float2{} : p;
    },
    [](const Args& a) { // 10
        const float t = a.theta;
        return float2{0.06f * a.R * 12 * p3(sin(t)),
                      0.06f * a.R * (10 * cos(t) - 5 * cos(2 * t) - 2 * cos(3 * t) - cos(4 * t))};
    },
    [](const Args& a) { // 11
        const float x = 0.35f * a.R * sin(2 * a.theta), y = 0.7f * a.R * cos(a.theta);
        const float q = static_cast<float>(pi / 2);
        return float2{x * cos(q) - y * sin(q), x * sin(q) + y * cos(q)};
    },
    [](const Args& a) { // 12
        const float b = 2 * a.theta;
        // h is 1 for the first half of the indices and 0 for the rest; k = 2 (i % 3) + h spans 0
        // to 5, e.g. i = 4 of 997 gives h = 1, k = 3.
        const int h = a.i < a.n / 2 ? 1 : 0;
        const float k = static_cast<float>(2 * (a.i % 3) + h);
        // The second half's phase shift by pi is applied in double precision before the sine is
        // taken.
        const float s = h == 1 ? sin(11 * b) : sin(static_cast<float>(11 * (b + pi)));
        return polar(0.12f * a.R * (k + 1 + 0.5f * s), b);
    },
    [](const Args& a) { // 13
        const float b = 3 * a.theta;
        // b = 3 theta reaches 6 pi, so the scale steps from 1 to 1.5 past 2 pi and to 2 past 4 pi:
        // three nested rings.
        const float m = 0.4f * a.R * (b > 4 * pi ? 2.0f : b > 2 * pi ? 1.5f : 1.0f);
        return float2{m * sin(6 * b) * cos(b), m * sin(6 * b) * sin(b)};
    },
    [](const Args& a) { // 14
        const float b = 5 * a.theta;
        return polar(0.033f * a.R * (b + sin(static_cast<float>(3 * pi * b))), b);
    },
    [](const Args& a) { // 15
        const float b = 5 * a.theta;
        return polar(a.R * (p2(sin(1.1f * b)) + p2(p2(cos(1.1f * b)))), b);
    },
    [](const Args& a) { // 16
        const float b = 5 * a.theta;
        const float m = p2(sin(1.2f * b)) + p3(cos(6 * b));
        return rotV(a, {0.5f * a.R * m * cos(b), 0.5f * a.R * m * sin(b)});
    },
    [](const Args& a) { // 17
        const float b = 2 * a.theta;
        const float m = cos(cos(2.5f * b)) * sin(sin(2.5f * b - 1.3f));
        return float2{1.6f * a.R * m * cos(b), 1.6f * a.R * m * sin(b)};
    },
    [](const Args& a) { // 18
        const float b = 2 * a.theta;
        const float s = sin(b) + sin(4.5f * b);
        return float2{0.6f * a.R * cos(b) * s, 0.6f * a.R * (sin(b) * s - 0.9f)};
    },
    [](const Args& a) { // 19
        const float b = 2 * a.theta;
        return float2{0.8f * a.R * sin(2.94f * b) * cos(cos(22 * b)),
                      0.8f * a.R * cos(2.94f * b) * sin(sin(22 * b))};
    },
    [](const Args& a) { return polar(a.R * sin(a.theta), 4 * a.theta); }, // 20
    [](const Args& a) {                                                   // 21
        const float b = 5 * a.theta;
        // The constant offsets 0.4 and -15, scaled by 0.06 R, shift the spiral off the centre.
        return float2{0.06f * a.R * (b * sin(b) * cos(b) + 0.4f), 0.06f * a.R * (b * p2(sin(b)) - 15)};
    },
    [](const Args& a) { // 22
        return polar(0.7f * a.R * (p2(sin(2 * a.theta)) + 0.5f * cos(2 * a.theta)), a.theta);
    },
    [](const Args& a) { // 23
        const float t = a.theta, m = cos(3 * t) + 1 + p2(sin(3 * t));
        return rotV(a, {0.4f * a.R * m * cos(t), 0.4f * a.R * m * sin(t)});
    },
    [](const Args& a) {
        return float2{0.8f * a.R * p3(cos(a.theta)), 0.8f * a.R * p3(sin(a.theta))};
    },                  // 24
    [](const Args& a) { // 25
        const float t = a.theta;
        return float2{1.3f * a.R * (p2(cos(t)) * cos(2 * t) - 0.43f),
                      1.3f * a.R * sin(t) * cos(t) * cos(2 * t)};
    },
    [](const Args& a) { // 26
        const float t = a.theta;
        return float2{0.8f * a.R * (cos(t) - p2(sin(t)) / 1.5f), 0.8f * a.R * sin(t) * cos(t)};
    },
    [](const Args& a) { // 27
        const float t = a.theta;
        // The factors with cos 200t, cos 8t and cos 24t add fine ripples to the base shape 1 + sin
        // t.
        const float E =
            (1 + sin(t)) * (0.9f + 0.1f * cos(200 * t)) * (1 + 0.9f * cos(8 * t)) * (1 + 0.1f * cos(24 * t));
        return float2{0.4f * a.R * cos(t) * E, 0.4f * a.R * (sin(t) * E - 1.8f)};
    },
    [](const Args& a) { // 28
        // tanh(10 sin 10 theta) is close to plus or minus 1, so the radius switches between about
        // 0.88 R and 0.72 R.
        return polar(0.8f * a.R * (1 + std::tanh(10 * sin(10 * a.theta)) / 10), a.theta);
    },
};

} // namespace

// figureOffset takes n and v as arguments, so the field's own particle count of 10 does not limit
// the values of n tried.
TEST_F(FieldTest, EveryFigureFollowsItsFormula) {
    startField(10);
    // R and c come from the running field, so the oracle is checked at the field's real screen
    // size.
    const float R = field->minSide / 2;
    const float2 c = field->screenCenter;
    // Two counts: one odd and one large, so i / n takes values that round differently in single
    // precision.
    for (int n : {997, 40000}) {
        // v values stay below 628, like the layout's draw, and give each figure several of its
        // v-dependent variants.
        for (int v : {3, 160, 413, 627}) {
            for (int figure = 0; figure < StarVertex::figureCount; ++figure) {
                // Step n / 37 samples about 38 indices per pass: 0, 26, ..., 988 for n = 997 (39
                // values), and 0 to 39997 in steps of 1081 for n = 40000.
                for (int i = 0; i < n; i += n / 37) {
                    // theta: i / n in single precision, times 2 pi in double precision, rounded back
                    const float theta =
                        static_cast<float>(static_cast<double>(static_cast<float>(i) / n) * 2 * pi);
                    const Args a{theta, R, i, n, v, c};
                    // 2.5f * 2 * theta is the same 2.5b that figure 5 raises to the power 0.3.
                    if (figure == 5 && cos(2.5f * 2 * theta) < 0) continue; // the power 0.3 has no real value
                    const float2 want = figures[figure](a);
                    const float2 got = field->figureOffset(figure, i, n, v);
                    // Absolute slack of 2e-4 R plus 2e-4 of the expected length: for R = 360 that
                    // is 0.072 px plus 2e-4 of |want|.
                    const float tol = 2e-4f * R + 2e-4f * length(want);
                    ASSERT_NEAR(got.x, want.x, tol)
                        << "figure " << figure << " i " << i << " of " << n << " v " << v;
                    ASSERT_NEAR(got.y, want.y, tol)
                        << "figure " << figure << " i " << i << " of " << n << " v " << v;
                }
            }
        }
    }
}

// The layout draws the figure (again while it repeats the last one), then v, and puts every live particle's
// head, tail and target on the figure.
TEST_F(FieldTest, LayoutDrawsFigureThenTurnAndPlacesEveryLiveParticle) {
    startField(500);
    for (int round = 0; round < 5; ++round) {
        // A copy of the generator replays the two draws LayoutShape will make, without disturbing
        // the field's own generator.
        EngineRandom rng = field->rng;
        const int last = field->lastShapeIndex;
        int figure;
        // The figure is redrawn while it equals the previous one, so two layouts in a row never
        // show the same figure.
        do {
            figure = rng() % 29;
        } while (figure == last);
        // The turn v is drawn after the figure, in 0 to 627.
        const int v = rng() % 628;
        field->LayoutShape();
        // Both the current index and the one remembered for the next layout must hold the new
        // figure.
        ASSERT_EQ(field->shapeIndex, figure);
        ASSERT_EQ(field->lastShapeIndex, figure);
        for (int i = 0; i < 500; ++i) {
            const float2 o = field->figureOffset(figure, i, 500, v);
            // Expected point: centre of the fixture's screen plus the offset, with z and w zero.
            const float4 p{width / 2 + o.x, height / 2 + o.y, 0, 0};
            // Head and tail coincide, so each particle's line has length zero at the figure point.
            ASSERT_TRUE(sameFloat4(head(i), p)) << "figure " << figure << " line " << i;
            ASSERT_TRUE(sameFloat4(tail(i), p));
            // The target is the same point with depth 0, so particles are held on the figure
            // later.
            ASSERT_EQ(field->shapeTargets[i], (float3{p.x, p.y, 0}));
        }
    }
}
