// The linear mode (play mode 4): every particle is drawn as a ray pointing away from the screen centre (the
// tail is placed by the shared colour step) while the fingers swirl, scatter and recolour the particles.
// Damping acts on all three velocity components.
#include "BlockSinCos.h"
#include "FingerOrder.h"
#include "FlatModes.h"
#include "LinearRays.h"
#include "RuleLoop.h"
#include "VectorPath.h"

#include <array>
#include <cmath>

namespace modes {
namespace {

struct Linear {
    static constexpr ColourStep colour = colourStepOf(PlayMode::linear);
    // Only a scatter (one and two fingers) paints a particle; four and five fingers work on the buffers.
    template <int Fingers> static constexpr bool stepsUseColourWith = Fingers == 1 || Fingers == 2;
    static constexpr int maxFingers = 5;
    static constexpr bool assertsFingers = true;
    // Four and five fingers draw their random numbers in the particles' order and read nothing but their own
    // particle: they run a block at a time (steps); one to three fingers particle by particle (step).
    template <int Fingers> static constexpr bool byBlock = Fingers == 4 || Fingers == 5;
    // Their steps end with the colour step in the same pass over the block in the frame's loop.
    template <int Fingers> static constexpr bool colourInSteps = byBlock<Fingers>;

    const ModeFrame& f;
    std::uint32_t* kind;
    EngineRandom& rng;
    float4* ends;    // head, tail of each particle
    float4* colours; // head colour, tail colour
    float3* velocity;
    float pulse = 0;      // three fingers: |sin(tick x 200)|
    float perimeter = 0;  // four fingers: P / D
    float spiralFade = 0; // five fingers: deltaMs / 100
    // Four fingers: the palette colour of the circling particles, by i mod 5, repeated along the length of a
    // block so that particle i of a block starting at b reads entry b mod 5 + (i - b).
    std::array<float3, blockSize + 4> circleColour{};

    // Worked out for the current block of particles, by the particle's place in the block: four fingers the
    // sine of tick x 0.02 x i, the random draws and the direction of the kick (random, or to the finger
    // circled), five fingers the cosine and sine of the heading and the radial unit vector.
    mutable std::array<float, blockSize> angle{}, sine{}, cosine{}, dirX{}, dirY{}, factor{};
    mutable LinearRays rays;

    Linear(StarVertex& field, const ModeFrame& frame)
        : f(frame), kind(field.particleKind), rng(field.rng), ends(field.positionBuffer.data()),
          colours(field.colorBuffer.data()), velocity(field.power), rays(frame) {
        pulse = std::fabs(std::sin(f.tick * 200));
        perimeter = ratio(f.P, f.D);
        spiralFade = f.dt / 100;
        for (int k = 0; k < static_cast<int>(circleColour.size()); ++k)
            circleColour[k] = f.colour(f.paletteCursor + 4 * (k % 5));
    }

    // The end of a four- or five-finger step of the n particles from begin, pushed by (dirX, dirY): the tail
    // follows the head, the velocity is pushed, moves the head and is damped by d (depth too), and the head's
    // colour blends towards target(k) by t (alpha unchanged). WithColourStep: the colour step follows in the
    // same pass, on the moved heads kept in the rays' arrays.
    template <bool WithColourStep, class Target>
    void pushMoveBlend(int begin, int n, float d, float t, const Target& target) const {
        const auto blend = [](float4& colour, float3 c, float by) {
            colour.x = colour.x * (1 - by) + c.x * by;
            colour.y = colour.y * (1 - by) + c.y * by;
            colour.z = colour.z * (1 - by) + c.z * by;
        };
        if constexpr (!WithColourStep) {
            for (int k = 0; k < n; ++k) {
                const int i = begin + k;
                float4 head = ends[2 * i];
                ends[2 * i + 1] = head;
                float3 v = velocity[i];
                v.x += dirX[k];
                v.y += dirY[k];
                head.x += v.x;
                head.y += v.y;
                ends[2 * i] = head;
                velocity[i] = v * d;
                blend(colours[2 * i], target(k), t);
            }
        } else {
            for (int k = 0; k < n; ++k) {
                const int i = begin + k;
                const float4 head = ends[2 * i];
                float3 v = velocity[i];
                v.x += dirX[k];
                v.y += dirY[k];
                rays.x[k] = head.x + v.x;
                rays.y[k] = head.y + v.y;
                velocity[i] = v * d;
            }
            rays.compute(n);
            const float fade = f.fade;
            const float3 base = f.base;
            for (int k = 0; k < n; ++k) {
                const int i = begin + k;
                float4 head = ends[2 * i];
                head.x = rays.x[k];
                head.y = rays.y[k];
                blend(colours[2 * i], target(k), t);
                blend(colours[2 * i], base, fade);
                colours[2 * i + 1] = {};
                // The tail has followed the head: the depth and w are the head's.
                rays.place(&ends[2 * i], k, head, head);
            }
        }
    }

