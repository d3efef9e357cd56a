// The 3D field (play mode 11, PlayMode::nebulo3D): the per-particle rule for one to ten fingers and the
// camera (arcball turn with momentum, pinch zoom, swing back to the rest pose, perspective projection).
//
// The rules steer by a heading h = atan2(dy, dx) and an elevation e = atan2(a, b); their cosines and sines
// are taken from the vectors directly (headingOf, sinAtan2), which is the same value without the
// trigonometry.
#include "StarVertex.h"

#include "BlockSinCos.h"
#include "EngineMath.h"
#include "modes/BlockSize.h"
#include "modes/FingerOrder.h"
#include "modes/ModeFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

using namespace engine_math;

void StarVertex::prepareFrame3D() {
    // A 0 x 0 drawable has no perimeter: the fingers then span nothing rather than NaN.
    frame3D.r = modes::ratio(touchPerimeter, screenPerimeter);
    frame3D.centroid = {static_cast<float>(touchCentroidInt.x), static_cast<float>(touchCentroidInt.y)};
    // Six-finger arms: turned by the integer mean finger angle plus a fixed offset, in double precision.
    constexpr double turns[4] = {pi / 2, -pi / 2, -pi / 4, -pi / 4};
    for (int t = 0; t < 4; ++t) {
        const double g = touchAngleInt + turns[t];
        frame3D.turnCos[t] = static_cast<float>(std::cos(g));
        frame3D.turnSin[t] = static_cast<float>(std::sin(g));
    }
    frame3D.swing500 = {std::cos(tick * 500), std::sin(tick * 500)};
    frame3D.swing1000 = {std::cos(tick * 1000), std::sin(tick * 1000)};
    frame3D.petalDepthSpan = truncToInt(diagonal * 0.1f);

    // The ring and the tube spread over the live particles by the half turn pi i / N: its sine and cosine
    // are the same for every frame with the same count, so they are computed once per count.
    if ((fingerCount == 3 || fingerCount == 9) && halfTurnCount != particleNumber) {
        const float N = static_cast<float>(particleNumber);
        for (int i = 0; i < particleNumber; ++i) {
            const float h = static_cast<float>(pi * (static_cast<float>(i) / N));
            halfTurns[i] = {std::cos(h), std::sin(h)};
        }
        halfTurnCount = particleNumber;
    }
}

namespace {

// Seven-finger petals: fixed turns of the petal offsets, single-precision sine and cosine.
struct PetalTurns {
    std::array<float, 5> c{}, s{};
    PetalTurns() {
        const float angles[5] = {static_cast<float>(-pi / 2), static_cast<float>(pi / 2),
                                 static_cast<float>(3 * pi / 4), static_cast<float>(3 * pi / 4),
                                 static_cast<float>(pi)};
        for (int t = 0; t < 5; ++t) {
            c[t] = std::cos(angles[t]);
            s[t] = std::sin(angles[t]);
        }
    }
};
// Built once at start-up rather than behind a guard that the per-particle loop would test every time.
const PetalTurns petalTurns;

// The turn 2 pi (t + 1) / 5 of the five interleaved rings of the three-finger figure and of the nine-finger
// tube, and its (cos, sin).
constexpr std::array<float, 5> ringTurnAngles = [] {
    std::array<float, 5> a{};
    for (int t = 0; t < 5; ++t)
        a[t] = (static_cast<float>(t + 1) / 5) * twoPiF;
    return a;
}();
const std::array<float2, 5> ringTurns = [] {
    std::array<float2, 5> r{};
    for (int t = 0; t < 5; ++t)
        r[t] = {std::cos(ringTurnAngles[t]), std::sin(ringTurnAngles[t])};
    return r;
}();

// Four-finger pull strength (r mod 50 + 75) x 0.001 for each remainder r, the same products in double
// precision rounded to float.
constexpr std::array<float, 50> orbitStrength = [] {
    std::array<float, 50> q{};
    for (int r = 0; r < 50; ++r)
        q[r] = static_cast<float>((r + 75) * 0.001);
    return q;
}();

// Heading (cos, sin) of steering vectors (dx, dy), their length, and the sine of their elevation towards a
// rise h: headingOf and sinAtan2(h, |(dx, dy)|) for a block of particles, the same operations in the same
// order (so the same results), in one loop over plain arrays that the compiler runs four particles at a
// time. Square roots and divisions are most of a 3D rule's cost, and one at a time they wait on each other.
// With an arm, the rise grows by the arm's length: h = rise + |(ex, ey)|; without, h = rise.
struct SteerBlock {
    static constexpr int size = modes::blockSize;
    std::array<float, size> dx{}, dy{}, rise{}, ex{}, ey{};
    std::array<float, size> dirX{}, dirY{}, len{}, sinE{};

