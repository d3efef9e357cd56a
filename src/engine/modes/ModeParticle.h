// One particle of a flat mode's frame (ModeParticle): its head and tail, velocity and colours, with the
// steps the rules are written in (push, kick, steer, scatter, launch, wrap, re-enter, the nearest finger,
// the 2D drift). Every random draw uses the field's generator `rng`, in the order the rules fix.
#pragma once

#include "EngineMath.h"
#include "ModeFrame.h"
#include "StarVertex.h"

#include <cmath>

namespace modes {

// The particle with the closest finger: its index (the first one on a tie) and the distance.
struct Nearest {
    int j = 0;
    float dist = 0;
};

// One particle of the current frame: its head and tail, velocity and colours, and the operations the rules
// are written in. k is the frame's step factor throughout.
//
// The particle is a copy: it is read from the field's buffers when made and written back once when it goes
// out of scope. Working on references into the buffers made every store a possible alias of every other
// float (the frame's constants, the other members), so each step stored and reloaded the particle and the
// steps of a rule ran one after the other instead of overlapping.
class ModeParticle {
  public:
    // withColours false leaves the colours out of the copy (read as zero, never written back), for steps
    // that do not touch them.
    ModeParticle(StarVertex& field, const ModeFrame& frame, int index, bool withColours = true)
        : ends(&field.positionBuffer[2 * index]),
          colours(withColours ? &field.colorBuffer[2 * index] : nullptr), velocity(&field.power[index]),
          f(frame), rng(field.rng), i(index), head(ends[0]), tail(ends[1]), v(*velocity),
          colour(colours ? colours[0] : float4{}), tailColour(colours ? colours[1] : float4{}) {}
    ~ModeParticle() {
        ends[0] = head;
        ends[1] = tail;
        *velocity = v;
        if (colours) {
            colours[0] = colour;
            colours[1] = tailColour;
        }
    }
    ModeParticle(const ModeParticle&) = delete;
    ModeParticle& operator=(const ModeParticle&) = delete;

  private:
    float4* ends;
    float4* colours;
    float3* velocity;

  public:
    const ModeFrame& f;
    EngineRandom& rng;
    const int i;
    float4 head;
    float4 tail;
    float3 v; // power[i]
    float4 colour;
    float4 tailColour;

    float2 at() const { return {head.x, head.y}; }
    float fi() const { return static_cast<float>(i); }
    void follow() { tail = head; }
    void placeBoth(float2 q) {
        head.x = q.x;
        head.y = q.y;
        tail.x = q.x;
        tail.y = q.y;
    }

