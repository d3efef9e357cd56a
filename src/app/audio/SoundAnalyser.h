// SoundAnalyser: what the field hears in a stream of mono samples, on aubio: the tempo (its beat tracker),
// onsets (spectral flux of aubio's phase vocoder), beats, and the energy of the bass, middle and treble from
// a windowed spectrum every hop. The bands share one automatic gain (the loudness has its own) that follows
// the recent peak down slowly and never below a floor, so quiet and loud music both react while silence stays
// at 0 instead of being amplified without bound. The beats: aubio's tracker gives a steady tempo but lets
// single beats drop out, so a beat here is an onset that comes at least three quarters of a period after the
// last beat, or, when none comes, the beat the tempo predicts (an onset just after a predicted beat moves the
// grid to it without a second beat). Not thread-safe: one thread feeds it (the capture thread, or the offline
// renderer frame by frame).
#pragma once

#include "sound/SoundReaction.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class SoundAnalyser {
  public:
    static constexpr int window = 1024, hop = 256; // 5.8 ms hops at 44.1 kHz

    explicit SoundAnalyser(int sampleRate);
    ~SoundAnalyser();
    SoundAnalyser(SoundAnalyser&&) noexcept;
    SoundAnalyser& operator=(SoundAnalyser&&) noexcept;

    // Analyses `samples` (mono, -1..1), whole hops at a time; a part hop waits for the next call.
    void feed(std::span<const float> samples);

    // The levels since the last take: beats heard in between, the latest gain-controlled levels.
    SoundLevels take();

    int sampleRate() const { return rate; }
    // Beats heard since the start, the tempo (0 until the tracker has one) and the raw level (RMS of the
    // last hop, 0..1).
    std::int64_t beats() const { return beatCount; }
    float tempo() const { return bpm; }
    float level() const { return rms; }
    // Times of the beats heard so far, in seconds of the stream (for tests; kept for the first minutes).
    const std::vector<double>& beatTimes() const { return beatSeconds; }

  private:
    struct Aubio;
    std::unique_ptr<Aubio> aubio;
    int rate;
    std::vector<float> pending; // samples of a part hop
    std::int64_t beatCount = 0;
    int beatsSinceTake = 0;
    float bpm = 0, rms = 0;
    SoundLevels latest;
    // The automatic gain: the followed peak of the bands, and of the loudness.
    float peaks[2] = {0, 0};
    std::vector<double> beatSeconds;
    std::int64_t hopsDone = 0;
    double lastBeat = -1e9; // seconds of the stream
    bool lastWasPredicted = false;
    void analyseHop(const float* samples);
    void beatAt(double seconds, bool predicted);
    // Onsets: spectral flux over the phase vocoder's spectrum.
    std::vector<float> previousMagnitudes;
    float fluxMean = 0, previousFlux = 0;
    std::int64_t lastOnsetHop = -1000000;
    bool detectOnset();
};