    // The push every steered figure ends with: the power turns against particle b's direction by m and
    // rises by its sinE x m x lift (lift +1 or -1, exact), the head moves by the power, the power is damped.
    void push(int b, float4& head, float3& pw, float m, float lift, float damping) const {
        pw.x -= dirX[b] * m;
        pw.y -= dirY[b] * m;
        pw.z += sinE[b] * (m * lift);
        head.x += pw.x;
        head.y += pw.y;
        head.z += pw.z;
        pw = pw * damping;
    }

    template <bool WithArm> void solve(int n) {
        // Every value is computed and then selected, without branches, so that the loop vectorises.
        for (int k = 0; k < n; ++k) {
            const float l = std::sqrt(dx[k] * dx[k] + dy[k] * dy[k]);
            const float inv = 1 / (l == 0 ? 1.0f : l);
            const float cx = dx[k] * inv, cy = dy[k] * inv;
            dirX[k] = l == 0 ? 1.0f : cx;
            dirY[k] = l == 0 ? 0.0f : cy;
            len[k] = l;
            float h = rise[k];
            if constexpr (WithArm) h = rise[k] + std::sqrt(ex[k] * ex[k] + ey[k] * ey[k]);
            const float span = std::sqrt(l * l + h * h);
            const float s = h / (span == 0 ? 1.0f : span);
            sinE[k] = span == 0 ? 0.0f : s;
        }
    }
};

} // namespace

bool StarVertex::Update3D(int i) {
    run3D(i, i + 1);
    return true;
}

void StarVertex::run3D(int begin, int end) {
    using Loop = void (StarVertex::*)(int, int);
    static constexpr Loop loops[11] = {&StarVertex::loop3D<0>, &StarVertex::loop3D<1>, &StarVertex::loop3D<2>,
                                       &StarVertex::loop3D<3>, &StarVertex::loop3D<4>, &StarVertex::loop3D<5>,
                                       &StarVertex::loop3D<6>, &StarVertex::loop3D<7>, &StarVertex::loop3D<8>,
                                       &StarVertex::loop3D<9>, &StarVertex::loop3D<10>};
    const int fingers = fingerCount;
    (this->*loops[fingers >= 1 && fingers <= 10 ? fingers : 0])(begin, end);
}

// The angle whose (cos, sin) the three- and nine-finger rules take per particle (the step's `turn`): the
// loop computes them a block at a time.
template <int Fingers> [[gnu::always_inline]] inline float StarVertex::angle3D(int i) const {
    const float q = static_cast<float>(i) / static_cast<float>(particleNumber);
    if constexpr (Fingers == 3) {
        // The ring's radius breathes by cos(spread^2 q).
        const float spread = modes::ratio(touchPerimeter, 0.1f * screenPerimeter);
        return spread * spread * q;
    } else {
        // The tube's turn 16 pi r q plus the fixed turn of ring i mod 5.
        return static_cast<float>(16 * pi * frame3D.r * q) + ringTurnAngles[i % 5];
    }
}

