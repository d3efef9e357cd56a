// Particle field benchmarks: one frame of UpdateVertex at full particle count for every play mode and every
// finger count its rule handles, the idle drift and the relax step (a table of rows), the figure layout and
// the colour-scheme write, next to a baseline that only copies the bytes one frame touches (heads, tails,
// colours, velocities) into buffers of the same kind. Every benchmark reports the median of five
// repetitions; the frame rows also count heap allocations per frame (expected: none).
//
// The engine logs to standard output (one "FPS" line per simulated second); the report goes to the original
// standard output while the engine's lines are discarded.
#include "BenchSupport.h"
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
#include <string>
#include <vector>

// ---- heap allocation counter ----
// The replaced operators pair malloc with free themselves; GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::uint64_t> allocations{0};
}
std::uint64_t heapAllocations() {
    return allocations.load();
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

// How a benchmark row puts the field into its state before the timed frames.
enum class Setup {
    Play,       // the play mode with the row's fingers resting on a ring (interactive state)
    MovingRing, // the same, but the ring turns a little every frame (a stroke for the drawing mode)
    Idle,       // the idle state: the drift away from the figure, no finger
    Relax,      // the relax state with relaxMode set: the relax step
    Breath,     // play mode 10 entered through StartBreath, then the fingers
};

struct Rig {
    std::unique_ptr<BenchField> field = std::make_unique<BenchField>();
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 10'000'000;
    int fingerCount = 0;
    float ringTurn = 0;
    bool moving = false;

    explicit Rig(int mode = 11) {
        FrameTimer::resetProcessMarks();
        field->setParticleBuffers(positions, colors);
        field->setRandomSeed(7u);
        field->setClock([this] { return nowMs; });
        field->setParticleNumber(StarVertex::particleCapacity);
        field->ResetVertex(1920, 1080);
        field->setPlayMode(mode);
        field->setColorMode(0);
        frame(); // the first tick's interval is ignored
    }
    void frame() {
        nowMs += 16;
        if (moving && fingerCount > 0) {
            ringTurn += 0.02f;
            placeRing();
            field->touch->delegate->TouchMoved();
        }
        field->UpdateVertex();
    }
    // Fingers on a ring around the centre, as a resting hand would hold them.
    void placeRing() {
        StarTouch& t = *field->touch;
        for (int k = 0; k < fingerCount && k < StarTouch::slots; ++k) {
            float a = 6.2831853f * k / fingerCount + ringTurn;
            t.previous[k] = t.current[k];
            t.current[k] = {960 + 250 * std::cos(a), 540 + 250 * std::sin(a)};
        }
    }
    void fingers(int count) {
        StarTouch& t = *field->touch;
        fingerCount = count;
        t.count = count;
        t.ended = count == 0;
        placeRing();
        for (int k = 0; k < count && k < StarTouch::slots; ++k)
            t.previous[k] = t.current[k];
        if (count > 0)
            field->TouchBegan();
        else
            field->setModeState(3);
    }
};

// One frame of UpdateVertex at 40000 particles, after the rig has settled into the row's state.
void runFrames(benchmark::State& state, Rig& rig) {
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

void updateVertex(benchmark::State& state, int mode, int fingers, Setup setup) {
    Rig rig(mode);
    switch (setup) {
    case Setup::Idle:
        rig.field->setModeState(0);
        break;
    case Setup::Relax:
        rig.field->relaxMode = true;
        rig.field->setModeState(2);
        break;
    case Setup::Breath:
        rig.field->StartBreath();
        rig.fingers(fingers);
        break;
    case Setup::MovingRing:
        rig.moving = true;
        rig.fingers(fingers);
        break;
    case Setup::Play:
        rig.fingers(fingers);
        break;
    }
    runFrames(state, rig);
}

// Every play mode at every finger count its rule handles, plus the idle drift (alone, and followed by the
// blend or the linear mode's colour step) and the relax step: one row per (mode, fingers), all in one run
// beside the baseline copy below.
struct Row {
    const char* name;
    int mode;
    int minFingers, maxFingers;
    Setup setup;
};
constexpr Row rows[] = {
    {"wave", 0, 0, 5, Setup::Play},       {"particle", 1, 0, 5, Setup::Play},
    {"gravity", 2, 0, 5, Setup::Play},    {"electric", 3, 0, 5, Setup::Play},
    {"linear", 4, 0, 5, Setup::Play},     {"fluid", 5, 0, 5, Setup::Play},
    {"hd", 6, 0, 10, Setup::Play},        {"drawing", 7, 0, 1, Setup::MovingRing},
    {"still", 8, 0, 5, Setup::Play},      {"relaxentry", 9, 0, 1, Setup::Play},
    {"breath", 10, 0, 10, Setup::Breath}, {"field3d", 11, 0, 10, Setup::Play},
    {"idledrift", 11, 0, 0, Setup::Idle}, {"relaxstep", 11, 0, 0, Setup::Relax},
    {"idleblend", 0, 0, 0, Setup::Idle},  {"idlerays", 4, 0, 0, Setup::Idle},
};

void registerModeRows() {
    for (const Row& row : rows)
        for (int f = row.minFingers; f <= row.maxFingers; ++f) {
            const std::string name =
                "Update/m" + std::to_string(row.mode) + "_" + row.name + "/fingers:" + std::to_string(f);
            benchmark::RegisterBenchmark(name.c_str(), updateVertex, row.mode, f, row.setup)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
}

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
BENCHMARK(BM_BaselineCopy)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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

    registerModeRows();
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
