// Operations the flat play modes share: the frame's constants read once before the particle loop
// (ModeFrame), one particle's head, tail, velocity and colours with the steps the rules are written in
// (push, kick, steer, scatter, launch, wrap, re-enter, ...), the 2D drift, the colour step of modes 0, 1, 2
// and 4, and the loop that runs a rule over the particles once per finger count.
//
// A rule is a class with the frame's constants it needs and a member template step<Fingers>(ModeParticle&)
// holding its cases (stepsUseColour says whether they read or write the particle's colours); the loop
// instantiates it for each finger count, so the body of a loop holds one case and no call per particle goes
// through a virtual function. Every random draw uses the field's generator `rng`, in the order the rules fix.
#pragma once

#include "EngineLog.h"
#include "EngineMath.h"
#include "StarVertex.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace modes {

// a / b, or 0 when b is 0: ratios of the drawable's lengths (the touch perimeter over the screen perimeter,
// a distance over the diagonal) are 0 on a drawable of size zero instead of NaN.
inline float ratio(float a, float b) {
    return b != 0 ? a / b : 0.0f;
}

// A drawn number r mod m; a modulus of 0 (a drawable smaller than a pixel) leaves r itself.
inline int remainder(int r, int m) {
    return m == 0 ? r : r % m;
}

// m mod 20 in 0..19 for any m (the palette cursor may be -1).
inline int paletteIndex(int m) {
    const int r = m % StarVertex::paletteSize;
    return r < 0 ? r + StarVertex::paletteSize : r;
}

// Particles are worked on in blocks of this many: small enough for a block's particles and the values worked
// out for them to stay in the first-level cache between the loops over the block.
inline constexpr int blockSize = 64;

// The HD field's block scratch is filled for one loop block at a time.
static_assert(KickBlock::size == blockSize);

// The next finger of a particle circling four fingers; e = i mod 5 picks one of five orders.
constexpr std::uint32_t nextOfFour(std::uint32_t j, int e) {
    switch (e) {
    case 0:
        return j >= 2 ? 0 : j + 1;
    case 1:
        return j >= 3 ? 1 : j + 1;
    case 2:
        return j == 1 ? 3 : (j >= 3 ? 0 : j + 1);
    case 3:
        return j == 0 ? 2 : (j >= 3 ? 0 : j + 1);
    default:
        return j >= 3 ? 0 : j + 1;
    }
}

// nextOfFour as a table, by e and j (any j from 3 on gives the same finger as 3), for loops without branches.
inline constexpr auto nextOfFourTable = [] {
    std::array<std::array<std::uint32_t, 4>, 5> next{};
    for (int e = 0; e < 5; ++e)
        for (std::uint32_t j = 0; j < 4; ++j)
            next[e][j] = nextOfFour(j, e);
    return next;
}();

// Length of the rays of the linear mode: longer for thicker lines; 0 (no ray) for a half-width of 0.
inline float rayLength(float diagonal, float particleSize) {
    const float L = diagonal / (80 / ((10 - (11 / particleSize * 0.5f + 0.5f)) * 0.5f));
    return std::isfinite(L) ? L : 0.0f;
}

// Constants of one frame, read from the field before the particle loop.
struct ModeFrame {
    float k = 0;                       // stepFactor
    float D = 0, W = 0, H = 0;         // diagonal, width, height
    float M = 0, m = 0;                // longer and shorter side
    float E = 0;                       // edgeMargin
    float S = 0;                       // screenPerimeter
    float P = 0;                       // touchPerimeter
    float PS = 0;                      // P / S (0 on a drawable of size zero)
    float dt = 0;                      // deltaMs
    float fade = 0;                    // deltaMs / 1000: the colour step's blend towards the base
    float tick = 0, phase = 0;         // tick, phase
    float2 c{};                        // screenCenter
    float2 C{}, Cp{};                  // the integer centroid and the previous one, as floats
    engine_math::Divisor Di, Wi, Hi;   // (int)D, (int)W, (int)H for the random remainders
    int halfD = 0;                     // (int)(D / 2)
    engine_math::Divisor launchSpread; // (int)(D / 100), the random part of a launch speed
    int fingers = 0, N = 0;            // fingerCount, particleNumber
    const float2* t = nullptr;         // touchPoints
    const float2* p = nullptr;         // touchPrevPoints
    std::array<float2, StarVertex::touchSlots> s{}; // the positions sortedTouches point to
    float3 base{};                                  // baseColor
    const std::array<float3, StarVertex::paletteSize>* palette = nullptr;
    int paletteCursor = 0;
    float rayLength = 0; // linear mode

