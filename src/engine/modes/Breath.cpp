// Play mode 10, the guided breathing exercise: the programme table, the phase function of its timeline,
// the entry (StartBreath), the per-frame phase look-up and the per-particle rule (UpdateBreath) that swarms,
// breathes on a ring, circles and swings the particles phase by phase.
#include "BreathProgram.h"
#include "EngineMath.h"
#include "Log.h"
#include "StarVertex.h"

#include <cmath>
#include <memory>

using namespace engine_math;

namespace {

//                            A  B     C     cycles  R             D   E                F   G   H
constexpr std::array<BreathProgram, breathProgramCount> programs = {{
    {5, 2.5f, 2.5f, 1, {12}, 0, {0}, 0, 0, 0},
    {5, 2.5f, 2.5f, 1, {24}, 0, {0}, 0, 0, 0},
    {5, 2.5f, 2.5f, 1, {36}, 0, {0}, 0, 0, 0},
    {5, 2.5f, 2.5f, 1, {48}, 0, {0}, 0, 0, 0},
    {5, 2.5f, 2.5f, 1, {60}, 0, {0}, 0, 0, 0},
    {5, 2, 2, 3, {32, 44, 44}, 13, {60, 90, 120}, 13, 10, 0},
    {9, 1.7f, 1.7f, 3, {32, 32, 32}, 13, {60, 90, 120}, 13, 10, 5},
    {9, 1.7f, 1.7f, 5, {32, 32, 32, 32, 32}, 13, {60, 90, 90, 90, 120}, 13, 10, 5},
}};

// One timed stretch, with its length already taken off x so that it spans x in (-length, 0]: the opening
// code up to x = opening, the main code until three seconds before the end, then a countdown of three codes
// (countdown, countdown - 1, countdown - 2), one per second. Returns false when x lies beyond the stretch.
bool timedStretch(double x, double opening, int openCode, int mainCode, int countdown, BreathPhase& out) {
    const double ends[5] = {opening, -3, -2, -1, 0};
    const int codes[5] = {openCode, mainCode, countdown, countdown - 1, countdown - 2};
    for (int s = 0; s < 5; ++s) {
        if (x <= ends[s]) {
            out.code = codes[s];
            out.secondsLeft = static_cast<float>(ends[s] - x);
            return true;
        }
    }
    return false;
}

// (cos w, sin w) with w = 0.0005 i x pi/2: where particle i sits on the breathing ring. Built once.
const float2* ringDirections() {
    static const std::unique_ptr<float2[]> table = [] {
        auto t = std::make_unique<float2[]>(StarVertex::particleCapacity);
        for (int i = 0; i < StarVertex::particleCapacity; ++i) {
            const float w = static_cast<float>(0.0005 * i * (pi / 2));
            t[i] = {std::cos(w), std::sin(w)};
        }
        return t;
    }();
    return table.get();
}

// (cos, sin) of r x 0.01 for the jitter r = 0 .. 99 of the circling phases.
const std::array<float2, 100>& jitterAngles() {
    static const std::array<float2, 100> table = [] {
        std::array<float2, 100> t{};
        for (int r = 0; r < 100; ++r)
            t[r] = {std::cos(r * 0.01f), std::sin(r * 0.01f)};
        return t;
    }();
    return table;
}

} // namespace

const BreathProgram* findBreathProgram(int key) {
    return key >= 0 && key < breathProgramCount ? &programs[key] : nullptr;
}

BreathPhase breathPhaseAt(const BreathProgram& p, double x) {
    BreathPhase out;
    for (int k = 0; k < p.cycles; ++k) {
        out.cycle = k + 1;
        x -= p.intro;
        if (timedStretch(x, 2 - p.intro, 0, k + 1, 8, out)) return out;
        const int breaths = p.breaths[k];
        out.breaths = breaths;
        for (int b = 0; b < breaths; ++b) {
            if (p.breatheIn > 0 && x <= p.breatheIn) {
                out.code = 9;
                out.secondsLeft = static_cast<float>(p.breatheIn - x);
                out.breath = b + 1;
                return out;
            }
            x -= p.breatheIn + p.breatheOut;
            if (p.breatheOut > 0 && x <= 0) {
                out.code = 10;
                out.secondsLeft = static_cast<float>(-x);
                out.breath = b + 1;
                return out;
            }
        }
        x -= p.segmentD;
        if (timedStretch(x, 1.5 - p.segmentD, 11, 12, 15, out)) return out;
        x -= p.segmentE[k];
        if (timedStretch(x, 1.5 - p.segmentE[k], 16, 17, 20, out)) return out;
        x -= p.segmentF;
        if (timedStretch(x, 1.5 - p.segmentF, 21, 22, 25, out)) return out;
        x -= p.pause;
        if (p.pause > 0 && x <= 0) {
            out.code = 26;
            out.secondsLeft = static_cast<float>(-x);
            return out;
        }
    }
    out.breaths = 0;
    if (p.closing > 0 && x <= p.closing) {
        out.code = 27;
        out.secondsLeft = static_cast<float>(p.closing - x);
    } else {
        out.code = 28;
        out.secondsLeft = 0;
    }
    return out;
}

