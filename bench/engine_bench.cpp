// Particle field benchmarks: the per-frame update of the 3D field at full particle count for each finger
// count, the figure layout and the colour-scheme write, next to a baseline that only copies the bytes one
// frame touches (heads, tails, colours, velocities) into buffers of the same kind. Every benchmark reports
// the median of nine repetitions; the update also counts heap allocations per frame (expected: none).
//
// The engine logs to standard output (one "FPS" line per simulated second); the report goes to the original
// standard output while the engine's lines are discarded.
#include "FrameTimer.h"
#include "StarVertex.h"

#include <benchmark/benchmark.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

// ---- heap allocation counter ----
// The replaced operators pair malloc with free themselves; GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::uint64_t> allocations{0};
}
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class BenchField : public StarVertex {
  public:
    void UpdateGpuComputePreps() override {}
};

struct Rig {
    std::unique_ptr<BenchField> field = std::make_unique<BenchField>();
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 10'000'000;

    Rig() {
        FrameTimer::resetProcessMarks();
        field->setParticleBuffers(positions, colors);
        field->setRandomSeed(7u);
        field->setClock([this] { return nowMs; });
        field->setParticleNumber(StarVertex::particleCapacity);
        field->ResetVertex(1920, 1080);
        field->setPlayMode(11);
        field->setColorMode(0);
        frame(); // the first tick's interval is ignored
    }
    void frame() {
        nowMs += 16;
        field->UpdateVertex();
    }
    // Fingers on a ring around the centre, as a resting hand would hold them.
    void fingers(int count) {
        StarTouch& t = *field->touch;
        t.count = count;
        t.ended = count == 0;
        for (int k = 0; k < count && k < StarTouch::slots; ++k) {
            float a = 6.2831853f * k / count;
            t.current[k] = {960 + 250 * std::cos(a), 540 + 250 * std::sin(a)};
            t.previous[k] = t.current[k];
        }
        if (count > 0)
            field->TouchBegan();
        else
            field->setModeState(3);
    }
};

void BM_UpdateVertex3D(benchmark::State& state) {
    Rig rig;
    rig.fingers(static_cast<int>(state.range(0)));
    for (int k = 0; k < 30; ++k)
        rig.frame(); // settle into the figure
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        rig.frame();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["particles"] = rig.field->particleNumber;
}
BENCHMARK(BM_UpdateVertex3D)
    ->ArgName("fingers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The bytes one frame of the field touches, copied plainly: heads and tails, their colours, velocities.
void BM_BaselineCopy(benchmark::State& state) {
    constexpr std::size_t lines = StarVertex::particleCapacity;
    std::vector<float4> srcPos(2 * lines, float4{1, 2, 3, 0}), dstPos(2 * StarVertex::lineCapacity);
    std::vector<float4> srcCol(2 * lines, float4{0.5f, 0.5f, 0.5f, 0.4f}),
        dstCol(2 * StarVertex::lineCapacity);
    std::vector<float3> srcVel(lines, float3{1, 1, 1}), dstVel(lines);
    for (auto _ : state) {
        std::memcpy(dstPos.data(), srcPos.data(), srcPos.size() * sizeof(float4));
        std::memcpy(dstCol.data(), srcCol.data(), srcCol.size() * sizeof(float4));
        std::memcpy(dstVel.data(), srcVel.data(), srcVel.size() * sizeof(float3));
        benchmark::DoNotOptimize(dstPos.data());
        benchmark::DoNotOptimize(dstCol.data());
        benchmark::DoNotOptimize(dstVel.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(srcPos.size() * 16 + srcCol.size() * 16 + srcVel.size() * 12));
}
BENCHMARK(BM_BaselineCopy)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LayoutShape(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.field->LayoutShape();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutShape)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Arg 1: in the text state (colours only); arg 0: idle, so each switch also lays out a new figure.
void BM_SetColorMode(benchmark::State& state) {
    Rig rig;
    const bool textState = state.range(0) == 1;
    rig.field->setModeState(textState ? 1 : 0);
    int scheme = 0;
    for (auto _ : state) {
        scheme = (scheme + 1) % 3;
        rig.field->setColorMode(scheme);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetColorMode)
    ->ArgName("text_state")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Keep the report on the real standard output and send the engine's log lines to /dev/null.
    const int reportFd = dup(STDOUT_FILENO);
    __gnu_cxx::stdio_filebuf<char> reportBuf(reportFd, std::ios::out);
    std::ostream report(&reportBuf);
    std::cout.flush();
    if (!std::freopen("/dev/null", "w", stdout)) std::perror("engine_bench: /dev/null");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, so a redirected report stays plain text.
    benchmark::ConsoleReporter console(isatty(reportFd) ? benchmark::ConsoleReporter::OO_Defaults
                                                        : benchmark::ConsoleReporter::OO_Tabular);
    console.SetOutputStream(&report);
    console.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&console);
    benchmark::Shutdown();
    report.flush();
    return 0;
}