    explicit ModeFrame(const StarVertex& f)
        : k(f.stepFactor), D(f.diagonal), W(f.screenSize.x), H(f.screenSize.y), M(f.maxSide), m(f.minSide),
          E(f.edgeMargin), S(f.screenPerimeter), P(f.touchPerimeter),
          PS(ratio(f.touchPerimeter, f.screenPerimeter)), dt(f.deltaMs), fade(f.deltaMs / 1000), tick(f.tick),
          phase(f.phase), c(f.screenCenter), C{static_cast<float>(f.touchCentroidInt.x),
                                               static_cast<float>(f.touchCentroidInt.y)},
          Cp{static_cast<float>(f.prevTouchCentroid.x), static_cast<float>(f.prevTouchCentroid.y)},
          Di(engine_math::truncToInt(f.diagonal)), Wi(engine_math::truncToInt(f.screenSize.x)),
          Hi(engine_math::truncToInt(f.screenSize.y)), halfD(engine_math::truncToInt(f.diagonal / 2)),
          launchSpread(engine_math::truncToInt(f.diagonal / 100)), fingers(f.fingerCount),
          N(f.particleNumber), t(f.touchPoints ? f.touchPoints : f.touch->current.data()),
          p(f.touchPrevPoints ? f.touchPrevPoints : f.touch->previous.data()), base(f.baseColor),
          palette(&f.palette), paletteCursor(f.paletteCursor),
          rayLength(modes::rayLength(f.diagonal, f.particleSize)) {
        for (int j = 0; j < StarVertex::touchSlots; ++j)
            s[j] = f.sortedTouches[j] ? *f.sortedTouches[j] : t[j];
    }

    // Finger j of a particle's own index (particleKind); a value no rule of the flat modes leaves (10 and
    // more) reads finger 0 rather than past the ten slots.
    float2 sorted(std::uint32_t j) const { return s[j < StarVertex::touchSlots ? j : 0]; }
    float2 finger(std::uint32_t j) const { return t[j < StarVertex::touchSlots ? j : 0]; }
    float3 colour(int j) const { return (*palette)[paletteIndex(j)]; }
};

// Which vector instructions a block pass may use. Wide: 256-bit vectors (AVX2) where the CPU has them,
// through a copy of the pass compiled for them, else the baseline 128-bit ones; Baseline: always the baseline
// ones. Both copies do the same operations in the same order (the wide target has no fused multiply-add), so
// the results are the same bit for bit.
enum class Vectors { Wide, Baseline };

inline bool cpuHasWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
#define STARLOOM_WIDE_VECTORS [[gnu::target("avx2"), gnu::flatten]]
#else
#define STARLOOM_WIDE_VECTORS [[gnu::flatten]]
#endif

// The copy of a block pass for wide vectors: the pass (plain loops, inlined here) compiled for them.
template <class Pass> STARLOOM_WIDE_VECTORS void runWide(const Pass& pass) {
    pass();
}

// Runs a block pass with the vectors asked for.
template <class Pass> void runBlockPass(const Pass& pass, Vectors vectors = Vectors::Wide) {
    if (vectors == Vectors::Wide && cpuHasWideVectors())
        runWide(pass);
    else
        pass();
}

// The particle with the closest finger: its index (the first one on a tie) and the distance.
struct Nearest {
    int j = 0;
    float dist = 0;
};

