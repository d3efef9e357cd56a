// Resampler: interleaved float sound converted from one rate and channel count to another by SDL's audio
// stream (no audio device involved), for the sound tracks of recordings and the decoded music of clips.
#pragma once

#include "VideoEncoder.h"

#include <SDL.h>

#include <memory>
#include <span>
#include <vector>

namespace video {

class Resampler {
  public:
    // Throws VideoError when SDL cannot convert between the formats.
    Resampler(AudioFormat from, AudioFormat to);

    void put(std::span<const float> samples);
    // Converts what is still held back (the resampler's filter tail); put() may not follow.
    void flush();
    // Appends the converted samples ready so far to `out`.
    void take(std::vector<float>& out);

  private:
    struct FreeStream {
        void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
    };
    std::unique_ptr<SDL_AudioStream, FreeStream> stream_;
};

} // namespace video
