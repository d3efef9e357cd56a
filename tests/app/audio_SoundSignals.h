// Signals the sound tests make: click tracks, white noise, sine sweeps; mono floats at a given rate.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testsignals {

inline constexpr double pi = 3.14159265358979323846;

// A click every 60/bpm seconds from `first` seconds on: 10 ms of a 2 kHz tone falling off fast.
inline std::vector<float> clickTrack(double bpm, double seconds, int rate = 44100, double first = 0.25,
                                     float amplitude = 0.8f) {
    // The length truncates seconds × rate, and the inner loop stops at out.size(), so a click near
    // the end is cut short rather than written past the buffer.
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    // Times step by repeated addition of 60/bpm, the same way clickTimes steps, so the two agree
    // click for click; at 120 bpm they are 0.25, 0.75, 1.25 s and so on.
    for (double t = first; t < seconds; t += 60.0 / bpm) {
        const auto start = static_cast<std::size_t>(std::llround(t * rate));
        // rate / 100 is 441 samples at 44100 Hz, which is 10 ms; by then exp(-400 s) has fallen to
        // exp(-4), about 0.018.
        for (std::size_t k = 0; k < static_cast<std::size_t>(rate / 100) && start + k < out.size(); ++k) {
            const double s = double(k) / rate;
            out[start + k] = amplitude * float(std::exp(-s * 400) * std::sin(2 * pi * 2000 * s));
        }
    }
    return out;
}

inline std::vector<double> clickTimes(double bpm, double seconds, double first = 0.25) {
    std::vector<double> out;
    for (double t = first; t < seconds; t += 60.0 / bpm)
        out.push_back(t);
    return out;
}

inline std::vector<float> whiteNoise(double seconds, float amplitude, unsigned seed, int rate = 44100) {
    // A fixed seed makes the same noise on every run.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (float& s : out)
        s = d(gen);
    return out;
}

// A sine gliding from f0 to f1 Hz, evenly in log frequency.
inline std::vector<float> sineSweep(double f0, double f1, double seconds, float amplitude, int rate = 44100) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    double phase = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // The frequency grows exponentially with k / size, so halfway through it is sqrt(f0 × f1).
        const double f = f0 * std::pow(f1 / f0, double(k) / double(out.size()));
        // Accumulating the phase keeps the wave continuous while the frequency changes.
        phase += 2 * pi * f / rate;
        out[k] = amplitude * float(std::sin(phase));
    }
    return out;
}

// 16-bit PCM mono WAV bytes of `samples`.
inline std::vector<char> wavBytes(const std::vector<float>& samples, int rate = 44100) {
    std::vector<char> out;
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // 36 is the 44-byte header minus the RIFF tag and this size field.
    put(36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // fmt chunk: 16 bytes, PCM (1), mono (1), the rate, byte rate rate × 2, block align 2, 16
    // bits.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * 2), 4);
    put(2, 2);
    put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (float s : samples) {
        // Clamps to [-1, 1] and scales, for example 0.5 gives 16384 and -1 gives -32767; the casts
        // keep the two's-complement bits for the little-endian put.
        const long v = std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f);
        put(static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))), 2);
    }
    return out;
}

} // namespace testsignals