// The nearest finger of every particle of a block, computed before the block's rules run, with the unit
// vector from the head towards that finger. The work is one pass over plain arrays without branches, so the
// compiler runs it over several particles at once; the rules, with their random draws and branches, then
// take the results instead of each computing its own square roots and divisions in one long chain. The values
// are the ones nearestFinger<Count>() and kick(t_j - head, s) compute for the head as it was loaded; a rule
// that has moved the head (re-entry, wrap) computes them again.
class NearestBlock {
  public:
    static constexpr int size = blockSize;

    // Particles begin..end-1 (at most size of them) with the first Count fingers.
    template <int Count>
    void compute(const StarVertex& field, const ModeFrame& f, int begin, int end,
                 Vectors vectors = Vectors::Wide) {
        runBlockPass([&] { computeWith<Count>(field, f, begin, end); }, vectors);
    }

    int fingers() const { return count; }
    // Whether particle i's head is still the one the block was computed for.
    bool holds(int i, float4 head) const {
        const int k = i - first;
        return head.x == x[k] && head.y == y[k] && head.z == z[k] && head.w == w[k];
    }
    Nearest nearestOf(int i) const { return {nearest[i - first], dist[i - first]}; }
    int fingerOf(int i) const { return nearest[i - first]; }
    float2 towardOf(int i) const { return {towardX[i - first], towardY[i - first]}; }
    // Whether particle i's head as loaded is off the screen (ModeParticle::offScreen()).
    bool offScreenOf(int i) const { return away[i - first] != 0; }

  private:
    template <int Count>
    [[gnu::always_inline]] inline void computeWith(const StarVertex& field, const ModeFrame& f, int begin,
                                                   int end) {
        static_assert(Count >= 1 && Count <= StarVertex::touchSlots);
        count = Count;
        first = begin;
        const int n = end - begin;
        const float4* ends = &field.positionBuffer[2 * begin];
        for (int k = 0; k < n; ++k) {
            x[k] = ends[2 * k].x;
            y[k] = ends[2 * k].y;
            z[k] = ends[2 * k].z;
            w[k] = ends[2 * k].w;
        }
        // Local copies, so that the stores below cannot be taken as changes to the fingers or the screen.
        const float W = f.W, H = f.H;
        std::array<float, Count> tx, ty;
        for (int q = 0; q < Count; ++q) {
            tx[q] = f.t[q].x;
            ty[q] = f.t[q].y;
        }
        for (int k = 0; k < n; ++k) {
            // Same comparisons and sums, in the same order, as nearestFinger<Count>().
            float best = 10000000, bx = tx[0], by = ty[0];
            int j = 0;
            for (int q = 0; q < Count; ++q) {
                const float dx = x[k] - tx[q], dy = y[k] - ty[q];
                const float d2 = dx * dx + dy * dy + z[k] * z[k] + w[k] * w[k];
                const bool closer = d2 < best;
                best = closer ? d2 : best;
                j = closer ? q : j;
                bx = closer ? tx[q] : bx;
                by = closer ? ty[q] : by;
            }
            nearest[k] = j;
            dist[k] = std::sqrt(best);
            // ModeParticle::offScreen(), without the branches of ||
            away[k] = int(x[k] < 0) | int(x[k] > W) | int(y[k] < 0) | int(y[k] > H);
            // normalizeSmall(t_j - head): vectors of length 1e-6 or less stay as they are.
            const float ux = bx - x[k], uy = by - y[k];
            const float len = std::sqrt(ux * ux + uy * uy);
            const bool unit = len > 1e-6f;
            const float by1 = unit ? len : 1.0f;
            towardX[k] = unit ? ux / by1 : ux;
            towardY[k] = unit ? uy / by1 : uy;
        }
    }

