// See SoundAnalyser.h.
#include "SoundAnalyser.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace {
// The bands by frequency (Hz): bass, middle, treble.
constexpr float bandEdges[4] = {20, 250, 4000, 16000};
constexpr float bandWeights[3] = {1, 2, 4};
// The gain follows a peak that halves in about five seconds of hops (window 1024, hop 256 at 44.1 kHz).
constexpr float peakHalfLifeSeconds = 5;
// Floors of the gain: below these energies (about -60 dB of full scale) everything reads as silence.
constexpr float bandFloor = 1e-4f, loudnessFloor = 1e-3f;
constexpr std::size_t beatTimesKept = 10000;
// Onsets: the flux must be this many times its recent mean (a mean over about a quarter of a second) and
// above an absolute floor; two onsets are at least 80 ms apart.
constexpr float onsetRatio = 2.5f, onsetFloor = 0.01f, fluxMemory = 0.98f;
constexpr int quietAfterSeconds = 3;
std::int64_t minOnsetHops(int rate) {
    return static_cast<std::int64_t>(0.08 * rate / SoundAnalyser::hop);
}
} // namespace

struct SoundAnalyser::Aubio {
    aubio_tempo_t* tempo = nullptr;
    aubio_pvoc_t* pvoc = nullptr;
    fvec_t* in = nullptr;
    fvec_t* beat = nullptr;
    cvec_t* spectrum = nullptr;
    ~Aubio() {
        if (tempo) del_aubio_tempo(tempo);
        if (pvoc) del_aubio_pvoc(pvoc);
        if (in) del_fvec(in);
        if (beat) del_fvec(beat);
        if (spectrum) del_cvec(spectrum);
    }
};

SoundAnalyser::SoundAnalyser(int sampleRate)
    : aubio(std::make_unique<Aubio>()), rate(std::max(sampleRate, 8000)) {
    const auto r = static_cast<uint_t>(rate);
    aubio->tempo = new_aubio_tempo("default", window, hop, r);
    aubio->pvoc = new_aubio_pvoc(window, hop);
    aubio->in = new_fvec(hop);
    aubio->beat = new_fvec(1);
    aubio->spectrum = new_cvec(window);
    pending.reserve(hop);
    previousMagnitudes.assign(window / 2 + 1, 0.0f);
    beatSeconds.reserve(256);
}

SoundAnalyser::~SoundAnalyser() = default;
SoundAnalyser::SoundAnalyser(SoundAnalyser&&) noexcept = default;
SoundAnalyser& SoundAnalyser::operator=(SoundAnalyser&&) noexcept = default;

