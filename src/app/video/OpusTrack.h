// OpusTrack: the sound of an MP4 written by our own muxer, encoded to Opus by libopus (opened on first use
// with dlopen; the audio mixer maps it anyway, so recording with sound adds no codec libraries). Interleaved
// float samples go in at any rate and channel count; they are resampled to 48 kHz and mixed down to stereo
// by SDL's audio stream where needed, and each 20 ms packet goes to the sink with the number of its sample
// frames that belong to the track (fewer in the last one, whose tail is padding).
#pragma once

#include "VideoEncoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace video {

class OpusTrack {
  public:
    using Sink = std::function<void(std::span<const std::uint8_t> packet, std::uint32_t samples)>;

    static constexpr int sampleRate = 48000;  // of the encoded track
    static constexpr int packetSamples = 960; // 20 ms
    static constexpr int bitRate = 128000;    // bits per second for stereo, half for mono

    // Throws VideoError when libopus is not available or the format cannot be converted.
    OpusTrack(AudioFormat input, Sink sink);
    ~OpusTrack();
    OpusTrack(const OpusTrack&) = delete;
    OpusTrack& operator=(const OpusTrack&) = delete;

    // The encoded track's format (48 kHz, one or two channels) and the samples at its start that decoders
    // skip (the encoder's look-ahead).
    AudioFormat format() const;
    int preSkip() const;

    void add(std::span<const float> samples);
    // Encodes what is left, cut (or padded with silence) so that the track holds the time of
    // `totalInputSamples` sample frames of the input, and ends the track.
    void finish(std::int64_t totalInputSamples);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// Whether libopus can be opened.
bool opusAvailable();

} // namespace video