// Inlined into its loop: a call per particle would cost more than some of the rules themselves.
template <int Fingers> [[gnu::always_inline]] inline void StarVertex::step3D(int i, float2 turn) {
    if (Fingers == 2) return; // two fingers turn and zoom the camera only

    float4& head = positionBuffer[2 * i];
    positionBuffer[2 * i + 1] = head;
    float3& pw = power[i];

    const float D = diagonal, k = stepFactor;
    const int t = i % 5;
    const float r = frame3D.r;
    const float2 C = frame3D.centroid;
    const float2 c = screenCenter;
    auto addPower = [&] {
        head.x += pw.x;
        head.y += pw.y;
        head.z += pw.z;
    };
    // (cos, sin) of i x 0.01 + s by the angle sum, from the per-index table and the frame's (cos s, sin s).
    auto spin = [&](float2 swing) {
        const float2 base = indexAngles[i];
        return float2{base.x * swing.x - base.y * swing.y, base.y * swing.x + base.x * swing.y};
    };
    auto pullTo = [&](float3 target, float gain) {
        shapeTargets[i] = target;
        pw = float3{target.x - head.x, target.y - head.y, target.z - head.z} * gain;
        addPower();
    };

    switch (Fingers) {
    case 1: { // everything is pulled towards the finger, at depth -500
        const float2 d = touchPoints[0] - float2{head.x, head.y};
        const float2 dir = headingOf(d.x, d.y);
        const float sinE = sinAtan2(-500 - head.z, length(d));
        pw.x += dir.x * D * 0.001f * k;
        pw.y += dir.y * D * 0.001f * k;
        pw.z += D * 0.001f * sinE;
        addPower();
        pw = pw * 0.985f;
        break;
    }
    case 3: { // a breathing ring
        const float S = screenPerimeter, P = touchPerimeter;
        const float R = D * modes::ratio(P, 0.3f * S) * turn.x; // cos(spread^2 q), angle3D
        // Angle 2 pi q + 2 pi (t + 1) / 5 from the half angle pi q (also the depth's) and a fixed turn per t.
        const float ch = halfTurns[i].x, sh = halfTurns[i].y;
        const float2 whole{1 - 2 * sh * sh, 2 * sh * ch};
        const float2 turn = ringTurns[t];
        const float ca = whole.x * turn.x - whole.y * turn.y, sa = whole.y * turn.x + whole.x * turn.y;
        pullTo({c.x + R * ca, c.y + R * sa, R * ch - 500}, 0.05f);
        break;
    }
    case 5: { // a sphere, moved with the centroid
        const float3 p = spherePoints[i];
        const float s = 3 * r;
        pullTo({p.x * s + screenSize.x / 2 + 3 * (C.x - c.x), p.y * s + screenSize.y / 2 + 3 * (C.y - c.y),
                p.z * s - 500},
               0.1f);
        break;
    }
    case 7: {                                     // petals
        const float2 cs = spin(frame3D.swing500); // angle i x 0.01 + tick x 500
        const float rd = r * D;
        const float ca = cs.x, sa = cs.y;
        float u, v;
        switch (t) {
        case 0:
        case 2:
            u = 0.2f * rd * ca;
            v = rd * sa;
            break;
        case 1:
        case 3:
            u = rd * ca;
            v = 0.2f * rd * sa;
            break;
        default:
            u = 0.25f * rd * ca;
            v = 0.25f * rd * sa;
            break;
        }
        const PetalTurns& turns = petalTurns;
        const float2 o{u * turns.c[t] - v * turns.s[t], u * turns.s[t] + v * turns.c[t]};
        const float z = static_cast<float>(randMod(rng, frame3D.petalDepthSpan)) - 500 - head.z;
        const float2 d = (C - o) - float2{head.x, head.y};
        const float2 dir = headingOf(d.x, d.y);
        // e = atan2(z, |(d, z)|), so sin e = z / sqrt(|(d, z)|^2 + z^2).
        const float spanSq = d.x * d.x + d.y * d.y + 2 * z * z;
        const float sinE = spanSq == 0 ? 0.0f : z / std::sqrt(spanSq);
        const float m = D * 0.003f * k;
        pw.x += m * dir.x;
        pw.y += m * dir.y;
        pw.z += m * sinE;
        addPower();
        pw = pw * 0.94f;
        break;
    }
    case 9: {                                                 // a spiral tube around the centroid
        const float ch = halfTurns[i].x, sh = halfTurns[i].y; // of the half turn pi q
        const float R = D * 0.5f * 2 * r * sh;
        const float z = -500 - 1000 * r * (2 * sh * ch); // sin(2 pi q) by the double angle
        // turn: (cos, sin) of the tube's angle (angle3D).
        pullTo({c.x + R * turn.x + (C.x - c.x), c.y + R * turn.y + (C.y - c.y), z}, 0.03f * k);
        break;
    }
    case 10: { // columns under the ten fingers
        const float2 f = touch->current[i % 10];
        const float3 target{f.x, f.y, static_cast<float>(i / -10) * 2.5f};
        shapeTargets[i] = target;
        const float3 d = target - float3{head.x, head.y, head.z};
        const float2 dir = headingOf(d.x, d.y);
        const float sinE = sinAtan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
        pw.x += dir.x * D * 0.003f * k;
        pw.y += dir.y * D * 0.003f * k;
        pw.z += sinE * 0.01f * D * k;
        addPower();
        pw = pw * (0.99f - 0.02f * static_cast<float>(i + 1) / 40000);
        break;
    }
    default:
        break;
    }
}

