// The HD field (play mode 6), the flat counterpart of the 3D field: one to ten fingers pull the particles
// into a different moving figure around the fingers, their centroid or the chain of fingers. The mode keeps
// the colour scheme (it writes no colour) and moves nothing in depth; damping acts on x and y.
#include "BlockSinCos.h"
#include "FingerOrder.h"
#include "FlatModes.h"
#include "RuleLoop.h"

#include <cmath>

namespace modes {
namespace {

using engine_math::pi;

// (u cos a - v sin a, u sin a + v cos a) with turn = (cos a, sin a).
float2 rot(float u, float v, float2 turn) {
    return {u * turn.x - v * turn.y, u * turn.y + v * turn.x};
}

float2 turnOf(double a) {
    const float af = static_cast<float>(a);
    return {std::cos(af), std::sin(af)};
}

// The fixed turns of the five arms of the two- and six-finger figures (added to the fingers' angle for two).
constexpr double armTurns[5] = {pi / 2, -pi / 2, -pi / 4, -pi / 4, 0};

struct HDField {
    static constexpr ColourStep colour = colourStepOf(PlayMode::nebuloHD);
    static constexpr bool stepsUseColour = false;
    static constexpr int maxFingers = 10;
    static constexpr bool assertsFingers = false;

    const ModeFrame& f;
    std::uint32_t* kind;
    float halfLong = 0;                    // one finger: half the longer side
    float settle = 0;                      // one finger: (trunc(M) / 192) / 2 in integers
    std::array<float2, 5> pairTurns{};     // two fingers: the arm turns plus four times the fingers' angle
    float spanA = 0, spanB = 0, spanG = 0; // two fingers: 384, 1920 and 480 x |t0 - t1|^2 / D^2
    std::array<float2, 5> armTurn{};       // six fingers
    float armLength = 0;                   // six fingers: M x P / S
    float2 swing{};                        // seven fingers: (cos, sin) of cos(phase x 0.15) x pi / 2
    const float4* heads;
    HDFigure& figure; // six and ten fingers: the block pass's tables and scratch (the field's)

    HDField(StarVertex& field, const ModeFrame& frame)
        : f(frame), kind(field.particleKind), heads(field.positionBuffer.data()), figure(*field.hdFigure) {
        halfLong = f.W > f.H ? f.c.x : f.c.y;
        settle = static_cast<float>(engine_math::truncToInt(f.M) / 192 / 2);
        const float2 d01 = f.t[0] - f.t[1];
        const double h0 = 4.0 * std::atan2(d01.y, d01.x);
        const float span = ratio(d01.x * d01.x + d01.y * d01.y, f.D * f.D);
        spanA = 384 * span;
        spanB = 1920 * span;
        spanG = 480 * span;
        for (int e = 0; e < 5; ++e) {
            pairTurns[e] = turnOf(h0 + armTurns[e]);
            armTurn[e] = turnOf(armTurns[e]);
        }
        armLength = f.M * f.PS;
        swing = turnOf(std::cos(f.phase * 0.15f) * pi / 2);
        if (f.fingers == 6) {
            // Per arm e = 0..4.
            const float w = armLength, l = 2 * w;
            const float size[5] = {w, w, l, l, l};
            constexpr float uB[5] = {6, 1, 6, 1, 3.5f}, uS[5] = {1, 0, 1, 0, 1};
            constexpr float vB[5] = {1, 6, 1, 6, 0.5f}, vS[5] = {0, -1, 0, -1, 1};
            figure.armSize.fill([&](int e) { return size[e]; });
            figure.uBase.fill([&](int e) { return uB[e]; });
            figure.uSlope.fill([&](int e) { return uS[e]; });
            figure.vBase.fill([&](int e) { return vB[e]; });
            figure.vSlope.fill([&](int e) { return vS[e]; });
            figure.turnX.fill([&](int e) { return armTurn[e].x; });
            figure.turnY.fill([&](int e) { return armTurn[e].y; });
        } else if (f.fingers == 10) {
            figure.fingerX.fill([&](int j) { return f.t[j].x; });
            figure.fingerY.fill([&](int j) { return f.t[j].y; });
        }
    }