    // The swirl of a particle at offset d from its centre with strength g for the turn and h for the pull.
    static float2 swirl(float2 d, float h, float g) { return {-h * d.x - g * d.y, g * d.x - h * d.y}; }

    // One to three fingers.
    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers >= 1 && Fingers <= 3) q.follow();
        if constexpr (Fingers == 1) {
            const float2 d = f.t[0] - q.at();
            const float dl = length(d);
            if (dl < 0.015f * f.D) {
                q.scatter();
                q.paint(f.colour(f.paletteCursor + q.i), 1);
            } else {
                const float h = ratio(10, dl * dl + 2 * f.D);
                q.push(swirl(d, h, q.i % 2 == 0 ? h : -h) * -(f.D * 0.01f));
            }
            q.finish3(0.85f);
        } else if constexpr (Fingers == 2) {
            const int j = q.i % 2;
            const float2 d = f.t[j] - q.at();
            const float dd = d.x * d.x + d.y * d.y;
            const float2 o = f.t[1 - j] - q.at();
            // On the finger itself the pull is unbounded: that particle scatters too.
            if (dd == 0 || length(o) < 10 / dd * f.D * 290) {
                q.scatter();
                q.paint(f.base, 1);
            } else {
                const float h = 10 / dd;
                q.push(swirl(d, h, j == 0 ? h : -h) * -(f.D * 0.025f));
            }
            q.finish3(0.9f);
        } else if constexpr (Fingers == 3) {
            const float2 d = (f.C - q.at()) * pulse;
            const float h = ratio(10, d.x * d.x + d.y * d.y + f.D);
            q.push(swirl(d, h, h) * -(ratio(f.P, f.D) * f.D * 0.015f));
            q.finish3(0.97f);
        }
    }