    int count = 0, first = 0;
    std::array<float, size> x, y, z, w;
    std::array<float, size> dist, towardX, towardY;
    std::array<int, size> nearest;
    std::array<int, size>
        away; // off the screen (an int per particle, as wide as the floats: one vector loop)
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

// What the frame's colour step does after a particle's rule.
enum class ColourStep {
    None,       // the mode sets colours itself
    Blend,      // head towards baseColor by deltaMs / 1000, tail colour = head colour (modes 0, 1, 2)
    BlendLinear // head blended, tail colour cleared, the tail placed as a ray from the centre (mode 4)
};

inline ColourStep colourStepOf(int playMode) {
    switch (playMode) {
    case 0:
    case 1:
    case 2:
        return ColourStep::Blend;
    case 4:
        return ColourStep::BlendLinear;
    default:
        return ColourStep::None;
    }
}

// The ray and the wrap of the linear mode's colour step for a block of heads: worked out on plain arrays of
// the heads' x and y, in a loop of square roots, divisions and selects that runs several particles at once;
// place() then writes one particle's head and tail back. Each particle is a ray of rayLength pointing away
// from the screen centre (headingOf's arithmetic); then (five fingers) a particle off the screen restarts on
// the centroid, or (other counts) the head wraps around the screen and the tail follows each jump.
struct LinearRays {
    float cx, cy, L, W, H;
    float4 centroid;
    bool toCentroid;
    std::array<float, blockSize> x, y, rayX, rayY;
    std::array<std::uint8_t, blockSize> highX, lowX, highY, lowY;

    explicit LinearRays(const ModeFrame& f)
        : cx(f.W / 2), cy(f.H / 2), L(f.rayLength), W(f.W), H(f.H), centroid{f.C.x, f.C.y, 0, 0},
          toCentroid(f.fingers == 5) {}

    // The rays of heads x[0..n-1], y[0..n-1].
    void compute(int n) {
        for (int k = 0; k < n; ++k) {
            const float dx = x[k] - cx, dy = y[k] - cy;
            const float len = std::sqrt(dx * dx + dy * dy);
            const float inv = 1 / (len == 0 ? 1 : len);
            rayX[k] = x[k] + (len == 0 ? 1 : dx * inv) * L;
            rayY[k] = y[k] + (len == 0 ? 0 : dy * inv) * L;
            highX[k] = x[k] > W;
            lowX[k] = x[k] < 0;
            highY[k] = y[k] > H;
            lowY[k] = y[k] < 0;
        }
    }

