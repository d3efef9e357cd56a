// The wave mode (play mode 0): fingers push the particles away; the ones that leave the screen start again
// from the finger, thrown against its direction of travel. Colours come from the shared colour step.
#include "FlatModes.h"
#include "RuleLoop.h"

#include <cmath>

namespace modes {
namespace {

using engine_math::angleTable;

struct Wave {
    static constexpr ColourStep colour = colourStepOf(PlayMode::wave);
    static constexpr bool stepsUseColour = false;
    static constexpr int maxFingers = 5;
    static constexpr bool assertsFingers = true;

    const ModeFrame& f;
    std::uint32_t* kind;
    bool fingerStill = false; // one finger: moved less than 0.3 % of the screen since the last event
    float travel = 0;         // one finger: the direction it moved in
    float reach2 = 0;         // two fingers: squared distance of finger 0 from the centroid, truncated
    bool centroidStill = false;
    std::array<float2, 51> stream{}; // five fingers: the centroid's travel, spread by -0.25..0.25 rad

    Wave(StarVertex& field, const ModeFrame& frame) : f(frame), kind(field.particleKind) {
        const float2 t0 = f.t[0], p0 = f.p[0];
        fingerStill = std::fabs(t0.x - p0.x) / f.W < 0.003f && std::fabs(t0.y - p0.y) / f.H < 0.003f;
        travel = std::atan2(t0.y - p0.y, t0.x - p0.x);
        const float2 r = f.C - t0;
        reach2 = std::trunc(r.x * r.x + r.y * r.y);
        centroidStill = f.C == f.Cp;
        const float a = std::atan2(f.Cp.y - f.C.y, f.Cp.x - f.C.x);
        for (int k = 0; k < 51; ++k) {
            const float ak = static_cast<float>(a + (k - 25) * 0.01);
            stream[k] = {std::cos(ak), std::sin(ak)};
        }
    }

    // Off one edge of an axis: the velocity turns back and the line collapses; more than the edge margin off,
    // the particle starts again on the finger.
    void bounce(ModeParticle& q, float& pos, float& vel, float size) const {
        if (pos > size || pos < 0) {
            vel = -vel;
            q.tail.x = q.head.x;
            q.tail.y = q.head.y;
            if (pos > size + f.E || pos < -f.E) q.placeBoth(f.t[0]);
        }
    }

    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers == 0) {
            q.wrapSquare();
        } else if constexpr (Fingers == 1) {
            q.follow();
            const float2 t0 = f.t[0];
            if (q.i % 2 == 1) {
                float d = 0.99f;
                if (length(t0 - q.at()) < 0.1f * f.D) {
                    q.kick(q.at() - t0, f.D / 1000);
                    d = 0.98f;
                } else {
                    q.randomKick(f.M / 10000);
                }
                q.finish(d);
                bounce(q, q.head.x, q.v.x, f.W);
                bounce(q, q.head.y, q.v.y, f.H);
            } else {
                q.kick(q.at() - t0, f.D / 4000);
                q.finish(0.98f);
                if (q.offScreen()) {
                    if (fingerStill) {
                        const int a = q.rng() % 628;
                        q.placeBoth(t0 + float2{angleTable().cos[a], angleTable().sin[a]} * (f.D * 0.0001f));
                        q.v = {};
                    } else {
                        q.placeBoth(t0);
                        q.launch(travel);
                    }
                }
            }
        } else if constexpr (Fingers == 2) {
            q.follow();
            const float2 e = f.C - q.at();
            const float e2 = e.x * e.x + e.y * e.y;
            float d = 0.99f;
            if (e2 < reach2) {
                q.push(e * (300 / (e2 + 100)));
                d = 0.98f;
            } else {
                q.randomKick(f.M / 8000);
            }
            q.finish(d);
            q.wrapSquare();
        } else if constexpr (Fingers == 3) {
            q.follow();
            const float2 e = f.C - q.at();
            const float r = length(e);
            const float a = static_cast<float>((q.rng() % 628) * 0.01);
            const float g = 10 / (r * r + 100);
            q.push(float2{e.y, -e.x} * (g * r * 0.2f));
            q.finish(0.94f);
            if (q.outside()) {
                q.placeBoth(f.C);
                q.launch(a);
            }
        } else if constexpr (Fingers == 4) {
            q.follow();
            std::uint32_t j = kind[q.i];
            const float2 h = q.at() - f.sorted(j);
            if (h.x * h.x + h.y * h.y < 50 * f.M) {
                j = j >= Fingers - 1 ? 0 : j + 1;
                kind[q.i] = j;
            }
            // Finger 0 is also reached the long way round: from the far half, aim one screen further on.
            float2 T = f.sorted(j);
            if (j == 0) {
                if (f.W > f.H) {
                    if (q.head.x > f.W / 2) T.x += f.W;
                } else if (q.head.y > f.H / 2) {
                    T.y += f.H;
                }
            }
            const float n = static_cast<float>(f.N);
            q.kick(q.at() - T, -(ratio(q.fi(), 10 * n) * f.D / 300 + f.PS));
            q.finish(ratio(q.fi(), 100 * n) + 0.97f);
            if (kind[q.i] == 0) q.restartAlongLongerAxis();
        } else if constexpr (Fingers == 5) {
            q.follow();
            if (centroidStill) {
                q.randomKick(f.M / 38400);
                q.finish(0.99f);
                return;
            }
            q.steer(stream[q.rng() % 51], -f.D / 480);
            q.finish(0.9f);
            q.wrapSquare();
        }
    }
};

} // namespace

void runWave(StarVertex& field, int begin, int end) {
    runRule<Wave>(field, begin, end);
}

} // namespace modes

bool StarVertex::UpdateWave(int i) {
    modes::stepOne<modes::Wave>(*this, i, "UpdateWave", "ParticleWAVE");
    return true;
}
