// The particle mode (play mode 1): fingers pull the particles in; two fingers make them jitter around the
// centroid, three and four send them round the fingers in turn, and five make them shuttle between the
// centroid and points on a circle around it (boomTargets, boomArmed). Colours come from the shared colour
// step.
#include "FingerOrder.h"
#include "FlatModes.h"
#include "RuleLoop.h"

namespace modes {
namespace {

using engine_math::angleTable;

struct Boom {
    static constexpr ColourStep colour = colourStepOf(PlayMode::particle);
    static constexpr bool stepsUseColour = false;
    static constexpr int maxFingers = 5;
    static constexpr bool assertsFingers = true;

    const ModeFrame& f;
    std::uint32_t* kind;
    float3* targets;
    std::uint8_t* armed;

    Boom(StarVertex& field, const ModeFrame& frame)
        : f(frame), kind(field.particleKind), targets(field.boomTargets), armed(field.boomArmed) {}

    // A random point on the circle of radius (W / 2) x scale around the centroid.
    static float2 onCircle(ModeParticle& q, float scale) {
        const int a = q.rng() % 628;
        return q.f.C + float2{angleTable().cos[a], angleTable().sin[a]} * (q.f.W / 2 * scale);
    }

    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers >= 1 && Fingers <= 5) q.follow();
        if constexpr (Fingers == 1) {
            q.kick(q.at() - f.t[0], -f.D / 1500);
            q.finish(0.98f);
        } else if constexpr (Fingers == 2) {
            const int r = q.rng();
            if (q.fi() < static_cast<float>(f.N) / 2) {
                // The first half moves in or out along the radius, and collapses onto the centroid once it
                // has strayed more than the edge margin off the screen.
                const float h = static_cast<float>((r % 101) * 0.1 - 5);
                if (q.head.x < -f.E || q.head.x > f.W + f.E || q.head.y < -f.E || q.head.y > f.H + f.E)
                    q.placeBoth(f.C);
                else
                    q.kick(q.at() - f.C, -(f.D / 1000) * f.PS * h);
                q.finish(0.95f);
            } else {
                const float r1 = static_cast<float>(r % 10001 - 5000);
                const float r2 = static_cast<float>(q.rng() % 10001 - 5000);
                q.kick({r1, r2}, f.M / 38400);
                q.finish(0.99f);
            }
        } else if constexpr (Fingers == 3) {
            std::uint32_t j = kind[q.i];
            const float2 h = q.at() - f.sorted(j);
            if (h.x * h.x + h.y * h.y < (f.M / 5) * (f.M / 5)) {
                j = j >= 2 ? 0 : j + 1;
                kind[q.i] = j;
            }
            const float n = static_cast<float>(f.N);
            q.kick(q.at() - f.sorted(j),
                   -(f.D / 700 - (n / 40000) * (f.D / 3200) * static_cast<float>(q.i % 3) +
                     (q.fi() / 20) * f.D / 9600000));
            q.finish(0.96f);
        } else if constexpr (Fingers == 4) {
            std::uint32_t j = kind[q.i];
            const float2 h = q.at() - f.finger(j);
            if (h.x * h.x + h.y * h.y < (f.D / 7) * (f.D / 7)) {
                j = nextOfFour(j, q.i % 5);
                kind[q.i] = j;
            }
            q.kick(q.at() - f.finger(j), -((f.D / 800) * f.PS + (f.D * q.fi() / 4800000) / 20));
            q.finish(0.98f);
        } else if constexpr (Fingers == 5) {
            float3& target = targets[q.i];
            float2 B{target.x, target.y};
            const float2 h = q.at() - B;
            if (h.x * h.x + h.y * h.y < (f.D / 20) * (f.D / 20)) {
                if (armed[q.i] == 1) {
                    B = onCircle(q, f.PS);
                    armed[q.i] = 0;
                } else {
                    B = f.C;
                    armed[q.i] = 1;
                }
            }
            if (B.x == 0 && B.y == 0) B = onCircle(q, 2 * f.PS); // no target yet: a circle twice as wide
            target.x = B.x;
            target.y = B.y;
            q.kick(q.at() - B, -f.D / 600);
            q.finish(0.93f);
        }
    }
};

} // namespace

void runBoom(StarVertex& field, int begin, int end) {
    runRule<Boom>(field, begin, end);
}

} // namespace modes

bool StarVertex::UpdateBoom(int i) {
    modes::stepOne<modes::Boom>(*this, i, "UpdateBoom", "ParticleBOOM");
    return true;
}
