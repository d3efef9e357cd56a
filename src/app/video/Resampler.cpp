// See Resampler.h.
#include "Resampler.h"

#include <string>

namespace video {

namespace {

[[noreturn]] void fail() {
    // SDL_GetError reports the last SDL failure, so this is called right after the call that
    // failed.
    throw VideoError(std::string("cannot convert the sound: ") + SDL_GetError());
}

} // namespace

Resampler::Resampler(AudioFormat from, AudioFormat to)
    : stream_(SDL_NewAudioStream(AUDIO_F32SYS, Uint8(from.channels), from.sampleRate, AUDIO_F32SYS,
                                 Uint8(to.channels), to.sampleRate)) {
    if (!stream_) fail();
}

void Resampler::put(std::span<const float> samples) {
    // An empty span never reaches SDL; the size is passed in bytes, not samples.
    if (!samples.empty() && SDL_AudioStreamPut(stream_.get(), samples.data(), int(samples.size_bytes())) != 0)
        fail();
}

void Resampler::flush() {
    if (SDL_AudioStreamFlush(stream_.get()) != 0) fail();
}

void Resampler::take(std::vector<float>& out) {
    const int ready = SDL_AudioStreamAvailable(stream_.get());
    if (ready <= 0) return;
    const std::size_t at = out.size();
    // Grows by the ready bytes as floats (800 bytes make room for 200 floats), then shrinks to
    // what SDL actually gave back.
    out.resize(at + std::size_t(ready) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream_.get(), out.data() + at, ready);
    if (got < 0) fail();
    out.resize(at + std::size_t(got) / sizeof(float));
}

} // namespace video
