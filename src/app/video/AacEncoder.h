// AacEncoder: the sound of an MP4 written by our own muxer, encoded to AAC by libavcodec, opened on first
// use with dlopen. Only libavcodec and libavutil are opened (not the container library and its network and
// crypto dependencies). Interleaved float samples go in; each finished AAC frame goes to the sink with its
// length in samples.
#pragma once

#include "VideoEncoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace video {

class AacEncoder {
  public:
    using Sink = std::function<void(std::span<const std::uint8_t> frame, std::uint32_t samples)>;

    // Throws VideoError when libavcodec or its AAC encoder is not available or refuses the format.
    AacEncoder(AudioFormat format, Sink sink);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // The decoder's configuration (AudioSpecificConfig) and the samples of priming at the start of the
    // encoded track, which players skip.
    std::span<const std::uint8_t> config() const;
    int priming() const;
    int frameSize() const;                 // sample frames in a full AAC frame
    static constexpr int bitRate = 192000; // bits per second

    void add(std::span<const float> samples);
    // Encodes what is left, cut so that the track holds `totalSamples` sample frames, and flushes.
    void finish(std::int64_t totalSamples);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// Whether libavcodec with an AAC encoder can be opened (without the container library).
bool aacAvailable();

} // namespace video
