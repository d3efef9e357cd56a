// The linear mode (play mode 4): every particle is drawn as a ray pointing away from the screen centre (the
// tail is placed by the shared colour step) while the fingers swirl, scatter and recolour the particles.
// Damping acts on all three velocity components.
#include "FlatModes.h"
#include "ParticleOps.h"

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
    float pulse = 0; // three fingers: |sin(tick x 200)|

    Linear(StarVertex& field, const ModeFrame& frame) : f(frame), kind(field.particleKind) {
        pulse = std::fabs(std::sin(f.tick * 200));
    }

    // The swirl of a particle at offset d from its centre with strength g for the turn and h for the pull.
    static float2 swirl(float2 d, float h, float g) { return {-h * d.x - g * d.y, g * d.x - h * d.y}; }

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
            const float fc = f.dt / 1000;
            if (q.i < f.N / 3) {
                q.randomKick(f.D * 0.00005f);
                q.blend(f.base, fc);
            } else {
                // The rest circle the fingers in one of five orders, each order in its own palette colour.
                const int e = q.i % 5;
                q.blend(f.colour(f.paletteCursor + 4 * e), fc);
                std::uint32_t& j = kind[q.i];
                const float2 h = q.at() - f.sorted(j);
                if (h.x * h.x + h.y * h.y < (f.D / 6) * (f.D / 6)) j = nextOfFour(j, e);
                const float s = std::fabs(std::sin(f.tick * 0.02f * q.fi()));
                const float r = static_cast<float>((q.rng() % 50 + 75) * -0.001);
                q.kick(q.at() - f.sorted(j), s * f.D * 0.005f * ratio(f.P, f.D) * r);
            }
            q.finish3(0.94f);
        } else if constexpr (Fingers == 5) {
            // A spiral around the centroid, coloured by the distance from the screen centre. The heading is
            // atan2(d) + b: its cosine and sine come from the angle sum with (cos, sin) atan2(d) = d / |d|
            // ((1, 0) on the centroid, as atan2(0, 0) = 0), which saves the atan2 call.
            const float4& p = q.head;
            const float dx = p.x - f.C.x, dy = p.y - f.C.y;
            const float r = std::sqrt(dx * dx + dy * dy + p.z * p.z + p.w * p.w);
            const float turn = ratio(5 * r, f.D);
            const float b = (q.i % 2 == 0 ? turn : -turn) + static_cast<float>(0.2 * engine_math::pi) *
                                                                ratio(q.fi(), static_cast<float>(f.N));
            const float2 radial = engine_math::headingOf(dx, dy);
            const float cb = std::cos(b), sb = std::sin(b);
            q.steer(float2{radial.x * cb - radial.y * sb, radial.y * cb + radial.x * sb}, f.D * 0.001f);
            q.head.x += q.v.x;
            q.head.y += q.v.y;
            const float cx = p.x - f.W / 2, cy = p.y - f.H / 2;
            const float m = std::sqrt(cx * cx + cy * cy + p.z * p.z + p.w * p.w);
            q.blend(f.colour(engine_math::truncToInt(ratio(m, f.D / 2) * 20)), f.dt / 100);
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