// The rule for one finger count over a range of particles; the count is fixed for the whole loop, so each
// loop holds only its own case.
template <int Fingers> void StarVertex::loop3D(int begin, int end) {
    if constexpr (Fingers == 4) {
        orbits3D(begin, end);
    } else if constexpr (Fingers == 6) {
        arms3D(begin, end);
    } else if constexpr (Fingers == 8) {
        loops3D(begin, end);
    } else if constexpr (Fingers == 3 || Fingers == 9) {
        // The block's cosines and sines first, all together (one library call per particle would be a long
        // serial chain), then the steps.
        constexpr int size = modes::blockSize;
        std::array<float, size> angle{}, c{}, s{};
        for (int first = begin; first < end; first += size) {
            const int n = std::min(size, end - first);
            for (int b = 0; b < n; ++b)
                angle[b] = angle3D<Fingers>(first + b);
            sinCosBlock<size>(angle, n, c, s);
            for (int b = 0; b < n; ++b)
                step3D<Fingers>(first + b, {c[b], s[b]});
        }
    } else {
        for (int i = begin; i < end; ++i)
            step3D<Fingers>(i, {});
    }
}

// Four fingers: orbiting the fingers in turn, a block of particles at a time: the steering vectors from
// each particle's current finger, the block's square roots and divisions together (SteerBlock), then the
// switch to the next finger, the random pull strength (one draw per particle, in index order) and the push.
void StarVertex::orbits3D(int begin, int end) {
    SteerBlock steer;
    const float D = diagonal, k = stepFactor;
    const float r = frame3D.r;
    const float2 c = screenCenter;
    const float m0 = (D * 0.003f) * (r * D * 0.002f);
    for (int first = begin; first < end; first += SteerBlock::size) {
        const int n = std::min(SteerBlock::size, end - first);
        for (int b = 0; b < n; ++b) {
            const int i = first + b;
            const float4 head = positionBuffer[2 * i];
            positionBuffer[2 * i + 1] = head;
            const std::uint32_t g = particleKind[i];
            const float2 f = *sortedTouches[g < touchSlots ? g : 0]; // other modes may leave larger indices
            const float2 d = float2{head.x, head.y} - f;
            steer.dx[b] = d.x;
            steer.dy[b] = d.y;
            steer.rise[b] = minSide / 2 - length(c - float2{head.x, head.y}) - 500 - head.z;
        }
        steer.solve<false>(n);
        for (int b = 0; b < n; ++b) {
            const int i = first + b;
            if (steer.len[b] < 0.16f * D) particleKind[i] = modes::nextOfFour(particleKind[i], i % 5);
            const float q = orbitStrength[rng() % 50];
            steer.push(b, positionBuffer[2 * i], power[i], m0 * q * k, 1, 0.965f);
        }
    }
}