    // The kick directions of particles begin..end-1 (at most one block) towards their figure points.
    template <int Fingers> void prepare(int begin, int end) const {
        if constexpr (Fingers == 6 || Fingers == 10) {
            HDFigure& fig = figure;
            KickBlock& b = fig.block;
            const int n = end - begin;
            b.first = begin;
            for (int k = 0; k < n; ++k) {
                const int i = begin + k;
                if constexpr (Fingers == 6)
                    b.angle[k] = static_cast<float>(i) * 0.03f + f.phase;
                else
                    b.angle[k] = static_cast<float>(f.phase * pi + i);
            }
            engine_math::sinCosBlock<KickBlock::size>(b.angle, n, b.c, b.s);
            for (int k = 0; k < n; ++k) {
                const float fi = static_cast<float>(begin + k);
                float2 point;
                if constexpr (Fingers == 6) {
                    // Spiral arms around the centroid.
                    const int e = begin % 5 + k;
                    const float p = 0.0001f * fi;
                    const float u = b.c[k] * (fig.armSize.at[e] / (fig.uBase.at[e] - fig.uSlope.at[e] * p));
                    const float v = b.s[k] * (fig.armSize.at[e] / (fig.vBase.at[e] + fig.vSlope.at[e] * p));
                    point = f.C - float2{u * fig.turnX.at[e] - v * fig.turnY.at[e],
                                         u * fig.turnY.at[e] + v * fig.turnX.at[e]};
                } else {
                    // A small loop under each finger.
                    const int j = begin % 10 + k;
                    const float2 o{f.m / (60 + 0.002f * fi) * b.c[k], f.m / (120 - 0.002f * fi) * b.s[k]};
                    point = float2{fig.fingerX.at[j], fig.fingerY.at[j]} - o;
                }
                const float4 head = heads[2 * (begin + k)];
                const float2 d = engine_math::normalizeSmall(float2{head.x, head.y} - point);
                b.dirX[k] = d.x;
                b.dirY[k] = d.y;
            }
        }
    }

    // Nine fingers: finger 0 seen from the far half of the longer axis lies one screen length further on.
    float2 beyond(const ModeParticle& q, float2 T) const {
        if (f.W > f.H && q.head.x > f.c.x)
            T.x += f.W;
        else if (f.W < f.H && q.head.y > f.c.y)
            T.y += f.H;
        return T;
    }

    static float dist2(float2 a, float2 b) {
        const float2 d = a - b;
        return d.x * d.x + d.y * d.y;
    }