    // power.xy += d x k
    void push(float2 d) {
        v.x += d.x * f.k;
        v.y += d.y * f.k;
    }
    // power.xy += normalize(d) x s x k (vectors of length 1e-6 or less are not normalised)
    void kick(float2 d, float s) {
        const float2 n = engine_math::normalizeSmall(d);
        v.x += n.x * s * f.k;
        v.y += n.y * s * f.k;
    }
    // kick in a random direction: r1 then r2 from -5000..5000
    void randomKick(float s) {
        const float r1 = static_cast<float>(rng() % 10001 - 5000);
        const float r2 = static_cast<float>(rng() % 10001 - 5000);
        kick({r1, r2}, s);
    }
    // kick in a random direction drawn from -D/2..D/2 (integer arithmetic)
    void wideKick(float s) {
        const int draw1 = rng();
        wideKick(draw1, rng(), s);
    }
    // wideKick with its two draws taken already
    void wideKick(int draw1, int draw2, float s) {
        const float r1 = static_cast<float>(f.Di.remainder(draw1) - f.halfD);
        const float r2 = static_cast<float>(f.Di.remainder(draw2) - f.halfD);
        kick({r1, r2}, s);
    }
    // power.xy += (cos a, sin a) x s x k
    void steer(float a, float s) { steer(float2{std::cos(a), std::sin(a)}, s); }
    void steer(float2 dir, float s) {
        v.x += dir.x * s * f.k;
        v.y += dir.y * s * f.k;
    }
    // A random velocity up to 0.06 D: the angle is drawn first, then the speed.
    void scatter() {
        const engine_math::AngleTable& table = engine_math::angleTable();
        const int a = rng() % 628;
        const float speed = static_cast<float>((rng() % 1000) * 0.001 * engine_math::truncToInt(f.D * 0.06f));
        v.x = table.cos[a] * speed;
        v.y = table.sin[a] * speed;
    }
    // Leaves a point against the direction a: speed D/200 plus a random part, angle spread by +-0.15 rad;
    // drawn in the order speed x, angle x, speed y, angle y.
    void launch(float a) {
        const float sx = f.D / 200 + static_cast<float>(engine_math::randMod(rng, f.launchSpread));
        const float ax = a + static_cast<float>((rng() % 31 - 15) * 0.01);
        v.x = -sx * std::cos(ax);
        const float sy = f.D / 200 + static_cast<float>(engine_math::randMod(rng, f.launchSpread));
        const float ay = a + static_cast<float>((rng() % 31 - 15) * 0.01);
        v.y = -sy * std::sin(ay);
    }
    // head.xy += power.xy, then power.xy *= d
    void finish(float d) {
        head.x += v.x;
        head.y += v.y;
        v.x *= d;
        v.y *= d;
    }
    // head.xy += power.xy, then power *= d (depth velocity too)
    void finish3(float d) {
        head.x += v.x;
        head.y += v.y;
        v = v * d;
    }
    // Head colour's r, g, b towards c by the fraction t; alpha unchanged.
    void blend(float3 c, float t) {
        colour.x = colour.x * (1 - t) + c.x * t;
        colour.y = colour.y * (1 - t) + c.y * t;
        colour.z = colour.z * (1 - t) + c.z * t;
    }
    void paint(float3 c, float alpha) { colour = {c.x, c.y, c.z, alpha}; }
    // Leaving 0..bx by 0..by on one side comes back on the other; the tail follows each jump.
    void wrap(float bx, float by) {
        if (head.x > bx) {
            head.x = 0;
            tail = head;
        } else if (head.x < 0) {
            head.x = bx;
            tail = head;
        }
        if (head.y > by) {
            head.y = 0;
            tail = head;
        } else if (head.y < 0) {
            head.y = by;
            tail = head;
        }
    }
    void wrapSquare() { wrap(f.M, f.M); }
    bool offScreen() const { return head.x < 0 || head.x > f.W || head.y < 0 || head.y > f.H; }
    // A particle off the screen starts again at q; says whether it did (the head has then moved).
    bool reenter(float2 q) {
        if (!offScreen()) return false;
        head = {q.x, q.y, 0, 0};
        tail = head;
        return true;
    }
    // Past the longer side along the longer axis (y for a square): back to 0 on that axis, the tail on the
    // edge.
    void restartAlongLongerAxis() {
        if (f.W > f.H) {
            if (head.x > f.M) {
                head.x = 0;
                tail.x = 0;
                tail.y = head.y;
            }
        } else if (head.y > f.M) {
            head.y = 0;
            tail.x = head.x;
            tail.y = 0;
        }
    }
    // Beyond the region the flat modes keep: the screen widened to the longer side along its shorter axis,
    // reaching m - M on the far side.
    bool outside() const {
        if (f.W < f.H) return head.x > f.M || head.x < f.m - f.M || head.y < 0 || head.y > f.H;
        return head.x < 0 || head.x > f.M || head.y > f.M || head.y < f.m - f.M;
    }
    // Closest of the first Count fingers (the live ones) by the squared distance of the whole head (depth and
    // w included) to (t_j, 0, 0), from a bound of 10000000. Written as selects rather than branches: which
    // finger is nearest changes from one particle to the next, and mispredicted jumps cost more than the
    // comparisons.
    template <int Count> Nearest nearestFinger() const {
        static_assert(Count <= StarVertex::touchSlots);
        float best = 10000000;
        int j = 0;
        for (int q = 0; q < Count; ++q) {
            const float dx = head.x - f.t[q].x, dy = head.y - f.t[q].y;
            const float d2 = dx * dx + dy * dy + head.z * head.z + head.w * head.w;
            const bool closer = d2 < best;
            best = closer ? d2 : best;
            j = closer ? q : j;
        }
        return {j, std::sqrt(best)};
    }
    // The flat drift without fingers: a small random push scaled by the longer side, then the move. The
    // caller damps the velocity after the mode's own zero-finger rule.
    void drift() {
        follow();
        const float r1 = static_cast<float>(rng() % 10001 - 5000);
        const float r2 = static_cast<float>(rng() % 10001 - 5000);
        const float2 d = engine_math::normalizeSmall({r1, r2});
        const float s = f.M / 38400 * f.k;
        v.x += d.x * s;
        v.y += d.y * s;
        head.x += v.x;
        head.y += v.y;
    }
};

} // namespace modes