// Eight fingers: swinging loops around the centroid, a block of particles at a time: the loop offsets and
// steering vectors per particle, the block's square roots and divisions together (SteerBlock), then the push.
void StarVertex::loops3D(int begin, int end) {
    SteerBlock steer;
    const float D = diagonal, k = stepFactor;
    const float2 C = frame3D.centroid;
    const float2 swing = frame3D.swing1000;
    const float H = 8 * D * frame3D.r;
    for (int first = begin; first < end; first += SteerBlock::size) {
        const int n = std::min(SteerBlock::size, end - first);
        for (int b = 0; b < n; ++b) {
            const int i = first + b;
            const float4 head = positionBuffer[2 * i];
            positionBuffer[2 * i + 1] = head;
            // (cos, sin) of i x 0.01 + tick x 1000 by the angle sum of the per-index table and the swing.
            const float2 base = indexAngles[i];
            const float ca = base.x * swing.x - base.y * swing.y, sa = base.y * swing.x + base.x * swing.y;
            float2 o;
            float w;
            switch (i % 5) {
            case 0:
                o = {0.2f * H * ca, 0.5f * H * ca};
                w = 0.5f * H * sa;
                break;
            case 1:
                o = {0.5f * H * sa, 0.2f * H * sa};
                w = 0.5f * H * ca;
                break;
            case 2:
                o = {-0.5f * H * sa, 0.2f * H * sa};
                w = 0.5f * H * ca;
                break;
            case 3:
                o = {-0.2f * H * ca, 0.5f * H * ca};
                w = 0.5f * H * sa;
                break;
            default:
                o = {0.2f * H * ca, 0.5f * H * sa};
                w = 0.5f * H * std::sin(static_cast<float>(i) * 0.015f + tick * 1000);
                break;
            }
            const float2 d = float2{head.x, head.y} - (C - o);
            steer.dx[b] = d.x;
            steer.dy[b] = d.y;
            steer.rise[b] = w - 500 - head.z;
        }
        steer.solve<false>(n);
        const float m = D * 0.006f * k;
        for (int b = 0; b < n; ++b) {
            const int i = first + b;
            steer.push(b, positionBuffer[2 * i], power[i], m, 1, 0.97f);
        }
    }
}

// Six fingers: spiralling arms, a block of particles at a time: the arm offsets and steering vectors per
// particle, then the block's square roots and divisions together (SteerBlock), then the push.
void StarVertex::arms3D(int begin, int end) {
    SteerBlock steer;
    const float D = diagonal, k = stepFactor;
    const float r = frame3D.r;
    const float2 C = frame3D.centroid;
    const float2 swing = frame3D.swing500;
    for (int first = begin; first < end; first += SteerBlock::size) {
        const int n = std::min(SteerBlock::size, end - first);
        for (int b = 0; b < n; ++b) {
            const int i = first + b;
            const float4 head = positionBuffer[2 * i];
            positionBuffer[2 * i + 1] = head;
            const float fi = static_cast<float>(i);
            const int t = i % 5;
            // (cos, sin) of i x 0.01 + tick x 500 by the angle sum of the per-index table and the swing.
            const float2 base = indexAngles[i];
            const float2 cs{base.x * swing.x - base.y * swing.y, base.y * swing.x + base.x * swing.y};
            const float rho = 6 - 0.0001f * fi;
            const float rd = r * D;
            float2 o{};
            if (t < 4) {
                float u, v;
                switch (t) {
                case 0:
                    u = rd / rho * cs.x;
                    v = rd * cs.y;
                    break;
                case 1:
                    u = rd * cs.x;
                    v = rd / rho * cs.y;
                    break;
                case 2:
                    u = rd / rho * cs.x;
                    v = rd * cs.y;
                    break;
                default: {
                    // cos(i x 0.03 + tick x 500) by the triple angle of i x 0.01 and the angle sum.
                    const float c1 = base.x, s1 = base.y;
                    const float c3 = c1 * (4 * c1 * c1 - 3), s3 = s1 * (3 - 4 * s1 * s1);
                    u = rd * (c3 * swing.x - s3 * swing.y);
                    v = rd / rho * cs.y;
                    break;
                }
                }
                const float gc = frame3D.turnCos[t], gs = frame3D.turnSin[t];
                o = {u * gc - v * gs, u * gs + v * gc};
            }
            const float2 d = float2{head.x, head.y} - (C - o);
            steer.dx[b] = d.x;
            steer.dy[b] = d.y;
            steer.rise[b] = head.z + 500;
            steer.ex[b] = o.x;
            steer.ey[b] = o.y;
        }
        steer.solve<true>(n);
        for (int b = 0; b < n; ++b) {
            const int i = first + b;
            const float fi = static_cast<float>(i);
            steer.push(b, positionBuffer[2 * i], power[i], D * k * (1e-7f + 2e-7f * fi), -1,
                       0.8f + 1e-7f * fi * k);
        }
    }
}

