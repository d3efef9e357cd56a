// Relax, breathing and fluid benchmarks: the per-frame update at 40000 particles in the relax state (mode 9),
// the breathing exercise (mode 10) in each kind of phase, and the fluid (mode 5) for every behaviour with no,
// one and five moving fingers; the fluid's grid step alone. Run next to BM_BaselineCopy of engine_bench.cpp,
// whose time is the floor a frame's memory traffic sets. Each update reports heap allocations per frame.
#include "BenchSupport.h"
#include "FrameTimer.h"
#include "StarVertex.h"
#include "fluid/FluidMode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class Field : public StarVertex {
  public:
    void UpdateGpuComputePreps() override {}
};

struct Rig {
    std::unique_ptr<Field> field = std::make_unique<Field>();
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 10'000'000;
    int fingers = 0;
    float turn = 0;

    explicit Rig(bool relax) {
        FrameTimer::resetProcessMarks();
        field->setParticleBuffers(positions, colors);
        field->setRandomSeed(7u);
        field->setClock([this] { return nowMs; });
        field->relaxMode = relax;
        field->ResetVertex(1920, 1080);
        frame(); // the first tick's interval is ignored
    }
    // Fingers on a slowly turning ring around the centre, so that every frame they move.
    void frame() {
        if (fingers > 0) {
            StarTouch& t = *field->touch;
            turn += 0.05f;
            for (int k = 0; k < fingers; ++k) {
                const float a = turn + 6.2831853f * k / fingers;
                t.previous[k] = t.current[k];
                t.current[k] = {960 + 300 * std::cos(a), 540 + 300 * std::sin(a)};
            }
            t.count = fingers;
            t.ended = false;
        }
        nowMs += 16;
        field->UpdateVertex();
    }
};

template <typename Setup> void runFrames(benchmark::State& state, Rig& rig, Setup perFrame) {
    for (int k = 0; k < 10; ++k) {
        perFrame();
        rig.frame();
    }
    const std::uint64_t before = heapAllocations();
    for (auto _ : state) {
        perFrame();
        rig.frame();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
}

// Mode 9 in the relax state: the relax step for every particle.
void BM_RelaxStep(benchmark::State& state) {
    Rig rig(true);
    rig.field->setPlayMode(9);
    rig.field->setModeState(2);
    runFrames(state, rig, [] {});
}
BENCHMARK(BM_RelaxStep)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Mode 10 held at one moment of programme 5: 1 s swarm (code 0), 5.5 s in-breath (9), 7.5 s out-breath (10),
// 133.5 s wide ring (11), 147 s five lines (16), 1000 s drift after the end (28).
void BM_Breath(benchmark::State& state) {
    Rig rig(true);
    rig.field->setBreathProgram(5);
    rig.field->setModeState(3);
    rig.field->setPlayMode(10);
    const double at = static_cast<double>(state.range(0)) / 10 * 1000;
    runFrames(state, rig, [&rig, at] { rig.field->breathElapsedMs = at; });
    state.counters["code"] = rig.field->breathSeq;
}
BENCHMARK(BM_Breath)
    ->ArgName("tenths_of_s")
    ->Arg(10)
    ->Arg(55)
    ->Arg(75)
    ->Arg(1335)
    ->Arg(1470)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Mode 5: grid step, splats and particle advection, per behaviour and finger count.
void BM_Fluid(benchmark::State& state) {
    Rig rig(false);
    rig.field->setPlayMode(5);
    rig.field->fluidVariant = static_cast<int>(state.range(0));
    rig.field->setModeState(3);
    rig.fingers = static_cast<int>(state.range(1));
    runFrames(state, rig, [] {});
    state.SetLabel(fluid::behaviourOf(static_cast<int>(state.range(0))).name);
}
BENCHMARK(BM_Fluid)
    ->ArgNames({"variant", "fingers"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 5}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The grid alone (1920x1080, 128 x 72 cells), stirred once, per behaviour.
void BM_FluidGridStep(benchmark::State& state) {
    fluid::FluidGrid grid;
    grid.resize(1920, 1080, fluid::cellsOnLongerSide);
    const fluid::FluidSettings& settings = fluid::behaviourOf(static_cast<int>(state.range(0))).settings;
    for (auto _ : state) {
        grid.splat({960, 540}, {2000, 500}, 55, fluid::splatStrength);
        grid.step(0.016f, settings);
        benchmark::ClobberMemory();
    }
    state.SetLabel(fluid::behaviourOf(static_cast<int>(state.range(0))).name);
}
BENCHMARK(BM_FluidGridStep)
    ->ArgName("variant")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
