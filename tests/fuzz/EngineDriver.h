// One driver of the particle field for the fuzz target and the soak run: a rig owning a field on plain
// buffers with a hand-driven clock, and the step program that turns bytes into mode, preset, breath and
// colour switches, touch events of up to eleven fingers at any float positions (NaN and infinities
// included), size resets from 0 x 0 to the largest texture, setting changes and frames. After every frame no
// head or tail of a drawn line may be NaN or infinite (the process aborts with the line and the mode).
#pragma once

#include "FrameTimer.h"
#include "FuzzInput.h"
#include "StarVertex.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace engine_driver {

class FuzzField : public StarVertex {
  public:
    void UpdateGpuComputePreps() override {}
};

inline void setFingers(StarVertex& field, FuzzInput& in, bool began) {
    StarTouch& touch = *field.touch;
    const int count = in.range(0, 11);
    for (int k = 0; k < count && k < StarTouch::slots; ++k) {
        touch.previous[k] = began ? float2{} : touch.current[k];
        // Mostly positions on a 1000-pixel screen, sometimes any float at all.
        const bool wild = (in.byte() & 7) == 0;
        touch.current[k] = wild ? float2{in.anyFloat(), in.anyFloat()}
                                : float2{float(in.range(-100, 1100)), float(in.range(-100, 1100))};
        if (began) touch.previous[k] = touch.current[k];
    }
    touch.count = count;
    touch.ended = false;
}

inline void checkLines(const StarVertex& field, const std::vector<float4>& positions) {
    const int lines = std::min(field.particleNumber + field.extraLineCount, StarVertex::lineCapacity);
    for (int i = 0; i < 2 * lines; ++i) {
        const float4 p = positions[std::size_t(i)];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            std::fprintf(stderr, "line end %d is not finite (%g, %g, %g) in play mode %d, state %d\n", i, p.x,
                         p.y, p.z, field.playMode, field.modeState);
            std::abort();
        }
    }
}

struct Rig {
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 50'000'000;
    std::unique_ptr<FuzzField> field;
    std::uint64_t frames = 0;
    std::uint32_t modesVisited = 0; // bit m: play mode m ran at least one frame

    // A fresh field: seed, particle count and size from the input, then the 3D mode and a colour scheme.
    void start(FuzzInput& in) {
        FrameTimer::resetProcessMarks();
        field = std::make_unique<FuzzField>();
        field->setParticleBuffers(positions, colors);
        field->setRandomSeed(in.u32());
        field->setClock([this] { return nowMs; });
        field->setParticleNumber(in.range(0, 64));
        field->ResetVertex(float(in.range(1, 1200)), float(in.range(1, 1200)));
        field->setPlayMode(11);
        field->setColorMode(0);
        field->UpdateVertex();
    }
};

// Runs up to `maxSteps` steps read from `in` on the rig's field; `trace` prints each step (for replaying a
// finding).
inline void drive(Rig& rig, FuzzInput& in, int maxSteps, bool trace) {
    for (int step = 0; step < maxSteps && !in.empty(); ++step) {
        const int op = in.byte() % 16;
        if (trace)
            std::fprintf(stderr, "step %d: op %d (mode %d, state %d)\n", step, op, rig.field->playMode,
                         rig.field->modeState);
        switch (op) {
        case 0:
            rig.field->setPlayMode(in.range(0, 11));
            break;
        case 1:
            rig.field->parsePlayMode(in.range(-2, 40));
            break;
        case 2:
            rig.field->setColorMode(in.range(-1, 3));
            break;
        case 3:
            setFingers(*rig.field, in, true);
            rig.field->touch->delegate->TouchBegan();
            break;
        case 4:
            setFingers(*rig.field, in, false);
            rig.field->touch->delegate->TouchMoved();
            break;
        case 5:
            rig.field->touch->count = 0;
            rig.field->touch->ended = true;
            rig.field->touch->delegate->TouchEnded();
            break;
        case 6:
            rig.field->touch->count = 0;
            rig.field->touch->ended = true;
            rig.field->touch->delegate->TouchCancelled(in.range(0, 3));
            break;
        case 7: {
            // Size resets as a drawable can have them: 0 x 0, thin strips, up to the largest texture size.
            const int kind = in.byte() % 4;
            const float w = kind == 0 ? 0.0f : float(in.range(kind == 1 ? 0 : 1, kind == 3 ? 16384 : 2000));
            const float h = kind == 0 ? 0.0f : float(in.range(kind == 1 ? 0 : 1, kind == 3 ? 16384 : 2000));
            if (trace) std::fprintf(stderr, "  size %g x %g\n", w, h);
            rig.field->ResetVertex(w, h);
            break;
        }
        case 8:
        case 9:
        case 10: {
            const int frames = in.range(1, 4);
            const int ms = in.range(0, 200);
            for (int f = 0; f < frames; ++f) {
                rig.nowMs += std::uint64_t(ms);
                rig.field->UpdateVertex();
                ++rig.frames;
                rig.modesVisited |= 1u << rig.field->playMode;
                checkLines(*rig.field, rig.positions);
            }
            break;
        }
        case 11:
            rig.field->setBreathProgram(in.range(-1, 9));
            break;
        case 12:
            rig.field->setParticleNumber(in.range(-5, 70));
            break;
        case 13:
            rig.field->setAutoPlay(in.byte() & 1);
            rig.field->setInverse(in.byte() & 1);
            break;
        case 14:
            // Idle, relax or interactive. The text state is left out: there the GPU steering kernel owns the
            // positions and velocities, which this rig has no stand-in for (see the soak's open finding).
            rig.field->setModeState(std::array{0, 2, 3}[std::size_t(in.range(0, 2))]);
            break;
        case 15:
            rig.field->setParticleSize(float(in.range(0, 100)) / 4.0f);
            rig.field->setParticleLength(float(in.range(0, 100)) / 100.0f);
            break;
        }
    }
}

} // namespace engine_driver