void SoundAnalyser::feed(std::span<const float> samples) {
    std::size_t k = 0;
    if (!pending.empty()) {
        const std::size_t need = hop - pending.size();
        const std::size_t take = std::min(need, samples.size());
        pending.insert(pending.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
        k = take;
        if (pending.size() < static_cast<std::size_t>(hop)) return;
        analyseHop(pending.data());
        pending.clear();
    }
    for (; k + hop <= samples.size(); k += hop)
        analyseHop(samples.data() + k);
    pending.insert(pending.end(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
}

void SoundAnalyser::analyseHop(const float* samples) {
    double sum = 0;
    for (int i = 0; i < hop; ++i) {
        const float s = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        aubio->in->data[i] = s;
        sum += double(s) * s;
    }
    rms = static_cast<float>(std::sqrt(sum / hop));

    aubio_tempo_do(aubio->tempo, aubio->in, aubio->beat);
    const float tracked = aubio_tempo_get_bpm(aubio->tempo);
    // Without an onset for a few seconds there is no tempo to speak of (and no beat to predict).
    const bool heardLately = (hopsDone - lastOnsetHop) * hop < quietAfterSeconds * rate;
    bpm = heardLately && std::isfinite(tracked) && tracked >= 40 && tracked <= 250 ? tracked : 0;
    // Band energies and onsets from the same spectrum.
    aubio_pvoc_do(aubio->pvoc, aubio->in, aubio->spectrum);
    const bool onset = detectOnset();
    ++hopsDone;
    const double now = double(hopsDone) * hop / rate; // the end of this hop
    const double period = bpm > 0 ? 60.0 / bpm : 0;
    if (onset) {
        // The onset entered the window with this hop's samples: its middle is within half a hop of it.
        const double at = now - 0.5 * hop / rate;
        const double since = at - lastBeat;
        if (period > 0 && lastWasPredicted && since <= 0.25 * period) {
            lastBeat = at; // the predicted beat was this onset: follow it, no second beat
            lastWasPredicted = false;
        } else if (since >= (period > 0 ? 0.75 * period : 0.25)) {
            beatAt(at, false);
        }
    } else if (period > 0 && lastBeat > 0 && now >= lastBeat + period &&
               double(hopsDone - lastOnsetHop) * hop / rate < 2.5 * period) {
        // A beat that did not sound (at most two in a row): the tempo's beat stands in for it.
        beatAt(lastBeat + period, true);
    }

    // Band energies: the mean squared magnitude of the bins in each band.
    const float binHz = float(rate) / window;
    const int bins = window / 2 + 1;
    float energy[3] = {0, 0, 0};
    for (int b = 0; b < 3; ++b) {
        const int lo = std::clamp(static_cast<int>(std::ceil(bandEdges[b] / binHz)), 1, bins - 1);
        const int hi = std::clamp(static_cast<int>(std::floor(bandEdges[b + 1] / binHz)), lo, bins - 1);
        double e = 0;
        for (int i = lo; i <= hi; ++i)
            e += double(aubio->spectrum->norm[i]) * aubio->spectrum->norm[i];
        energy[b] = static_cast<float>(std::sqrt(e / (hi - lo + 1)));
    }

    // One gain for the three bands, so that their balance stays (a bass line reads as bass, not as
    // everything); the middle and the treble count more, as music has less energy per bin up there. The
    // loudness has a gain of its own.
    const float decay = std::exp2(-float(hop) / (float(rate) * peakHalfLifeSeconds));
    const float bands[3] = {energy[0], energy[1] * bandWeights[1], energy[2] * bandWeights[2]};
    const float loudest = std::max({bands[0], bands[1], bands[2]});
    peaks[0] = std::max({peaks[0] * decay, loudest, bandFloor});
    peaks[1] = std::max({peaks[1] * decay, rms, loudnessFloor});
    float gained[4];
    for (int k = 0; k < 3; ++k)
        gained[k] = bands[k] < 2 * bandFloor ? 0.0f : std::clamp(bands[k] / peaks[0], 0.0f, 1.0f);
    // Just above the floor reads as silence, so noise at the floor does not flicker.
    gained[3] = rms < 2 * loudnessFloor ? 0.0f : std::clamp(rms / peaks[1], 0.0f, 1.0f);
    latest.bass = gained[0];
    latest.mid = gained[1];
    latest.treble = gained[2];
    latest.loudness = gained[3];
}

bool SoundAnalyser::detectOnset() {
    // Spectral flux of the log-compressed magnitudes: how much the spectrum rose since the last hop.
    const int bins = window / 2 + 1;
    double flux = 0;
    for (int i = 1; i < bins; ++i) {
        const float m = std::log1p(100.0f * aubio->spectrum->norm[i]);
        const float rise = m - previousMagnitudes[static_cast<std::size_t>(i)];
        if (rise > 0) flux += rise;
        previousMagnitudes[static_cast<std::size_t>(i)] = m;
    }
    const auto f = static_cast<float>(flux / bins);
    // An onset: the flux crosses well above its recent mean (and an absolute floor, so that the last bits of
    // a fade or of noise at the floor are no onsets), not sooner than 80 ms after the last one.
    const float threshold = std::max(onsetFloor, onsetRatio * fluxMean);
    const bool crossed = f > threshold && previousFlux <= threshold;
    fluxMean = fluxMean * fluxMemory + f * (1 - fluxMemory);
    previousFlux = f;
    const bool onset = crossed && hopsDone - lastOnsetHop >= minOnsetHops(rate);
    if (onset) lastOnsetHop = hopsDone;
    return onset;
}

void SoundAnalyser::beatAt(double seconds, bool predicted) {
    ++beatCount;
    ++beatsSinceTake;
    lastBeat = seconds;
    lastWasPredicted = predicted;
    if (beatSeconds.size() < beatTimesKept) beatSeconds.push_back(seconds);
}

SoundLevels SoundAnalyser::take() {
    SoundLevels out = latest;
    out.beats = beatsSinceTake;
    beatsSinceTake = 0;
    return out;
}
