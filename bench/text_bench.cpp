// Costs of the launch-text pipeline at 1280x720 on the current GL device (llvmpipe on a headless EGL
// context): the frame that applies a text change, a steady text frame, one jump-flood pass against a
// one-fetch copy pass on the same target, and the font-size search. The pipeline's log lines are sent to
// /dev/null; the results go to standard error.
#include "FontRendererGL.h"
#include "Gpu.h"
#include "JFASDFRendererGL.h"
#include "TextParticleCoordinator.h"
#include "bench_shaders.h"
#include "text_sdf_shaders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

// W and H give the one target size that the scene, the flood fixture and the font search all
// share; the particle buffers hold two float4 per line (head and tail) for kLines lines, while
// only the first kParticles lines are filled.
constexpr int W = 1280, H = 720;
constexpr int kParticles = 40000, kLines = 43000;

// Both objects are function-local statics, so every benchmark shares one device; the headless
// context is declared first, so it is built before the device on the first call and destroyed
// after it at exit.
gpu::Device& device() {
    static gpu::HeadlessContext context;
    static gpu::Device dev;
    return dev;
}

// The particle field's buffers with scattered particles, and a coordinator showing the application's name.
struct TextScene {
    TextScene()
        : positions(device(), std::size_t(kLines) * 2 * sizeof(float4), "positions"),
          colors(device(), std::size_t(kLines) * 2 * sizeof(float4), "colors"), power(kLines) {
        // A fixed seed of 1 gives every run the same scatter; head and tail get the same point, so
        // each particle starts as a zero-length line.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> ux(0, W), uy(0, H);
        auto p = positions.as<float4>();
        for (int i = 0; i < kParticles; ++i)
            p[2 * i] = p[2 * i + 1] = {ux(rng), uy(rng), 0, 0};
        // By declaration order, count is initialised before the buffers and the coordinator, so it
        // already holds kParticles when Create receives its address.
        text.Create(device(), 16, 16, positions, colors, power.data(), kParticles, &count);
        text.Restart(W, H);
        text.SetTextPosition(0.05f * W, 0.05f * H);
        text.SetTextBounds(0.9f * W, 0.9f * H);
        text.SetArrangeMode(2);
        text.SetText(U"Starloom");
        text.SetOutwardBackground(0);
        text.SetOutwardForeground(1);
        text.SetOutwardCharWidth(20);
        // One 16 ms frame is run here, before any benchmark times the scene.
        text.FrameStep(16);
    }
    int count = kParticles;
    gpu::Buffer positions, colors;
    std::vector<float3> power;
    TextParticleCoordinator text;
};

// The scene is built on first use and kept, so BM_SteadyTextFrame starts from whatever state
// BM_TextChangeFrame left behind.
TextScene& scene() {
    static TextScene s;
    return s;
}

void BM_TextChangeFrame(benchmark::State& state) {
    TextScene& s = scene();
    for (auto _ : state) {
        s.text.SetTextPosition(0.05f * W, 0.05f * H); // marks the text changed without a new layout
        s.text.FrameStep(16);
    }
}

void BM_SteadyTextFrame(benchmark::State& state) {
    TextScene& s = scene();
    for (auto _ : state)
        s.text.FrameStep(16);
}

// The flood passes and the copy pass render to targets of the same 1280x720 size, so the
// difference between their times is what the flood's extra sampling costs.
struct FloodFixture {
    FloodFixture() {
        sdf.Init(W, H);
        copy = std::make_unique<gpu::RenderPipeline>(
            device(), gpu::RenderPipelineDesc{"Bench Copy",
                                              text_shaders::sdf_quad_vertex_glsl,
                                              text_bench_shaders::bench_copy_fragment_glsl,
                                              {},
                                              {},
                                              {}});
    }
    JFASDFRendererGL sdf{device()};
    std::unique_ptr<gpu::RenderPipeline> copy;
};

FloodFixture& flood() {
    static FloodFixture f;
    return f;
}

void BM_JumpFloodPass(benchmark::State& state) {
    FloodFixture& f = flood();
    // The step comes from the registered arguments 1, 16 and 1024; waiting for the device after
    // each pass puts the GPU work inside the measured time, not just its submission.
    const int step = int(state.range(0));
    for (auto _ : state) {
        f.sdf.JumpFloodPass(step, 0);
        device().waitUntilCompleted();
    }
}

// The copy writes the distance texture from the seed texture with one fragment read per pixel, and
// it does not load the target's old contents.
void copyPass(FloodFixture& f) {
    gpu::RenderEncoder encoder(device(),
                               {gpu::ColorTarget::of(*f.sdf.GetDistanceTexture()), gpu::LoadAction::DontCare,
                                float4{}, gpu::StoreAction::Store, "Copy"});
    encoder.setPipeline(*f.copy);
    encoder.setFragmentTexture(0, *f.sdf.GetSeedTexture());
    encoder.draw(0, 6);
    encoder.end();
    device().waitUntilCompleted();
}

void BM_CopyPass(benchmark::State& state) {
    FloodFixture& f = flood();
    for (auto _ : state)
        copyPass(f);
}

// Both passes alternately in one loop, so that a changing machine load weighs on both alike.
void BM_FloodOverCopy(benchmark::State& state) {
    FloodFixture& f = flood();
    // Totals are kept per pass; kAvgIterations divides them by the iteration count, and ratio is
    // taken from the totals, so 30 ms of flooding over 10 ms of copying reports 3.
    double floodMs = 0, copyMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        copyPass(f);
        auto t1 = std::chrono::steady_clock::now();
        f.sdf.JumpFloodPass(1, 0);
        device().waitUntilCompleted();
        auto t2 = std::chrono::steady_clock::now();
        copyMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        floodMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["copy_ms"] = benchmark::Counter(copyMs, benchmark::Counter::kAvgIterations);
    state.counters["flood_ms"] = benchmark::Counter(floodMs, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floodMs / copyMs;
}

void BM_FontSizeSearch(benchmark::State& state) {
    FontRendererGL font(device());
    font.Init(W, H);
    font.LoadFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 220);
    font.SetTextPosition(0.05f * W, 0.05f * H);
    font.SetTextBounds(0.9f * W, 0.9f * H);
    font.SetArrangeMode(2);
    // Alternating between two texts means each call differs from the one before it.
    bool flip = false;
    for (auto _ : state) {
        font.SetText(flip ? U"Starloom" : U"Starlooms"); // a different text each time: a full search
        flip = !flip;
    }
}

} // namespace

// Wall-clock time is used, so the time spent waiting on the device is counted.
BENCHMARK(BM_TextChangeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_SteadyTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_JumpFloodPass)
    ->Arg(1)
    ->Arg(16)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(BM_FloodOverCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_FontSizeSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The report stream is opened on standard error before stdout is sent to /dev/null; if that
// redirection fails, the program exits with 1 before running any benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::ofstream report("/dev/stderr");
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&report);
    // Errors go to the same stream as the results, so nothing the reporter writes lands in the
    // discarded stdout.
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