    // Four and five fingers for particles begin..end-1 (at most a block): the tail follows the head, the
    // velocity is steered, the head moves, the colour blends, the velocity is damped.
    template <int Fingers, bool WithColourStep = false> void steps(int begin, int end) const {
        const int n = end - begin;
        if constexpr (Fingers == 4) {
            const float rate = f.tick * 0.02f;
            for (int k = 0; k < n; ++k)
                angle[k] = rate * static_cast<float>(begin + k);
            engine_math::sinCosBlock<blockSize>(angle, n, cosine, sine);
            // All but the first third circle the fingers in one of five orders (e = i mod 5), each order in
            // its own palette colour: near the finger it circles (particleKind), a particle moves on to the
            // next one of its order; it is kicked towards (away from, r < 0) that finger.
            // The random draws of the block in the particles' order: the first third's kick direction r1, r2
            // from -5000..5000, the rest's factor r = -(75..124) / 1000.
            const int rest = f.N / 3 > begin ? (f.N / 3 - begin < n ? f.N / 3 - begin : n) : 0;
            for (int k = 0; k < rest; ++k) {
                dirX[k] = static_cast<float>(rng() % 10001 - 5000);
                dirY[k] = static_cast<float>(rng() % 10001 - 5000);
            }
            for (int k = rest; k < n; ++k)
                factor[k] = static_cast<float>((rng() % 50 + 75) * -0.001);
            for (int k = 0; k < rest; ++k) {
                const float len = std::sqrt(dirX[k] * dirX[k] + dirY[k] * dirY[k]);
                const float divisor = len > 1e-6f ? len : 1; // normalizeSmall
                dirX[k] = dirX[k] / divisor;
                dirY[k] = dirY[k] / divisor;
            }
            const float near = (f.D / 6) * (f.D / 6);
            for (int k = rest; k < n; ++k) {
                const int i = begin + k;
                const float2 at{ends[2 * i].x, ends[2 * i].y};
                // Selects rather than branches (which particles are near their finger changes from one to
                // the next): the finger's slot as ModeFrame::sorted reads it, nextOfFour from its table, and
                // normalizeSmall's division by 1 for a vector it leaves alone.
                std::uint32_t j = kind[i];
                const float2 h = at - f.s[j < StarVertex::touchSlots ? j : 0];
                j = h.x * h.x + h.y * h.y < near ? nextOfFourTable[i % 5][j < 3 ? j : 3] : j;
                kind[i] = j;
                const float2 d = at - f.s[j < StarVertex::touchSlots ? j : 0];
                const float len = std::sqrt(d.x * d.x + d.y * d.y);
                const float divisor = len > 1e-6f ? len : 1;
                dirX[k] = d.x / divisor;
                dirY[k] = d.y / divisor;
            }
            // The first third: a random kick, the colour towards the base colour. The rest: kicked along
            // their direction by |sin(tick x 0.02 x i)| r, the colour towards their order's.
            const float kick = f.D * 0.00005f, k0 = f.k, D = f.D, fade = f.fade;
            const float3 base = f.base;
            for (int k = 0; k < rest; ++k) {
                dirX[k] = dirX[k] * kick * k0;
                dirY[k] = dirY[k] * kick * k0;
            }
            for (int k = rest; k < n; ++k) {
                const float speed = std::fabs(sine[k]) * D * 0.005f * perimeter * factor[k];
                dirX[k] = dirX[k] * speed * k0;
                dirY[k] = dirY[k] * speed * k0;
            }
            const float3* orderColour = &circleColour[begin % 5];
            pushMoveBlend<WithColourStep>(begin, n, 0.94f, fade,
                                          [&](int k) { return k < rest ? base : orderColour[k]; });
        } else if constexpr (Fingers == 5) {
            // A spiral around the centroid, coloured by the distance from the screen centre: the velocity is
            // steered by D / 1000 along the heading atan2(d) + b, with d the offset from the centroid and
            // b = +-5 |d| / D + 0.2 pi i / N; the colour blends towards the palette colour of the moved
            // head's shade (its distance from the screen centre over half the diagonal, x 20).
            // The heading's cosine and sine come from the angle sum with (cos, sin) atan2(d) = d / |d|
            // ((1, 0) on the centroid, as atan2(0, 0) = 0), which saves the atan2 call.
            const float spread = static_cast<float>(0.2 * engine_math::pi);
            const float count = static_cast<float>(f.N);
            for (int k = 0; k < n; ++k) {
                const int i = begin + k;
                const float4 p = ends[2 * i];
                const float dx = p.x - f.C.x, dy = p.y - f.C.y;
                const float r = std::sqrt(dx * dx + dy * dy + p.z * p.z + p.w * p.w);
                const float turn = ratio(5 * r, f.D);
                angle[k] = (i % 2 == 0 ? turn : -turn) + spread * ratio(static_cast<float>(i), count);
                const float len = std::sqrt(dx * dx + dy * dy);
                const float inv = 1 / (len == 0 ? 1 : len);
                dirX[k] = len == 0 ? 1 : dx * inv;
                dirY[k] = len == 0 ? 0 : dy * inv;
            }
            engine_math::sinCosBlock<blockSize>(angle, n, cosine, sine);
            const float s = f.D * 0.001f, k0 = f.k, cx = f.W / 2, cy = f.H / 2, half = f.D / 2;
            for (int k = 0; k < n; ++k) {
                const float4 p = ends[2 * (begin + k)];
                const float3 v = velocity[begin + k];
                // The push along the heading (stored over the radial vector), and the moved head's shade.
                const float px = (dirX[k] * cosine[k] - dirY[k] * sine[k]) * s * k0;
                const float py = (dirY[k] * cosine[k] + dirX[k] * sine[k]) * s * k0;
                dirX[k] = px;
                dirY[k] = py;
                const float hx = (p.x + (v.x + px)) - cx, hy = (p.y + (v.y + py)) - cy;
                factor[k] = ratio(std::sqrt(hx * hx + hy * hy + p.z * p.z + p.w * p.w), half) * 20;
            }
            pushMoveBlend<WithColourStep>(begin, n, 0.96f, spiralFade, [&](int k) {
                return f.colour(engine_math::truncToInt(factor[k]));
            });
        }
    }
};
} // namespace

// Four and five fingers work on whole blocks in loops that run several particles at once: they take the copy
// of the frame's loop for the field's vector path, up to AVX-512 (eight doubles of the block sine and cosine,
// sixteen floats of the other loops at a time). The other counts go particle by particle and measure no
// faster in a wider copy.
void runLinear(StarVertex& field, int begin, int end) {
    const auto frame = [&] { runRule<Linear>(field, begin, end); };
    if (field.fingerCount == 4 || field.fingerCount == 5)
        runOnPath<VectorPath::avx512>(field.vectorPath, frame);
    else
        frame();
}

} // namespace modes

bool StarVertex::UpdateLinear(int i) {
    modes::stepOne<modes::Linear>(*this, i, "UpdateLinear", "ParticleLINEAR");
    return true;
}
