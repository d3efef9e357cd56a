// The sound analysis on signals made here: click tracks (tempo and beat times), silence (no beats, no
// runaway gain), white noise, a sine sweep through the bands; and the live hand-over ring.
#include "SoundAnalyser.h"
#include "SpscRing.h"
#include "audio_SoundSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <thread>

namespace {

constexpr int rate = 44100;
constexpr double frameSeconds = 1.0 / 60;

// Feeds `samples` in 10 ms fragments, as the capture thread does, calling `each(seconds, levels)` after each.
template <typename F> void feedInFragments(SoundAnalyser& a, const std::vector<float>& samples, F each) {
    const std::size_t fragment = rate / 100;
    for (std::size_t k = 0; k < samples.size(); k += fragment) {
        const std::size_t n = std::min(fragment, samples.size() - k);
        a.feed(std::span<const float>(samples).subspan(k, n));
        each(double(k + n) / rate, a.take());
    }
}

struct ClickCase {
    double bpm;
};
class ClickTrack : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickTrack, TempoWithinTwoBpmAfterFourSecondsAndBeatsWithinOneFrame) {
    const double bpm = GetParam().bpm, seconds = 10;
    SoundAnalyser analyser(rate);
    float tempoAtFour = 0;
    std::vector<float> tempoAfterFour;
    feedInFragments(analyser, testsignals::clickTrack(bpm, seconds), [&](double t, const SoundLevels&) {
        if (t >= 4 && tempoAtFour == 0) tempoAtFour = analyser.tempo();
        if (t >= 4) tempoAfterFour.push_back(analyser.tempo());
    });
    EXPECT_NEAR(tempoAtFour, bpm, 2.0);
    for (float t : tempoAfterFour)
        ASSERT_NEAR(t, bpm, 2.0);

    const std::vector<double> clicks = testsignals::clickTimes(bpm, seconds);
    int late = 0, checked = 0;
    for (double beat : analyser.beatTimes()) {
        if (beat < 4) continue;
        double nearest = 1e9;
        for (double c : clicks)
            nearest = std::min(nearest, std::abs(c - beat));
        ++checked;
        if (nearest > frameSeconds) ++late;
        EXPECT_LE(nearest, frameSeconds) << "beat at " << beat << " s";
    }
    // Every click after 4 s is a beat (none missed: the count matches within the edge click).
    const auto clicksAfter = std::count_if(clicks.begin(), clicks.end(), [](double c) { return c >= 4; });
    EXPECT_NEAR(checked, static_cast<int>(clicksAfter), 1);
    EXPECT_EQ(late, 0);
}

INSTANTIATE_TEST_SUITE_P(Tempi, ClickTrack, testing::Values(ClickCase{90}, ClickCase{120}, ClickCase{174}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.bpm)); });

TEST(SoundAnalyser, SilenceHearsNothingAndTheGainDoesNotRunAway) {
    SoundAnalyser analyser(rate);
    // Music first, then a minute of silence: the gain must not lift the silence (or its last bit of noise).
    std::vector<float> signal = testsignals::clickTrack(120, 3);
    signal.resize(signal.size() + 60 * rate, 0.0f);
    for (std::size_t k = 3 * rate; k < signal.size(); ++k)
        signal[k] = (k % 2 == 0 ? 1 : -1) * 1e-6f; // below any floor
    std::int64_t beatsAtThree = -1;
    SoundLevels last;
    feedInFragments(analyser, signal, [&](double t, const SoundLevels& l) {
        if (t >= 4.5 && beatsAtThree < 0) beatsAtThree = analyser.beats();
        last = l;
        for (float v : {l.bass, l.mid, l.treble, l.loudness})
            ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
    });
    EXPECT_EQ(analyser.beats(), beatsAtThree) << "beats in silence";
    EXPECT_EQ(last.beats, 0);
    EXPECT_EQ(last.bass, 0);
    EXPECT_EQ(last.mid, 0);
    EXPECT_EQ(last.treble, 0);
    EXPECT_EQ(last.loudness, 0);

    // Pure silence from the start: no beats, no tempo, all levels 0.
    SoundAnalyser quiet(rate);
    feedInFragments(quiet, std::vector<float>(10 * rate, 0.0f), [](double, const SoundLevels& l) {
        ASSERT_EQ(l.beats, 0);
        ASSERT_EQ(l.loudness, 0);
    });
    EXPECT_EQ(quiet.beats(), 0);
    EXPECT_EQ(quiet.level(), 0);
}

