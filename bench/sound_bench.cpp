// The sound reaction's costs: the analysis of a live stereo source (share of one core: the analysis time of
// a second of sound), the frame thread's part per frame (taking the levels from the ring and the field's
// reaction), and, with a sound server at hand ($PULSE_SERVER), the time from a click played into the default
// sink to the analysis reporting its beat on the monitor.
#include "LiveSound.h"
#include "SoundAnalyser.h"
#include "sound/SoundReaction.h"

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 44100;

// Music-like test sound: clicks at 120 BPM over noise and a bass tone, stereo, one second.
std::vector<float> stereoSecond(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> out(2 * rate);
    for (int k = 0; k < rate; ++k) {
        const double t = double(k) / rate;
        const double click = std::fmod(t, 0.5) < 0.01 ? 0.6 * std::sin(2 * 3.14159265 * 2000 * t) : 0;
        const float v = float(click + 0.3 * std::sin(2 * 3.14159265 * 60 * t)) + noise(gen);
        out[2 * static_cast<std::size_t>(k)] = v;
        out[2 * static_cast<std::size_t>(k) + 1] = v * 0.9f;
    }
    return out;
}

// One second of stereo sound, in the capture thread's 10 ms fragments: mix to mono, analyse.
void BM_AnalyseOneSecondOfStereo(benchmark::State& state) {
    const std::vector<float> sound = stereoSecond(1);
    SoundAnalyser analyser(rate);
    std::vector<float> mono(rate / 100);
    for (auto _ : state) {
        for (std::size_t f = 0; f + 2 * mono.size() <= sound.size(); f += 2 * mono.size()) {
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] = 0.5f * (sound[f + 2 * i] + sound[f + 2 * i + 1]);
            analyser.feed(mono);
            benchmark::DoNotOptimize(analyser.take());
        }
    }
    // The time per iteration is the analysis time of one second of sound: 10 ms is 1 % of one core.
}
BENCHMARK(BM_AnalyseOneSecondOfStereo)->Unit(benchmark::kMillisecond);

// The frame thread's work per frame: two fragments' levels out of the ring, then the field's reaction.
void BM_FrameThreadPerFrame(benchmark::State& state) {
    SpscRing<SoundLevels> ring(512);
    SoundReaction reaction;
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ring.push(SoundLevels{frame % 30 == 0 ? 1 : 0, 0.5f, 0.4f, 0.3f, 0.6f});
        ring.push(SoundLevels{0, 0.5f, 0.4f, 0.3f, 0.6f});
        state.ResumeTiming();
        SoundLevels heard, one;
        while (ring.pop(one)) {
            heard.beats += one.beats;
            heard.bass = one.bass, heard.mid = one.mid, heard.treble = one.treble,
            heard.loudness = one.loudness;
        }
        benchmark::DoNotOptimize(reaction.advance(heard, 16.7f));
        ++frame;
    }
}
BENCHMARK(BM_FrameThreadPerFrame)->Unit(benchmark::kMicrosecond);

// A click into the server's default sink, heard on its monitor: from the moment the click leaves the speaker
// (write time plus the playback stream's latency) to the beat reported by the capture thread.
void BM_ClickToBeatThroughTheServer(benchmark::State& state) {
    if (!std::getenv("PULSE_SERVER")) {
        state.SkipWithError("no $PULSE_SERVER");
        return;
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = rate * 4 / 100; // 10 ms of target buffer
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* out =
        pa_simple_new(nullptr, "bench", PA_STREAM_PLAYBACK, nullptr, "clicks", &spec, nullptr, &attr, &error);
    if (!out) {
        state.SkipWithError("cannot play");
        return;
    }
    LiveSound live(SoundSource::system, makeServerInput(true));
    std::vector<float> silence(rate / 100, 0.0f), click(rate / 100);
    for (std::size_t k = 0; k < click.size(); ++k)
        click[k] = 0.8f * float(std::exp(-double(k) / rate * 400) *
                                std::sin(2 * 3.14159265 * 2000 * double(k) / rate));
    // Keep the stream fed in real time; a click every half second (beats need a steady tempo to be trusted).
    std::vector<double> delays;
    auto feed = [&](const std::vector<float>& what) {
        pa_simple_write(out, what.data(), what.size() * sizeof(float), &error);
    };
    for (int k = 0; k < 200; ++k)
        feed(silence);
    for (auto _ : state) {
        for (int beat = 0; beat < 16; ++beat) {
            for (int k = 0; k < 49; ++k) {
                feed(silence);
                live.poll();
            }
            const pa_usec_t latency = pa_simple_get_latency(out, &error);
            feed(click);
            const auto sounded = std::chrono::steady_clock::now() + std::chrono::microseconds(latency);
            // Wait for the beat, polling every millisecond as a fast frame loop would.
            for (int waited = 0; waited < 400; ++waited) {
                if (live.poll().beats > 0) {
                    if (beat >= 8)
                        delays.push_back(std::chrono::duration<double, std::milli>(
                                             std::chrono::steady_clock::now() - sounded)
                                             .count());
                    break;
                }
                if (waited % 10 == 9) feed(silence);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    std::sort(delays.begin(), delays.end());
    state.counters["click_to_beat_median_ms"] = delays.empty() ? -1 : delays[delays.size() / 2];
    state.counters["heard"] = double(delays.size());
    pa_simple_free(out);
}
BENCHMARK(BM_ClickToBeatThroughTheServer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