bool StarVertex::setBreathProgram(int key) {
    if (!findBreathProgram(key)) {
        logging::console.warn("breath programme %d has no entry (0..%d); keeping programme %d", key,
                              breathProgramCount - 1, breathProgram);
        return false;
    }
    breathProgram = key;
    return true;
}

// Entry into the breathing exercise: every line collapses onto the screen centre.
bool StarVertex::StartBreath() {
    breathElapsedMs = 0;
    if (hasBuffers())
        for (int i = 0; i < 2 * particleCapacity; ++i)
            positionBuffer[i] = {screenCenter.x, screenCenter.y, 0, 0};
    return true;
}

void StarVertex::prepareBreathFrame() {
    const BreathProgram* program = findBreathProgram(breathProgram);
    if (!program) {
        // A programme set from outside without an entry: the phase stays where it was, reported once.
        if (breathProgram != refusedBreathProgram)
            logging::console.warn("breath programme %d has no entry; the breath phase stays at %d",
                                  breathProgram, breathSeq);
        refusedBreathProgram = breathProgram;
        return;
    }
    refusedBreathProgram = -1;
    breathNow = breathPhaseAt(*program, breathElapsedMs / 1000);
    breathSeq = breathNow.code;
    breathFrame.inSeconds = program->breatheIn;
    breathFrame.outSeconds = program->breatheOut;
    breathFrame.tickTurn = {std::cos(tick), std::sin(tick)};
}

namespace {

// What the particles do in a phase: one loop per kind, chosen once per frame.
enum class BreathMove {
    Kick,   // codes 0 .. 8: kicked in a random direction
    Ring,   // 9, 10: the breathing ring
    Circle, // 11 .. 15, 21 .. 25: a wide ring circling with the tick
    Swing,  // 16 .. 20: swinging along five lines through the centre
    Settle, // 26 .. 28: small random kicks
    Hold,   // any other code: the colour only
};

BreathMove moveOf(int code) {
    if (code >= 0 && code <= 8) return BreathMove::Kick;
    if (code == 9 || code == 10) return BreathMove::Ring;
    if ((code >= 11 && code <= 15) || (code >= 21 && code <= 25)) return BreathMove::Circle;
    if (code >= 16 && code <= 20) return BreathMove::Swing;
    if (code >= 26 && code <= 28) return BreathMove::Settle;
    return BreathMove::Hold;
}

// The frame's buffers and constants as locals of the loop: stores through the particle buffers could
// otherwise alias the field's float members, which the compiler would then reload for every particle.
struct BreathRun {
    float4* pos;
    float4* col;
    float3* pw;
    const float2* indexAngles;
    float2 centre;
    float D, minSide, step;
    float3 base;
    float2 tickTurn;
    float ringWave;
    bool in; // breathing in (code 9) rather than out
};

template <BreathMove Move> void breathLoop(const BreathRun& f, EngineRandom& rng, int begin, int end) {
    const float2* const ring = ringDirections();
    const std::array<float2, 100>& jitter = jitterAngles();
    for (int i = begin; i < end; ++i) {
        float4& head = f.pos[2 * i];
        float3& p = f.pw[i];
        // A kick in a random direction: r1, then r2.
        auto randomKick = [&](float strength) {
            const float r1 = static_cast<float>(rng() % 10001 - 5000);
            const float r2 = static_cast<float>(rng() % 10001 - 5000);
            const float2 dir = normalizeSmall({r1, r2});
            p.x += dir.x * strength * f.step;
            p.y += dir.y * strength * f.step;
        };
        auto pullTo = [&](float2 target, float strength) {
            const float2 dir = normalizeSmall(float2{head.x, head.y} - target);
            p.x += dir.x * strength * f.step;
            p.y += dir.y * strength * f.step;
        };
        // (cos, sin) of 0.01 i + tick, by the angle sum of the per-index table and the frame's turn.
        auto indexTurn = [&] {
            const float2 a = f.indexAngles[i], t = f.tickTurn;
            return float2{a.x * t.x - a.y * t.y, a.y * t.x + a.x * t.y};
        };

        float damping = 0;
        if constexpr (Move != BreathMove::Hold) f.pos[2 * i + 1] = head;
        if constexpr (Move == BreathMove::Kick) {
            randomKick(f.D * -0.0005f);
            damping = 0.9f;
        } else if constexpr (Move == BreathMove::Ring) {
            // The ring's radius follows a quarter wave over one breath half, shrinking on the in-breath and
            // growing on the out-breath, with a little jitter per particle.
            const float rho = f.minSide * (f.in ? 0.5f : 0.75f) *
                              (f.ringWave + static_cast<float>(rng() % 100) * 0.004f - 0.2f);
            pullTo(f.centre - ring[i] * rho, f.D * -0.002f);
            head.x += p.x;
            head.y += p.y;
            head.z += p.z;
            p = p * (f.in ? 0.4f : 0.6f);
        } else if constexpr (Move == BreathMove::Circle) {
            const float R = f.D * 0.65f * 0.5f;
            const float2 v = indexTurn();
            const float2 jx = jitter[rng() % 100];
            const float2 jy = jitter[rng() % 100];
            const float2 target = f.centre - float2{v.x * jx.x - v.y * jx.y, v.y * jy.x + v.x * jy.y} * R;
            pullTo(target, -5 * f.D / 9600);
            damping = 0.95f;
        } else if constexpr (Move == BreathMove::Swing) {
            // One line through the centre per i mod 5.
            const float2 c = indexTurn();
            const float t = f.D * 0.65f;
            float2 o;
            switch (i % 5) {
            case 0:
                o = {t / 5 * c.x, t / 2 * c.x};
                break;
            case 1:
                o = {t / 2 * c.y, t / 5 * c.y};
                break;
            case 2:
                o = {-t / 2 * c.y, t / 5 * c.y};
                break;
            case 3:
                o = {-t / 5 * c.x, t / 2 * c.x};
                break;
            default:
                o = {t / 3 * c.x, t / 3 * c.x};
                break;
            }
            pullTo(f.centre - o, -12 * f.D / 9600);
            damping = 0.95f;
        } else if constexpr (Move == BreathMove::Settle) {
            randomKick(-f.D / 200000);
            damping = 0.98f;
        }
        if (damping > 0) {
            head.x += p.x;
            head.y += p.y;
            p.x *= damping;
            p.y *= damping;
        }
        // Every code, known or not, ends in the base colour (alpha kept).
        for (int e = 2 * i; e <= 2 * i + 1; ++e) {
            f.col[e].x = f.base.x;
            f.col[e].y = f.base.y;
            f.col[e].z = f.base.z;
        }
    }
}

} // namespace

