// The electric mode (play mode 3): jagged bolts from the fingers to nearby particles, drawn as extra lines
// after the particles (at most extraLineCapacity a frame), and without fingers the burst from `boltStart`
// while the lightning countdown runs. The mode sets its colours itself.
#include "FlatModes.h"
#include "NearestBlock.h"
#include "RuleLoop.h"
#include "VectorPath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace modes {
namespace {

using engine_math::Divisor;
using engine_math::randMod;
using engine_math::truncToInt;

constexpr float boltAlpha = 0.3f, struckAlpha = 0.7f;

// One finger: for each head of a block as the step sees it after its wrap around the screen (the wrap draws
// nothing and touches nothing but its own particle, so its result is known before the step runs), the
// distance to the finger, depth and w included, and the unit vector towards it, normalizeSmall(t_0 - head).
// One pass without branches over the block, which the compiler runs several particles at once, in place of
// two square roots and a division in each step's chain. Copies for the baseline and AVX2 vector paths.
class OneFingerBlock {
  public:
    void compute(const StarVertex& field, const ModeFrame& f, int begin, int end) {
        first = begin;
        runOnPath<VectorPath::avx2>(f.vectors, [&] {
            const float4* ends = &field.positionBuffer[2 * begin];
            const float W = f.W, H = f.H, tx = f.t[0].x, ty = f.t[0].y;
            for (int k = 0; k < end - begin; ++k) {
                const float4 p = ends[2 * k];
                // ModeParticle::wrap(W, H)
                const float x = p.x > W ? 0 : (p.x < 0 ? W : p.x);
                const float y = p.y > H ? 0 : (p.y < 0 ? H : p.y);
                distance[k] = std::sqrt((x - tx) * (x - tx) + (y - ty) * (y - ty) + p.z * p.z + p.w * p.w);
                const float ux = tx - x, uy = ty - y;
                const float len = std::sqrt(ux * ux + uy * uy);
                const bool unit = len > 1e-6f;
                const float by = unit ? len : 1.0f;
                towardX[k] = unit ? ux / by : ux;
                towardY[k] = unit ? uy / by : uy;
            }
        });
    }
    float distanceOf(int i) const { return distance[i - first]; }
    float2 towardOf(int i) const { return {towardX[i - first], towardY[i - first]}; }

  private:
    int first = 0;
    std::array<float, blockSize> distance, towardX, towardY;
};

struct Lightning {
    static constexpr ColourStep colour = colourStepOf(PlayMode::electric);
    // Three and five fingers touch a particle's colours only when a bolt strikes it, and then write them
    // straight to the buffer (strike): their particles are copied without the colours.
    template <int Fingers> static constexpr bool stepsUseColourWith = Fingers != 3 && Fingers != 5;
    static constexpr int maxFingers = 5;
    static constexpr bool assertsFingers = true;

    const ModeFrame& f;
    StarVertex& field;
    bool bursting = false; // the lightning countdown runs
    float2 burstFrom{};    // boltStart
    double burstTurn = 0;  // |cos(6 dt)| x pi / 2, added to each particle's bearing from boltStart
    Divisor fine, coarse;  // (int)(0.015 D) and (int)(J x D), the jitter ranges of two to five fingers
    float fineHalf = 0;
    Divisor oneFine, oneCoarse;   // one finger: (int)(0.0015 D) and (int)(0.01 D)
    Divisor reach;                // one finger: (int)(0.8 D)
    float boltStep = 0;           // 0.01 D, the length of a bolt's segment
    float fade = 0, fastFade = 0; // deltaMs / 1000 and deltaMs / 300, the colour blends
    mutable NearestBlock nearest; // the current block's nearest fingers (prepare)
    mutable OneFingerBlock one;   // one finger: the current block's distances and directions (prepare)

    Lightning(StarVertex& owner, const ModeFrame& frame) : f(frame), field(owner) {
        bursting = field.countdowns[1] > 0;
        burstFrom = field.boltStart;
        burstTurn = std::fabs(std::cos(6.0 * f.dt)) * engine_math::pi / 2;
        fine = Divisor(truncToInt(0.015f * f.D));
        fineHalf = 0.0075f * f.D;
        coarse = Divisor(truncToInt((f.fingers == 5 ? 0.02f : 0.01f) * f.D));
        oneFine = Divisor(truncToInt(0.0015f * f.D));
        oneCoarse = Divisor(truncToInt(0.01f * f.D));
        reach = Divisor(truncToInt(0.8f * f.D));
        boltStep = 0.01f * f.D;
        fade = f.dt / 1000;
        fastFade = f.dt / 300;
    }

