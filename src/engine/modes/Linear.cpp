// The linear mode (play mode 4): every particle is drawn as a ray pointing away from the screen centre (the
// tail is placed by the shared colour step) while the fingers swirl, scatter and recolour the particles.
// Damping acts on all three velocity components.
#include "BlockSinCos.h"
#include "FlatModes.h"
#include "ParticleOps.h"

#include <array>
#include <cmath>

namespace modes {
namespace {

struct Linear {
    static constexpr ColourStep colour = ColourStep::BlendLinear;
    static constexpr bool stepsUseColour = true;
    static constexpr int maxFingers = 5;
    static constexpr bool assertsFingers = true;

    const ModeFrame& f;
    std::uint32_t* kind;
    EngineRandom& rng;
    const float4* heads;
    const float3* velocity;
    float pulse = 0;      // three fingers: |sin(tick x 200)|
    float perimeter = 0;  // four fingers: P / D
    float spiralFade = 0; // five fingers: deltaMs / 100

    // Worked out for the current block of particles before their steps (prepare), by the particle's place in
    // the block: four fingers the sine of tick x 0.02 x i, the random draws and the direction of the kick
    // (random, or to the finger circled), five
    // fingers the velocity steered along the spiral and the palette shade of the head it moves to.
    mutable int blockBegin = 0;
    mutable std::array<float, blockSize> angle{}, sine{}, cosine{}, dirX{}, dirY{}, factor{}, velX{}, velY{},
        shade{};

    Linear(StarVertex& field, const ModeFrame& frame)
        : f(frame), kind(field.particleKind), rng(field.rng), heads(field.positionBuffer.data()),
          velocity(field.power) {
        pulse = std::fabs(std::sin(f.tick * 200));
        perimeter = ratio(f.P, f.D);
        spiralFade = f.dt / 100;
    }

    // The swirl of a particle at offset d from its centre with strength g for the turn and h for the pull.
    static float2 swirl(float2 d, float h, float g) { return {-h * d.x - g * d.y, g * d.x - h * d.y}; }

    template <int Fingers> void prepare(int begin, int end) const {
        blockBegin = begin;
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
            // from -5000..5000, the rest's factor r = -(75..124) / 1000. The steps draw nothing else.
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
                const float2 at{heads[2 * i].x, heads[2 * i].y};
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
        } else if constexpr (Fingers == 5) {
            // The heading is atan2(d) + b, d the offset from the centroid: its cosine and sine come from the
            // angle sum with (cos, sin) atan2(d) = d / |d| ((1, 0) on the centroid, as atan2(0, 0) = 0),
            // which saves the atan2 call.
            const float spread = static_cast<float>(0.2 * engine_math::pi);
            const float count = static_cast<float>(f.N);
            std::array<float, blockSize> radialX, radialY;
            for (int k = 0; k < n; ++k) {
                const int i = begin + k;
                const float4 p = heads[2 * i];
                const float dx = p.x - f.C.x, dy = p.y - f.C.y;
                const float r = std::sqrt(dx * dx + dy * dy + p.z * p.z + p.w * p.w);
                const float turn = ratio(5 * r, f.D);
                angle[k] = (i % 2 == 0 ? turn : -turn) + spread * ratio(static_cast<float>(i), count);
                const float len = std::sqrt(dx * dx + dy * dy);
                const float inv = 1 / (len == 0 ? 1 : len);
                radialX[k] = len == 0 ? 1 : dx * inv;
                radialY[k] = len == 0 ? 0 : dy * inv;
            }
            engine_math::sinCosBlock<blockSize>(angle, n, cosine, sine);
            // The velocity steered along the heading (velX, velY), and the shade of the moved head: its
            // distance from the screen centre over half the diagonal, x 20.
            const float s = f.D * 0.001f;
            for (int k = 0; k < n; ++k) {
                const float4 p = heads[2 * (begin + k)];
                const float3 v = velocity[begin + k];
                velX[k] = v.x + (radialX[k] * cosine[k] - radialY[k] * sine[k]) * s * f.k;
                velY[k] = v.y + (radialY[k] * cosine[k] + radialX[k] * sine[k]) * s * f.k;
                const float cx = (p.x + velX[k]) - f.W / 2, cy = (p.y + velY[k]) - f.H / 2;
                const float m = std::sqrt(cx * cx + cy * cy + p.z * p.z + p.w * p.w);
                shade[k] = ratio(m, f.D / 2) * 20;
            }
        }
    }

    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers >= 1 && Fingers <= 5) q.follow();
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
        } else if constexpr (Fingers == 4) {
            const float fc = f.fade;
            if (q.i < f.N / 3) {
                // A random kick (the drawn direction: prepare).
                q.steer(float2{dirX[q.i - blockBegin], dirY[q.i - blockBegin]}, f.D * 0.00005f);
                q.blend(f.base, fc);
            } else {
                // The rest circle the fingers (the finger and its direction: prepare).
                q.blend(f.colour(f.paletteCursor + 4 * (q.i % 5)), fc);
                const float s = std::fabs(sine[q.i - blockBegin]); // |sin(tick x 0.02 x i)|
                const float r = factor[q.i - blockBegin];
                q.steer(float2{dirX[q.i - blockBegin], dirY[q.i - blockBegin]},
                        s * f.D * 0.005f * perimeter * r);
            }
            q.finish3(0.94f);
        } else if constexpr (Fingers == 5) {
            // A spiral around the centroid, coloured by the distance from the screen centre (prepare): the
            // velocity steered by D / 1000 along the heading atan2(d) + b, with d the offset from the
            // centroid and b = +-5 |d| / D + 0.2 pi i / N; the palette colour of the moved head's shade.
            const int k = q.i - blockBegin;
            q.v.x = velX[k];
            q.v.y = velY[k];
            q.head.x += q.v.x;
            q.head.y += q.v.y;
            q.blend(f.colour(engine_math::truncToInt(shade[k])), spiralFade);
            q.v = q.v * 0.96f;
        }
    }
};

} // namespace

void runLinear(StarVertex& field, int begin, int end) {
    runRule<Linear>(field, begin, end);
}

} // namespace modes

bool StarVertex::UpdateLinear(int i) {
    modes::stepOne<modes::Linear>(*this, i, "UpdateLinear", "ParticleLINEAR");
    return true;
}
