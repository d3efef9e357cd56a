// The gravity mode (play mode 2): fingers pull, push and swirl the particles; one and two fingers send the
// particles that leave back in (to a random place, or launched from their finger). Damping acts on x and y.
// Colours come from the shared colour step.
#include "FlatModes.h"
#include "RuleLoop.h"

#include <cmath>

namespace modes {
namespace {

struct Gravity {
    static constexpr ColourStep colour = colourStepOf(PlayMode::gravity);
    static constexpr bool stepsUseColour = false;
    static constexpr int maxFingers = 5;
    static constexpr bool assertsFingers = true;

    const ModeFrame& f;
    float2 middle{};               // three fingers: the mean of the first three
    engine_math::Divisor quarters; // particleNumber: 4 i / N picks the particle's quarter
    engine_math::Divisor spread;   // two fingers: (int)(D / 400), the random part of a launch speed

    Gravity(StarVertex&, const ModeFrame& frame)
        : f(frame), quarters(f.N), spread(engine_math::truncToInt(f.D / 400)) {
        middle = (f.t[0] + f.t[1] + f.t[2]) / 3;
    }

    // 10 / (|d|^2 + 100): the strength of a pull at offset d.
    static float falloff(float2 d) { return 10 / (d.x * d.x + d.y * d.y + 100); }
    // D / 100 plus 0..3 by the particle's quarter of the index range.
    float weight(const ModeParticle& q) const {
        return f.D / 100 + static_cast<float>(f.N > 0 ? quarters.quotient(4 * q.i) : 0);
    }

    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers >= 1 && Fingers <= 5) q.follow();
        if constexpr (Fingers == 1) {
            const float2 d = f.t[0] - q.at();
            const float2 w = q.i % 2 == 0 ? float2{d.y + d.x, d.y - d.x} : float2{d.x - d.y, d.x + d.y};
            q.push(w * -(falloff(d) * weight(q)));
            q.finish(0.9f);
            if (q.offScreen()) {
                const float x = static_cast<float>(engine_math::randMod(q.rng, f.Wi));
                const float y = static_cast<float>(engine_math::randMod(q.rng, f.Hi));
                q.placeBoth({x, y});
            }
        } else if constexpr (Fingers == 2) {
            // Even particles circle finger 0 one way, odd ones finger 1 the other way.
            const int j = q.i % 2;
            const float2 tj = f.t[j];
            const float2 d = tj - q.at();
            const float r = length(d);
            const float g = falloff(d);
            const float2 w = j == 0 ? float2{-d.y, d.x} * g : float2{d.y, -d.x} * g;
            q.push(w * -(r * 0.1f));
            q.finish(0.92f);
            if (length(q.at() - f.t[0]) < f.D / 30)
                q.kick(q.at() - f.t[0], f.D / 100);
            else if (length(q.at() - f.t[1]) < f.D / 30)
                q.kick(q.at() - f.t[1], f.D / 100);
            const float a = static_cast<float>((q.rng() % 628) * 0.01);
            if (q.outside()) {
                // Out of bounds: start again at the own finger with a random speed and direction.
                q.placeBoth(tj);
                const float sx = f.D / 800 + static_cast<float>(engine_math::randMod(q.rng, spread));
                const float ax = a + static_cast<float>((q.rng() % 31 - 15) * 0.01);
                q.v.x = f.k * sx * std::cos(ax);
                const float sy = f.D / 800 + static_cast<float>(engine_math::randMod(q.rng, spread));
                const float ay = a + static_cast<float>((q.rng() % 31 - 15) * 0.01);
                q.v.y = f.k * sy * std::sin(ay);
            }
        } else if constexpr (Fingers == 3) {
            const float2 d = middle - q.at();
            const float g = falloff(d);
            const float2 w{d.y * g - d.x * g, -d.y * g - d.x * g};
            q.push(w * -(weight(q) * 5 * f.PS));
            q.finish(0.9f);
        } else if constexpr (Fingers == 4) {
            const float2 tj = f.t[q.i % 4];
            const float2 d = tj - q.at();
            q.push(d * (100 / (d.x * d.x + d.y * d.y + 100)));
            q.finish(0.98f);
            if (length(q.at() - tj) < f.D / 30) {
                // Caught by the finger: to the centroid; every fifth keeps its tail, a streak to the centre.
                q.head.x = f.C.x;
                q.head.y = f.C.y;
                if (q.i % 5 != 0) {
                    q.tail.x = f.C.x;
                    q.tail.y = f.C.y;
                }
            }
        } else if constexpr (Fingers == 5) {
            q.kick(q.at() - f.t[q.i % Fingers], -f.D / 1000);
            q.finish(0.985f);
        }
    }
};

} // namespace

void runGravity(StarVertex& field, int begin, int end) {
    runRule<Gravity>(field, begin, end);
}

} // namespace modes

bool StarVertex::UpdateGrav(int i) {
    modes::stepOne<modes::Gravity>(*this, i, "UpdateGrav", "ParticleGRAV");
    return true;
}