    // Head k of the block (at x[k], y[k]) and its tail (depth and w kept) into ends[0] and ends[1].
    void place(float4* ends, int k, float4 head, float4 tail) const {
        tail.x = rayX[k];
        tail.y = rayY[k];
        const bool moved = highX[k] | lowX[k] | highY[k] | lowY[k];
        if (toCentroid) {
            head = moved ? centroid : head;
        } else {
            head.x = highX[k] ? 0 : (lowX[k] ? W : head.x);
            head.y = highY[k] ? 0 : (lowY[k] ? H : head.y);
        }
        ends[0] = head;
        ends[1] = moved ? head : tail;
    }
};

// The colour step of the linear mode for particles begin..end-1: the head's colour blended towards the base
// colour, the tail colour cleared, the tail placed as a ray and the head wrapped (LinearRays). It reads and
// writes nothing but its own particle.
inline void linearColourStep(StarVertex& field, const ModeFrame& f, int begin, int end) {
    float4* ends = field.positionBuffer.data();
    float4* colours = field.colorBuffer.data();
    const float t = f.fade;
    // A block at a time (the scratch arrays hold one).
    LinearRays rays(f);
    for (int b = begin; b < end; b += blockSize) {
        const int n = end - b < blockSize ? end - b : blockSize;
        for (int k = 0; k < n; ++k) {
            rays.x[k] = ends[2 * (b + k)].x;
            rays.y[k] = ends[2 * (b + k)].y;
        }
        rays.compute(n);
        for (int k = 0; k < n; ++k) {
            const int i = b + k;
            float4& colour = colours[2 * i];
            colour.x = colour.x * (1 - t) + f.base.x * t;
            colour.y = colour.y * (1 - t) + f.base.y * t;
            colour.z = colour.z * (1 - t) + f.base.z * t;
            colours[2 * i + 1] = {};
            rays.place(&ends[2 * i], k, ends[2 * i], ends[2 * i + 1]);
        }
    }
}

template <ColourStep Step> inline void colourStep(ModeParticle& q) {
    static_assert(Step != ColourStep::BlendLinear, "the linear colour step is linearColourStep");
    if constexpr (Step == ColourStep::None) return;
    const ModeFrame& f = q.f;
    q.blend(f.base, f.fade);
    q.tailColour = q.colour;
}

// The colour step for particle i by the field's play mode (idle drift, relax step and the flat modes' loops).
inline void colourStep(StarVertex& field, const ModeFrame& frame, int i) {
    switch (colourStepOf(field.playMode)) {
    case ColourStep::Blend: {
        ModeParticle q(field, frame, i);
        colourStep<ColourStep::Blend>(q);
        break;
    }
    case ColourStep::BlendLinear:
        linearColourStep(field, frame, i, i + 1);
        break;
    case ColourStep::None:
        break;
    }
}

// ---- running a rule
// ----------------------------------------------------------------------------------------

// Particles begin..end-1 with one finger count fixed for the whole loop. Without fingers (and with more than
// ten) the particle drifts, the rule's zero-finger case runs and the drift's damping 0.99 follows.
//
// The colour step of a block of particles runs after the rules of that block: it reads nothing but its own
// particle and draws no random number, so the result is the same, and two short loops overlap their long
// dependency chains (square root, division, palette lookup) where one long body could not. The block is small
// enough to stay in the first-level cache between the two loops. Flattening inlines the rule into the loop,
// so the particle's copy stays in registers.
//
// A rule may work out part of its step for a whole block of particles before their steps run, in a loop the
// compiler can run several particles at a time: it then has prepare<Fingers>(begin, end) (const, filling
// scratch of its own that its step reads), called for each block and before a single particle's step.
template <int Fingers, class Rule> void prepareBlock(const Rule& rule, int begin, int end) {
    if constexpr (requires { rule.template prepare<Fingers>(begin, end); })
        rule.template prepare<Fingers>(begin, end);
}

// Where a finger count's steps draw no random number and read nothing but their own particle, a rule may run
// them for a whole block in loops over the buffers instead of one particle copy at a time: it then has
// byBlock<Fingers> true and steps<Fingers>(begin, end) (const), which replaces step<Fingers> for that count.
template <int Fingers, class Rule> constexpr bool stepsByBlock() {
    if constexpr (requires { Rule::template byBlock<Fingers>; }) {
        static_assert(Fingers != 0 || !Rule::template byBlock<Fingers>,
                      "the drift runs particle by particle");
        return Rule::template byBlock<Fingers>;
    } else {
        return false;
    }
}
// Whether a rule's step reads or writes the particle's colours (else the particle is copied without them):
// the rule's stepsUseColour, or its stepsUseColourWith<Fingers> where it answers per finger count.
template <int Fingers, class Rule> constexpr bool stepUsesColour() {
    if constexpr (requires { Rule::template stepsUseColourWith<Fingers>; })
        return Rule::template stepsUseColourWith<Fingers>;
    else
        return Rule::stepsUseColour;
}
// Block steps that end where the colour step starts may do both in one pass over the particles: the rule
// then has colourInSteps<Fingers> true and steps<Fingers, true>(begin, end) running its step and the colour
// step; steps<Fingers>(begin, end) stays the rule alone.
template <int Fingers, class Rule> constexpr bool colourStepInSteps() {
    if constexpr (requires { Rule::template colourInSteps<Fingers>; })
        return stepsByBlock<Fingers, Rule>() && Rule::template colourInSteps<Fingers>;
    else
        return false;
}
template <int Fingers, bool WithColourStep = false, class Rule>
void blockSteps(const Rule& rule, int begin, int end) {
    if constexpr (WithColourStep)
        rule.template steps<Fingers, true>(begin, end);
    else
        rule.template steps<Fingers>(begin, end);
}

template <class Rule, int Fingers>
[[gnu::flatten]] void ruleLoop(StarVertex& field, const ModeFrame& frame, const Rule& rule, int begin,
                               int end) {
    constexpr int block = blockSize;
    for (int b = begin; b < end; b += block) {
        const int e = end - b > block ? b + block : end;
        prepareBlock<Fingers>(rule, b, e);
        if constexpr (stepsByBlock<Fingers, Rule>()) {
            blockSteps<Fingers, colourStepInSteps<Fingers, Rule>()>(rule, b, e);
        } else {
            for (int i = b; i < e; ++i) {
                ModeParticle q(field, frame, i, stepUsesColour<Fingers, Rule>());
                if constexpr (Fingers == 0) {
                    q.drift();
                    rule.template step<0>(q);
                    q.v.x *= 0.99f;
                    q.v.y *= 0.99f;
                } else {
                    rule.template step<Fingers>(q);
                }
            }
        }
        if constexpr (colourStepInSteps<Fingers, Rule>()) {
            // done by the steps
        } else if constexpr (Rule::colour == ColourStep::BlendLinear) {
            linearColourStep(field, frame, b, e);
        } else if constexpr (Rule::colour != ColourStep::None) {
            for (int i = b; i < e; ++i) {
                ModeParticle q(field, frame, i);
                colourStep<Rule::colour>(q);
            }
        }
    }
}

// The frame of a flat mode over particles begin..end-1: one loop per finger count.
template <class Rule> void runRule(StarVertex& field, int begin, int end) {
    const ModeFrame frame(field);
    const Rule rule(field, frame);
    switch (frame.fingers) {
    case 1:
        return ruleLoop<Rule, 1>(field, frame, rule, begin, end);
    case 2:
        return ruleLoop<Rule, 2>(field, frame, rule, begin, end);
    case 3:
        return ruleLoop<Rule, 3>(field, frame, rule, begin, end);
    case 4:
        return ruleLoop<Rule, 4>(field, frame, rule, begin, end);
    case 5:
        return ruleLoop<Rule, 5>(field, frame, rule, begin, end);
    case 6:
        return ruleLoop<Rule, 6>(field, frame, rule, begin, end);
    case 7:
        return ruleLoop<Rule, 7>(field, frame, rule, begin, end);
    case 8:
        return ruleLoop<Rule, 8>(field, frame, rule, begin, end);
    case 9:
        return ruleLoop<Rule, 9>(field, frame, rule, begin, end);
    case 10:
        return ruleLoop<Rule, 10>(field, frame, rule, begin, end);
    default:
        return ruleLoop<Rule, 0>(field, frame, rule, begin, end);
    }
}

// The rule alone for particle i with the field's finger count (the per-particle operations UpdateWave(i),
// ...). A count beyond Rule::maxFingers stops with the rule's assertion when the rule has one (the per-frame
// dispatch never passes such a count), and does nothing otherwise.
template <class Rule> void stepOne(StarVertex& field, int i, const char* function, const char* module) {
    const ModeFrame frame(field);
    if (frame.fingers < 0 || frame.fingers > Rule::maxFingers) {
        if (Rule::assertsFingers) engine_log::fatal(function, module, "finger number : out of range ");
        return;
    }
    const Rule rule(field, frame);
    const auto one = [&]<int Fingers>() {
        prepareBlock<Fingers>(rule, i, i + 1);
        if constexpr (stepsByBlock<Fingers, Rule>()) {
            blockSteps<Fingers>(rule, i, i + 1);
        } else {
            ModeParticle q(field, frame, i, stepUsesColour<Fingers, Rule>());
            rule.template step<Fingers>(q);
        }
    };
    switch (frame.fingers) {
    case 0:
        return one.template operator()<0>();
    case 1:
        return one.template operator()<1>();
    case 2:
        return one.template operator()<2>();
    case 3:
        return one.template operator()<3>();
    case 4:
        return one.template operator()<4>();
    case 5:
        return one.template operator()<5>();
    case 6:
        return one.template operator()<6>();
    case 7:
        return one.template operator()<7>();
    case 8:
        return one.template operator()<8>();
    case 9:
        return one.template operator()<9>();
    case 10:
        return one.template operator()<10>();
    default:
        return;
    }
}

} // namespace modes