    // Run for every block before its steps (and before a single particle's step): the steps of one to five
    // fingers read what it computed for their particle.
    template <int Fingers> void prepare(int begin, int end) const {
        if constexpr (Fingers == 1) one.compute(field, f, begin, end);
        if constexpr (Fingers >= 2 && Fingers <= maxFingers) nearest.compute<Fingers>(field, f, begin, end);
    }
    // The nearest finger of the particle, from the block unless the rule has moved the head since the block
    // was computed (re-entry: `moved`).
    template <int Fingers> Nearest nearestOf(const ModeParticle& q, bool moved) const {
        static_assert(Fingers >= 2 && Fingers <= maxFingers);
        if (!moved) return nearest.nearestOf(q.i);
        return q.nearestFinger<Fingers>();
    }
    // The unit vector from the head towards finger j, normalizeSmall(t_j - head), from the block in the same
    // way; kick(t_j - head, s) is then steer(towardFinger(q, j, moved), s).
    float2 towardFinger(const ModeParticle& q, int j, bool moved) const {
        if (!moved && nearest.fingerOf(q.i) == j) return nearest.towardOf(q.i);
        return engine_math::normalizeSmall(f.t[j] - q.at());
    }

    // Writes a bolt from the finger F to the particle's head, at distance dist from it, in (int)nf segments,
    // nf = dist / (0.01 D): segment s ends at F + (head - F) s / nf plus jitter(s) and starts where the
    // previous one ended (at F for the first), so the segments form one polyline. Each segment is one extra
    // line, both ends coloured colourOf(s, nf); nothing is written once the frame's extra lines are used up.
    // Returns the segments written.
    template <class Jitter, class Colour>
    int bolt(const ModeParticle& q, float2 F, float dist, Jitter jitter, Colour colourOf) const {
        // Once the frame's extra lines are used up (after the first few hundred bolts) no segment is written
        // and no jitter drawn: leave before any of the set-up, the division included.
        if (field.extraLineCount >= StarVertex::extraLineCapacity) return 0;
        const float nf = dist / boltStep;
        // A degenerate drawable (diagonal 0) gives an infinite count or none at all: no bolt.
        if (!(nf >= 1) || !std::isfinite(nf)) return 0;
        const int n = static_cast<int>(std::min(nf, static_cast<float>(StarVertex::extraLineCapacity)));
        const float2 to = q.at() - F;
        float4 start{F.x, F.y, 0, 0};
        int written = 0;
        for (int s = 1; s <= n && field.extraLineCount < StarVertex::extraLineCapacity; ++s) {
            const float2 j = jitter(s);
            const float u = static_cast<float>(s) / nf;
            const float4 end{F.x + to.x * u + j.x, F.y + to.y * u + j.y, 0, 0};
            const int line = f.N + field.extraLineCount++;
            field.positionBuffer[2 * line] = start;
            field.positionBuffer[2 * line + 1] = end;
            const float4 c = colourOf(s, nf);
            field.colorBuffer[2 * line] = c;
            field.colorBuffer[2 * line + 1] = c;
            start = end;
            ++written;
        }
        return written;
    }

    // Jitter of two to five fingers: odd segments by 0..J D in x and y, even ones also by -0.0075 D..0.0075
    // D.
    float2 jitterMany(EngineRandom& rng, int s) const {
        float2 j{};
        if (s % 2 == 0) {
            j.x = static_cast<float>(randMod(rng, fine)) - fineHalf;
            j.y = static_cast<float>(randMod(rng, fine)) - fineHalf;
        }
        j.x += static_cast<float>(randMod(rng, coarse));
        j.y += static_cast<float>(randMod(rng, coarse));
        return j;
    }

    // A bolt of two to five fingers from finger j; a particle it reaches takes the colour `struck`, head and
    // tail.
    template <int Fingers>
    void strike(ModeParticle& q, int j, float dist, float3 struck, float3 segment) const {
        const float4 c{segment.x, segment.y, segment.z, boltAlpha};
        const int written = bolt(
            q, f.t[j], dist, [&](int s) { return jitterMany(q.rng, s); }, [&](int, float) { return c; });
        if (written == 0) return;
        if constexpr (stepsUseColourWith<Fingers>) {
            q.paint(struck, struckAlpha);
            q.tailColour = q.colour;
        } else {
            field.colorBuffer[2 * q.i] =
                field.colorBuffer[2 * q.i + 1] = {struck.x, struck.y, struck.z, struckAlpha};
        }
    }