    template <int Fingers> void step(ModeParticle& q) const {
        if constexpr (Fingers == 0) {
            // The drift without fingers keeps the velocity a swipe gave: what it carries off the square
            // comes back on the other side, as it does while five or seven fingers push.
            q.wrapSquare();
            return;
        }
        q.follow();
        const int e = q.i % 5;
        const float fi = q.fi();
        if constexpr (Fingers == 1) {
            if (q.i < f.N / 2) {
                const int r = q.rng();
                const float s = -(f.D / 9600) * (static_cast<float>((r % 100) * 0.01) * (f.M / 192) - settle);
                q.kick(q.at() - f.t[0], s);
                q.finish(0.96f);
            } else {
                // Five loops of different shapes around the finger.
                const float b = fi * 0.01f + f.phase;
                const float cb = std::cos(b), sb = std::sin(b), R = halfLong;
                float2 o;
                switch (e) {
                case 0:
                    o = {R / 5 * cb, R / 2 * cb};
                    break;
                case 1:
                    o = {R / 2 * sb, R / 5 * sb};
                    break;
                case 2:
                    o = {-R / 2 * sb, R / 5 * sb};
                    break;
                case 3:
                    o = {-R / 5 * cb, R / 2 * cb};
                    break;
                default:
                    o = {R / 3 * cb, R / 3 * cb};
                    break;
                }
                q.kick(q.at() - (f.t[0] - o), -10 * f.D / 9600);
                q.finish(0.95f);
            }
        } else if constexpr (Fingers == 2) {
            if (q.i < f.N / 2) {
                q.kick(q.at() - f.C, -f.D / 2400);
                q.finish(0.95f);
            } else {
                // Ellipses around the centroid that grow with the fingers' distance and turn with them.
                const float a = fi * 0.01f + f.phase;
                const float ca = std::cos(a), sa = std::sin(a);
                float u, v;
                switch (e) {
                case 0:
                case 2:
                    u = ca * spanA;
                    v = sa * spanB;
                    break;
                case 1:
                case 3:
                    u = ca * spanB;
                    v = sa * spanA;
                    break;
                default:
                    u = ca * spanG;
                    v = sa * spanG;
                    break;
                }
                q.kick(q.at() - (f.C - rot(u, v, pairTurns[e])), -(fi * 0.00002f + f.D / 480));
                q.finish(0.98f);
            }
        } else if constexpr (Fingers == 3) {
            std::uint32_t& j = kind[q.i];
            if (dist2(q.at(), f.sorted(j)) < (f.M / 5) * (f.M / 5)) j = j < 2 ? j + 1 : 0;
            const float s =
                -fi * (f.D / 96000000) + (f.D / 3200) * (static_cast<float>(f.N) / 40000) * e - f.D / 480;
            q.kick(q.at() - f.sorted(j), s);
            q.finish(0.96f);
        } else if constexpr (Fingers == 4) {
            std::uint32_t& j = kind[q.i];
            if (dist2(q.at(), f.finger(j)) < (f.M / 6) * (f.M / 6)) j = nextOfFour(j, e);
            q.kick(q.at() - f.finger(j), -fi * (f.D / 48000000) - (f.M / 960) * f.PS);
            q.finish(0.98f);
        } else if constexpr (Fingers == 5) {
            // Pushed along the way finger e moved since the last frame.
            const float2 pe = f.p[e], te = f.t[e];
            if (pe.y != te.y || pe.x != te.x) q.kick(pe - te, -f.D / 480);
            q.finish(0.98f);
            q.wrapSquare();
        } else if constexpr (Fingers == 6) {
            q.steer(figure.block.dir(q.i),
                    -fi * (f.M / 64000000) - f.D / 640); // towards the arm point (prepare)
            q.finish(0.92f + 0.000002f * fi);
        } else if constexpr (Fingers == 7) {
            // Pushed off any finger it touches, and all drifting one way that swings with the phase.
            for (int j = 0; j < 7; ++j) {
                if (length(q.at() - f.t[j]) < f.m / 20) {
                    q.kick(q.at() - f.t[j], 5);
                    break;
                }
            }
            q.steer(swing, -f.D / 3200);
            q.finish(0.98f);
            q.wrapSquare();
        } else if constexpr (Fingers == 8) {
            std::uint32_t& j = kind[q.i];
            if (dist2(q.at(), f.sorted(j)) < 100 * f.M) {
                j = q.i % 2 == 1 ? j + 3 : j - 3; // unsigned: a step back from 0..2 wraps, then lands on 5..7
                if (j >= 8) j %= 8;
            }
            const float2 old = q.at();
            q.head.x += q.v.x;
            q.head.y += q.v.y;
            // The pull weakens with the index and turns into a push for the highest ones.
            q.kick(old - f.sorted(j), fi * 0.00000002f + fi * (f.D / 192000000) - f.PS);
            constexpr float damping[5] = {0.981f, 0.982f, 0.98f, 0.979f, 0.978f};
            q.v.x *= damping[e];
            q.v.y *= damping[e];
        } else if constexpr (Fingers == 9) {
            // Along the chain of fingers (sorted along the longer axis) and back to its start.
            std::uint32_t& j = kind[q.i];
            float2 T = f.sorted(j);
            if (dist2(q.at(), f.sorted(j)) < 50 * f.M) {
                if (j < 8) {
                    ++j;
                    T = f.sorted(j);
                } else {
                    j = 0;
                    T = beyond(q, f.sorted(0));
                }
            } else if (j == 0) {
                T = beyond(q, T);
            }
            q.kick(q.at() - T, -fi * (f.D / 48000000) - f.PS);
            q.finish(0.97f);
            if (j == 0) q.restartAlongLongerAxis();
        } else if constexpr (Fingers == 10) {
            q.steer(figure.block.dir(q.i),
                    -fi * (f.M / 640000000) - f.M / 2740); // towards the loop point (prepare)
            q.finish(0.97f + 0.0000005f * fi);
        }
    }
};

} // namespace

void runHDField(StarVertex& field, int begin, int end) {
    runRule<HDField>(field, begin, end);
}

} // namespace modes

bool StarVertex::UpdateHD(int i) {
    modes::stepOne<modes::HDField>(*this, i, "UpdateHD", "ParticleHD");
    return true;
}
