// The 29 parametric figures the particle field lays its particles out on when the mode or the colour
// scheme changes, and the layout operation itself.
#include "StarVertex.h"

#include "EngineMath.h"

#include <cmath>
#include <cstdlib>

using engine_math::pi;

namespace {

float sq(float v) {
    return v * v;
}
float cube(float v) {
    return v * v * v;
}
// Products with pi are formed in double precision and rounded back.
float timesPi(double factor, float v) {
    return static_cast<float>(factor * pi * v);
}

} // namespace

// Returns the offset from the screen centre of particle i of n on the figure, scaled by R, half
// the shorter screen side. theta runs once round the circle as i goes from 0 to n: i = 250, n =
// 1000 gives 0.25 x 2 pi, about 1.571. v selects each figure's variant or turn, and any figure
// number outside 0 to 27 falls to the cog wheel.
float2 StarVertex::figureOffset(int figure, int i, int n, int v) const {
    using std::cos, std::sin;
    const float theta =
        static_cast<float>(static_cast<double>(static_cast<float>(i) / static_cast<float>(n)) * 2 * pi);
    const float R = minSide / 2;
    const float2 c = screenCenter;
    auto polar = [](float rho, float b) { return float2{rho * cos(b), rho * sin(b)}; };
    // Turns a point by v x 0.01 radians; v = 314 gives 3.14, about a half turn.
    auto rot = [v](float x, float y) {
        const float phi = static_cast<float>(v * 0.01);
        return float2{x * cos(phi) - y * sin(phi), x * sin(phi) + y * cos(phi)};
    };

    switch (figure) {
    case 0: { // butterfly
        // Many figures multiply theta by 2 or 5 so that the particles run round the curve several
        // times.
        float b = 5 * theta;
        float d = std::exp(cos(b)) - 2 * cos(4 * b) - std::pow(sin(b / 12), 5.0f);
        return {0.3f * R * sin(b) * d, 0.3f * R * (cos(b) * d - 0.5f)};
    }
    case 1:
        return {R * cos(theta), R * sin(theta)}; // circle
    case 2: {
        // The petal count k runs from 6 (v = 0) to 20 (v = 14).
        float k = static_cast<float>(v % 15 + 6);
        return {0.5f * R * (cos(theta) - cos(k * theta)), 0.5f * R * (sin(theta) - sin(k * theta))};
    }
    case 3: { // rose
        constexpr float ks[4] = {2.9f, 3.2f, 3.5f, 4.9f};
        float b = 5 * theta;
        float2 p = polar(R * sin(ks[v % 4] * b), b);
        return rot(p.x, p.y);
    }
    case 4: { // planet with a ring: the first half of the particles on the planet, the rest on the ring
        float b = 2 * theta;
        // The planet is a circle of 0.6 R; the ring is an ellipse flattened to a tenth of its
        // height and tilted by a fixed turn.
        if (i < n / 2) return {0.6f * R * cos(b), 0.6f * R * sin(b)};
        float x = R * cos(b), y = 0.1f * R * sin(b);
        constexpr float c04 = 0.921061f, s04 = 0.38941833f;
        return {x * c04 - y * s04, x * s04 + y * c04};
    }
    case 5: {
        // The power 0.3 of a negative cosine has no real value: mirror it (sign-preserving power), so the
        // figure stays finite and continuous on the negative half.
        float b = 2 * theta;
        float cb = cos(2.5f * b);
        float pw = std::copysign(std::pow(std::fabs(cb), 0.3f), cb);
        float m = 1 - 0.7f * pw;
        return rot(R * m * cos(b), R * m * sin(b));
    }
    case 6: {
        constexpr float ks[3] = {2.46f, 2.91f, 3.0f};
        // v % 3 selects one of the three ratios, and rot turns the whole figure by v.
        float k = ks[v % 3];
        float b = timesPi(2, 5 * theta);
        float w = (1 - 8 / k) * b;
        return rot(0.25f * R * (0.5f * (8 - k) * cos(b) + 0.25f * k * cos(w)),
                   0.25f * R * (0.5f * (8 - k) * sin(b) + 0.25f * k * sin(w)));
    }
    case 7: {
        constexpr float ks[2] = {3.6f, 3.8f};
        float b = 5 * theta;
        return polar(0.3f * R / cos(ks[v % 2] * b), b);
    }
    case 8: { // spiral
        float b = 5 * theta;
        return polar(0.033f * R * (b + sin(std::floor(std::exp(0.4f * b)))), b);
    }
    case 9: {
        float b = 5 * theta;
        float2 p = polar(0.33f * R * (std::tan(2.4f * b) + static_cast<float>(v % 5)), b);
        // tan grows without bound near its poles: a point beyond the screen centre's own
        // coordinates in x or y is put on the centre instead.
        if (std::fabs(p.x) > c.x || std::fabs(p.y) > c.y) return {0, 0};
        return p;
    }
    case 10: // heart
        return {0.06f * R * 12 * cube(sin(theta)),
                0.06f * R * (10 * cos(theta) - 5 * cos(2 * theta) - 2 * cos(3 * theta) - cos(4 * theta))};
    case 11: { // figure eight, turned a quarter
        float x = 0.35f * R * sin(2 * theta), y = 0.7f * R * cos(theta);
        const float q = static_cast<float>(pi / 2);
        return {x * cos(q) - y * sin(q), x * sin(q) + y * cos(q)};
    }
    case 12: { // six wavy rings
        float b = 2 * theta;
        // h is 1 for the first half of the particles, so k = 2 (i % 3) + h covers 0 to 5. For
        // example, i = 4 in the first half gives k = 3 and a radius around 0.48 R, wobbling by
        // 0.06 R.
        int h = i < n / 2 ? 1 : 0;
        float k = static_cast<float>(2 * (i % 3) + h);
        float s = h == 1 ? sin(11 * b) : sin(static_cast<float>(11 * (b + pi)));
        return polar(0.12f * R * (k + 1 + 0.5f * s), b);
    }
    case 13: {
        float b = 3 * theta;
        // b runs over three turns, and the size steps from 1 to 1.5 to 2 for the second and third
        // turns.
        float m = 0.4f * R * (b > 4 * pi ? 2.0f : (b > 2 * pi ? 1.5f : 1.0f));
        return {m * sin(6 * b) * cos(b), m * sin(6 * b) * sin(b)};
    }
    case 14: {
        float b = 5 * theta;
        return polar(0.033f * R * (b + sin(timesPi(3, b))), b);
    }
    case 15: {
        float b = 5 * theta;
        return polar(R * (sq(sin(1.1f * b)) + sq(sq(cos(1.1f * b)))), b);
    }
    case 16: {
        float b = 5 * theta;
        float m = sq(sin(1.2f * b)) + cube(cos(6 * b));
        return rot(0.5f * R * m * cos(b), 0.5f * R * m * sin(b));
    }
    case 17: {
        float b = 2 * theta;
        float m = cos(cos(2.5f * b)) * sin(sin(2.5f * b - 1.3f));
        return {1.6f * R * m * cos(b), 1.6f * R * m * sin(b)};
    }
    case 18: {
        float b = 2 * theta;
        float s = sin(b) + sin(4.5f * b);
        return {0.6f * R * cos(b) * s, 0.6f * R * (sin(b) * s - 0.9f)};
    }
    case 19: {
        float b = 2 * theta;
        return {0.8f * R * sin(2.94f * b) * cos(cos(22 * b)), 0.8f * R * cos(2.94f * b) * sin(sin(22 * b))};
    }
    case 20:
        return polar(R * sin(theta), 4 * theta);
    case 21: {
        float b = 5 * theta;
        return {0.06f * R * (b * sin(b) * cos(b) + 0.4f), 0.06f * R * (b * sq(sin(b)) - 15)};
    }
    case 22:
        return polar(0.7f * R * (sq(sin(2 * theta)) + 0.5f * cos(2 * theta)), theta);
    case 23: {
        float m = cos(3 * theta) + 1 + sq(sin(3 * theta));
        return rot(0.4f * R * m * cos(theta), 0.4f * R * m * sin(theta));
    }
    case 24:
        return {0.8f * R * cube(cos(theta)), 0.8f * R * cube(sin(theta))}; // astroid
    case 25:
        return {1.3f * R * (sq(cos(theta)) * cos(2 * theta) - 0.43f),
                1.3f * R * sin(theta) * cos(theta) * cos(2 * theta)};
    case 26:
        return {0.8f * R * (cos(theta) - sq(sin(theta)) / 1.5f), 0.8f * R * sin(theta) * cos(theta)};
    case 27: { // leaf
        float e = (1 + sin(theta)) * (0.9f + 0.1f * cos(200 * theta)) * (1 + 0.9f * cos(8 * theta)) *
                  (1 + 0.1f * cos(24 * theta));
        return {0.4f * R * cos(theta) * e, 0.4f * R * (sin(theta) * e - 1.8f)};
    }
    // Any figure number not listed above lands here.
    default: // 28: cog wheel
        return polar(0.8f * R * (1 + std::tanh(10 * sin(10 * theta)) / 10), theta);
    }
}

void StarVertex::LayoutShape() {
    // Mode state is cleared before the new targets are written.
    clearModeState();
    // Redraws until the figure differs from the previous layout, so two layouts in a row never
    // show the same figure.
    do {
        shapeIndex = rng() % figureCount;
    } while (shapeIndex == lastShapeIndex);
    lastShapeIndex = shapeIndex;
    // One v per layout, from 0 to 627, is shared by every particle, so the variant and turn are
    // the same across the whole figure.
    const int v = rng() % 628;
    const float2 c = screenCenter;
    for (int i = 0; i < particleNumber; ++i) {
        float2 o = figureOffset(shapeIndex, i, particleNumber, v);
        float4 p{c.x + o.x, c.y + o.y, 0, 0};
        // The targets are set at depth 0 whether or not the buffers exist.
        shapeTargets[i] = {p.x, p.y, 0};
        if (hasBuffers()) {
            // Head and tail of the pair both jump to the point, so the particle starts at rest on
            // the figure.
            positionBuffer[2 * i] = p;
            positionBuffer[2 * i + 1] = p;
        }
    }
}