float3 StarVertex::arcball(float2 p) const {
    const float m = minSide;
    if (m <= 1) return {0, 0, 1}; // no usable sphere on a degenerate drawable
    float len = length(p);
    if (len > m - 1) {
        p = p * ((m - 1) / len);
        len = m - 1;
    }
    return {p.x / m, p.y / m, std::sqrt(m * m - len * len) / m};
}

void StarVertex::updateCamera3D() {
    const float2 c = screenCenter;
    if (fingerCount == 2 && touchPoints && touchPrevPoints) {
        if (pinchStart[1].x == 0 && pinchStart[1].y == 0) {
            pinchStartZoom = zoom;
            pinchStart = {touchPoints[0], touchPoints[1]};
        }
        // Fingers that started at one point give no ratio: keep the zoom for this frame.
        const float startSpan = length(pinchStart[1] - pinchStart[0]);
        if (startSpan > 0) zoom = pinchStartZoom * length(touchPoints[1] - touchPoints[0]) / startSpan;
        dragStart = (touchPrevPoints[0] + touchPrevPoints[1]) / 2 - c;
        dragCurrent = (touchPoints[0] + touchPoints[1]) / 2 - c;
        arcStart = arcball(dragStart);
        arcCurrent = arcball(dragCurrent);
        dragMomentum = dragMomentum + (dragCurrent - dragStart) * 1.7f;
    } else {
        const float f = deltaMs / 1000;
        zoom = zoom * (1 - f) + f;
    }

    const float scaled = zoom * sound.burst; // the beat's burst: the whole field swells for a moment
    const Mat4 scale = mat4Scale(scaled, scaled, scaled);
    rotation = normalize(rotation);
    Mat4 model = mat4Rotation(rotation);

    if (touch->ended) rotation = slerp(rotation, Quat{}, deltaMs * 0.003f);

    dragMomentum = dragMomentum * 0.77f;
    dragCurrent = dragStart + dragMomentum;
    arcCurrent = arcball(dragCurrent);

    // Shortest arc from arcStart to arcCurrent.
    const float3 axis = cross(arcStart, arcCurrent);
    const float s = std::sqrt(2 * (1 + dot(arcStart, arcCurrent)));
    dragRotation = s > 1e-6f ? Quat{s / 2, axis.x / s, axis.y / s, axis.z / s} : Quat{};
    rotation = normalize(dragRotation * rotation);

    const Mat4 toCenter = mat4Translate(-c.x, -c.y, 500);
    model = model * scale;
    Mat4 view = mat4Translate(0, 0, -1500) * (model * toCenter);
    const Mat4 projection = mat4Perspective(0.8726646f, screenSize.x / screenSize.y, 0.1f, -1000);
    viewProjection = projection * view;
}
