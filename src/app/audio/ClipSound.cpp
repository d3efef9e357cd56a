// See ClipSound.h. Decoding goes through the video module's decoders: this file is the one place that asks
// them for a clip's sound.
#include "ClipSound.h"

#include "VideoEncoder.h"

#include <algorithm>
#include <cmath>

ClipSound ClipSound::load(const std::filesystem::path& file, double seconds) {
    const video::AudioFormat mono{sampleRate, 1};
    const auto frames = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(seconds * sampleRate)), 1);
    try {
        std::vector<float> samples = video::decodeAudioFile(file, mono, frames);
        if (samples.empty()) throw ClipSoundError(file.string() + ": no sound in the file");
        return ClipSound(std::move(samples));
    } catch (const video::VideoError& error) {
        throw ClipSoundError(error.what());
    }
}

ClipSound::ClipSound(std::vector<float> mono) : samples(std::move(mono)), silence(SoundAnalyser::hop, 0.0f) {}

SoundLevels ClipSound::until(double seconds) {
    const double at = std::max(seconds, 0.0) * sampleRate;
    const auto to = static_cast<std::size_t>(std::llround(at));
    if (to > heardTo) {
        const std::size_t end = std::min(to, samples.size());
        if (end > heardTo) analyser.feed(std::span<const float>(samples).subspan(heardTo, end - heardTo));
        // Past the end the clip is silent.
        for (std::size_t k = std::max(heardTo, samples.size()); k < to; k += silence.size())
            analyser.feed(std::span<const float>(silence).first(std::min(silence.size(), to - k)));
        heardTo = to;
    }
    return analyser.take();
}