    // A particle off the screen starts again at the point at() gives (worked out only for a particle that
    // re-enters); says whether it did. Whether the head is off the screen comes from the block: nothing
    // moves the head between its loading and the re-entry.
    template <int Fingers, class At> bool reenter(ModeParticle& q, At at) const {
        static_assert(Fingers >= 2 && Fingers <= maxFingers);
        return nearest.offScreenOf(q.i) && q.reenter(at());
    }
    // Re-entry at a random point of the screen from two draws, x first, taken for every particle whether the
    // point is used or not.
    template <int Fingers> bool reenterAtRandomPoint(ModeParticle& q, int rx, int ry) const {
        return reenter<Fingers>(q, [&] {
            return float2{static_cast<float>(f.Wi.remainder(rx)), static_cast<float>(f.Hi.remainder(ry))};
        });
    }

    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers == 0) {
            if (bursting) {
                // Particles off the screen start again at the burst origin, flying out in a random direction.
                if (q.offScreen()) {
                    const float x = static_cast<float>(randMod(q.rng, f.Di) * 0.001);
                    const float y = static_cast<float>(randMod(q.rng, f.Di) * 0.001);
                    q.head = {burstFrom.x + x, burstFrom.y + y, 0, 0};
                    q.tail = q.head;
                    const float a = static_cast<float>((q.rng() % 1000) * 0.001 * 31.4159);
                    q.v.x = std::cos(a) * f.D * 0.004f;
                    q.v.y = std::sin(a) * f.D * 0.004f;
                }
                const double h = std::atan2(q.head.y - burstFrom.y, q.head.x - burstFrom.x) + burstTurn;
                q.steer(float2{static_cast<float>(std::cos(h)), static_cast<float>(std::sin(h))}, 1);
            }
            q.blend(f.base, fade);
            q.tailColour = q.colour;
        } else if constexpr (Fingers == 1) {
            q.follow();
            q.wrap(f.W, f.H);
            const float2 t0 = f.t[0];
            // |head - (t_0, 0, 0)| of the wrapped head, from the block
            const float L = one.distanceOf(q.i);
            const int r = q.rng();
            // The closer the particle, the likelier a bolt reaches it.
            if (L < static_cast<float>(reach.remainder(r))) {
                auto jitter = [&](int s) {
                    if (s == 1) return float2{};
                    float2 j;
                    j.x = static_cast<float>(randMod(q.rng, oneFine)) - 0.00075f * f.D;
                    j.y = static_cast<float>(randMod(q.rng, oneFine)) - 0.00075f * f.D;
                    j.x += static_cast<float>(randMod(q.rng, oneCoarse));
                    j.y += static_cast<float>(randMod(q.rng, oneCoarse));
                    return j;
                };
                bolt(q, t0, L, jitter, [&](int, float) {
                    const float3 pc = (*f.palette)[12];
                    return float4{pc.x, pc.y, pc.z, boltAlpha};
                });
                q.steer(one.towardOf(q.i), 0.0006f * f.D);
                q.head.x += q.v.x;
                q.head.y += q.v.y;
                q.blend(f.base, fade);
                q.tailColour = q.colour;
                q.v = q.v * 0.99f;
            } else {
                q.wideKick(-0.0001f * f.D);
                q.finish3(0.99f);
            }
        } else if constexpr (Fingers == 2) {
            // Particles nearest finger 0 fall into it and are thrown onto finger 1; those nearest finger 1
            // are pushed away.
            q.follow();
            const bool moved = reenter<Fingers>(q, [&] { return f.t[q.i % 2]; });
            const Nearest near = nearestOf<Fingers>(q, moved);
            if (near.dist < 0.3f * f.D) {
                const float3 pc = (*f.palette)[near.j == 0 ? 12 : 0];
                bolt(
                    q, f.t[near.j], near.dist, [&](int s) { return jitterMany(q.rng, s); },
                    [&](int s, float nf) {
                        return float4{pc.x, pc.y, pc.z, boltAlpha * static_cast<float>(s) / nf};
                    });
                const float2 toFinger = towardFinger(q, near.j, moved);
                if (near.j % 2 == 1) {
                    q.steer(toFinger, -0.0001f * f.D);
                    q.head.x += q.v.x;
                    q.head.y += q.v.y;
                    q.blend((*f.palette)[0], fastFade);
                } else {
                    q.steer(toFinger, 0.0001f * f.D);
                    q.head.x += q.v.x;
                    q.head.y += q.v.y;
                    q.blend((*f.palette)[12], fastFade);
                    if (near.dist < 0.02f * f.D) {
                        q.head.x = f.t[1].x;
                        q.head.y = f.t[1].y;
                        q.tail = q.head;
                    }
                }
                q.tailColour = q.colour;
                q.v = q.v * 0.99f;
            } else {
                q.wideKick(-0.00001f * f.D);
                q.finish3(0.99f);
            }
        } else if constexpr (Fingers == 3) {
            q.follow();
            // Draws in order: the re-entry point (2), the chance, then without a strike the wide kick (2);
            // read from the generator's buffer with one check.
            q.rng.reserve(5);
            const bool moved = reenterAtRandomPoint<Fingers>(q, q.rng.peek(0), q.rng.peek(1));
            const Nearest near = nearestOf<Fingers>(q, moved);
            const int chance = q.rng.peek(2);
            if (near.dist < 0.7f * f.D && chance % 10 == 0) {
                q.rng.skip(3);
                const float3 pc = (*f.palette)[1 + 5 * near.j];
                strike<Fingers>(q, near.j, near.dist, pc, pc);
                const float2 e = f.C - q.at();
                const float g = 10 / (e.x * e.x + e.y * e.y + 100);
                q.push(float2{e.y - e.x, -e.y - e.x} * (g * f.D * 0.02f * f.PS));
            } else {
                q.wideKick(q.rng.peek(3), q.rng.peek(4), -0.00001f * f.D);
                q.rng.skip(5);
            }
            q.finish3(0.98f);
        } else if constexpr (Fingers == 4) {
            q.follow();
            const int rx = q.rng(), ry = q.rng();
            const bool moved = reenterAtRandomPoint<Fingers>(q, rx, ry);
            const Nearest near = nearestOf<Fingers>(q, moved);
            if (near.dist < 0.2f * f.D) {
                strike<Fingers>(q, near.j, near.dist, (*f.palette)[4 * near.j], (*f.palette)[3 * near.j]);
                q.steer(towardFinger(q, near.j, moved), 0.0003f * f.D);
                q.finish3(0.97f);
                if (near.dist < 0.02f * f.D) {
                    // Reaching the finger sends the particle to the centroid.
                    q.head.x = f.C.x + static_cast<float>(q.rng() % 11 - 5);
                    q.head.y = f.C.y + static_cast<float>(q.rng() % 11 - 5);
                    q.tail = q.head;
                }
            } else {
                q.wideKick(-0.00001f * f.D);
                q.finish3(0.99f);
                q.blend(f.base, fade);
                q.tailColour = q.colour;
            }
        } else if constexpr (Fingers == 5) {
            q.follow();
            const bool moved = reenter<Fingers>(q, [&] { return f.t[q.i % 5]; });
            const Nearest near = nearestOf<Fingers>(q, moved);
            // Draws in order: the chance, then without a strike the wide kick (2); read from the generator's
            // buffer with one check.
            q.rng.reserve(3);
            const int chance = q.rng.peek(0);
            if (near.dist < 0.15f * f.D && chance % 10 == 0) {
                q.rng.skip(1);
                const float3 pc = (*f.palette)[4 * near.j];
                strike<Fingers>(q, near.j, near.dist, pc, pc);
                const float2 e = f.t[near.j] - q.at();
                const float g = 10 / (e.x * e.x + e.y * e.y + 100);
                q.push(float2{e.y - e.x, -e.y - e.x} * (g * f.D * 0.005f));
            } else {
                q.wideKick(q.rng.peek(1), q.rng.peek(2), 0.0001f * f.D);
                q.rng.skip(3);
            }
            q.finish3(0.98f);
        }
    }
};

} // namespace

void runLightning(StarVertex& field, int begin, int end) {
    runRule<Lightning>(field, begin, end);
}

} // namespace modes

bool StarVertex::UpdateLightning(int i) {
    modes::stepOne<modes::Lightning>(*this, i, "UpdateLightning", "ParticleLIGHTNING");
    return true;
}