bool StarVertex::UpdateBreath(int i) {
    breathMove(i, i + 1);
    return true;
}

void StarVertex::breathMove(int begin, int end) {
    if (breathSeq != breathSeqSeen) {
        logging::console.debug("breath seq : %d\n", breathSeq);
        breathPhaseMs = 0;
        breathSeqSeen = breathSeq;
    }
    if (!hasBuffers() || begin >= end) return;
    const int code = breathSeq;
    const bool in = code == 9;
    if ((code == 9 || code == 10) &&
        (breathPhaseMs != breathFrame.ringPhaseMs || code != breathFrame.ringCode)) {
        const float half = (in ? breathFrame.inSeconds : breathFrame.outSeconds) * 1000;
        const float q = breathPhaseMs / half * static_cast<float>(pi / 2);
        breathFrame.ringWave = in ? std::cos(q) : std::sin(q);
        breathFrame.ringPhaseMs = breathPhaseMs;
        breathFrame.ringCode = code;
    }
    const BreathRun run{positionBuffer.data(),
                        colorBuffer.data(),
                        power,
                        indexAngles.get(),
                        screenCenter,
                        diagonal,
                        minSide,
                        stepFactor,
                        baseColor,
                        breathFrame.tickTurn,
                        breathFrame.ringWave,
                        in};
    switch (moveOf(code)) {
    case BreathMove::Kick:
        breathLoop<BreathMove::Kick>(run, rng, begin, end);
        break;
    case BreathMove::Ring:
        breathLoop<BreathMove::Ring>(run, rng, begin, end);
        break;
    case BreathMove::Circle:
        breathLoop<BreathMove::Circle>(run, rng, begin, end);
        break;
    case BreathMove::Swing:
        breathLoop<BreathMove::Swing>(run, rng, begin, end);
        break;
    case BreathMove::Settle:
        breathLoop<BreathMove::Settle>(run, rng, begin, end);
        break;
    case BreathMove::Hold:
        breathLoop<BreathMove::Hold>(run, rng, begin, end);
        break;
    }
}