TEST(SoundAnalyser, QuietAndLoudMusicReactAlike) {
    // The automatic gain: the same click track 40 dB apart gives the same loudness once settled.
    float loud = 0, quiet = 0;
    for (float amplitude : {0.8f, 0.008f}) {
        SoundAnalyser analyser(rate);
        float peak = 0;
        feedInFragments(analyser, testsignals::clickTrack(120, 6, rate, 0.25, amplitude),
                        [&](double t, const SoundLevels& l) {
                            if (t > 3) peak = std::max(peak, l.loudness);
                        });
        (amplitude > 0.1f ? loud : quiet) = peak;
    }
    EXPECT_GT(loud, 0.9f);
    EXPECT_GT(quiet, 0.9f);
}

TEST(SoundAnalyser, WhiteNoiseFillsEveryBandWithoutBogusValues) {
    SoundAnalyser analyser(rate);
    float bass = 0, mid = 0, treble = 0;
    int frames = 0;
    feedInFragments(analyser, testsignals::whiteNoise(6, 0.5f, 7), [&](double t, const SoundLevels& l) {
        for (float v : {l.bass, l.mid, l.treble, l.loudness})
            ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
        if (t < 2) return;
        bass += l.bass, mid += l.mid, treble += l.treble, ++frames;
    });
    ASSERT_GT(frames, 0);
    // Flat noise has as much energy per bin everywhere: every band reads clearly.
    EXPECT_GT(bass / frames, 0.1f);
    EXPECT_GT(mid / frames, 0.1f);
    EXPECT_GT(treble / frames, 0.1f);
    EXPECT_NEAR(analyser.level(), 0.5f / std::sqrt(3.0f), 0.05f); // RMS of uniform noise
}

TEST(SoundAnalyser, SineSweepMovesFromBassThroughMiddleToTreble) {
    // A glide from 40 Hz to 12 kHz over 9 s: each band leads while the sine is inside it.
    const double seconds = 9, f0 = 40, f1 = 12000;
    SoundAnalyser analyser(rate);
    auto frequencyAt = [&](double t) { return f0 * std::pow(f1 / f0, t / seconds); };
    int checked = 0;
    feedInFragments(analyser, testsignals::sineSweep(f0, f1, seconds, 0.5f),
                    [&](double t, const SoundLevels& l) {
                        const double f = frequencyAt(t);
                        // Away from the band edges (and the analysis window's lag of 23 ms).
                        const char* band = f > 60 && f < 180     ? "bass"
                                           : f > 500 && f < 2500 ? "mid"
                                           : f > 6000            ? "treble"
                                                                 : nullptr;
                        if (!band || t < 1) return;
                        ++checked;
                        const float top = std::max({l.bass, l.mid, l.treble});
                        const float lead = band[0] == 'b' ? l.bass : band[0] == 'm' ? l.mid : l.treble;
                        EXPECT_EQ(top, lead) << f << " Hz";
                        EXPECT_GT(top, 0.3f) << f << " Hz";
                    });
    EXPECT_GT(checked, 200);
}

TEST(SpscRing, HandsOverEverythingInOrderBetweenTwoThreads) {
    SpscRing<int> ring(64);
    constexpr int count = 20000;
    std::thread producer([&ring] {
        for (int k = 0; k < count;)
            if (ring.push(k)) ++k;
    });
    int expected = 0, got = 0;
    while (expected < count)
        if (ring.pop(got)) {
            ASSERT_EQ(got, expected++);
        }
    producer.join();
    // Full: refuses what does not fit.
    std::vector<int> many(100, 1);
    EXPECT_EQ(ring.push(many), 64u);
    EXPECT_EQ(ring.size(), 64u);
}

} // namespace
