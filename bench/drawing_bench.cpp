// Drawing-mode benchmarks: one drawing pass with its engine step (UpdateDrawing: noise, springs, spline,
// copy colour and writing the lines or stamps) for a live stroke of 100, 1000 and 10000 points in the neon,
// crayon and paint styles, and the stamp style with a queue of recorded samples. The stroke's points are
// given a life longer than the run, so the stroke keeps its size; each row reports heap allocations per
// frame once the stroke has reached its size (expected: none).
#include "BenchSupport.h"
#include "FrameTimer.h"
#include "StarVertex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class Field : public StarVertex {
  public:
    void UpdateGpuComputePreps() override {}
};

struct DrawingRig {
    std::unique_ptr<Field> field = std::make_unique<Field>();
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 10'000'000;

    DrawingRig(int style, int points) {
        FrameTimer::resetProcessMarks();
        field->setParticleBuffers(positions, colors);
        field->setRandomSeed(7u);
        field->setClock([this] { return nowMs; });
        field->ResetVertex(1280, 720);
        field->setPlayMode(7);
        field->drawingStyle = style;
        frame();
        if (style == 3) {
            for (int k = 0; k < points; ++k) {
                StrokeSample s;
                s.x = 640 + 300 * std::cos(k * 0.01f);
                s.y = 360 + 200 * std::sin(k * 0.013f);
                s.size = 30;
                s.kind = k % 3;
                s.life = 1e9f; // outlives the run
                field->drawingInstructions.push_back(s);
            }
            return;
        }
        // A wandering stroke with points about three pixels apart, as a quick finger leaves them.
        NoiseEngine& e = *field->noiseEngine;
        e.setPointLife(1'000'000'000);
        double x = 640, y = 360, heading = 0;
        e.BeginStroke(x, y);
        for (int k = 1; k < points; ++k) {
            heading += 0.05 * std::sin(k * 0.013);
            x = 640 + std::fmod(x - 640 + 3 * std::cos(heading) + 2000, 1000) - 500;
            y = 360 + std::fmod(y - 360 + 3 * std::sin(heading) + 2000, 600) - 300;
            e.AddPoint(x, y, 0, 0);
        }
    }
    void frame() {
        nowMs += 16;
        field->UpdateVertex();
    }
};

void BM_DrawingPass(benchmark::State& state) {
    DrawingRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    rig.field->deltaMs = 16;
    for (int k = 0; k < 20; ++k)
        rig.field->UpdateDrawing(); // the spline and the scratch lists reach their size
    const std::uint64_t before = heapAllocations();
    for (auto _ : state) {
        rig.field->UpdateDrawing();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["lines"] = rig.field->instructionCount;
    state.counters["spline_points"] = static_cast<double>(rig.field->noiseEngine->splinePoints.size());
}
BENCHMARK(BM_DrawingPass)
    ->ArgNames({"style", "points"})
    ->ArgsProduct({{0, 1, 2}, {100, 1000, 10000}})
    ->Args({3, 1000})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
