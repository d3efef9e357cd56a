// See OpusTrack.h. libopus's few functions are looked up by name in the library of the major version whose
// header the program was built against.
#include "OpusTrack.h"

#include "LibrarySymbols.h"
#include "Resampler.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <opus.h>

namespace video {

namespace {

struct Libopus {
    ::OpusEncoder* (*create)(opus_int32 rate, int channels, int application, int* error) = nullptr;
    int (*ctl)(::OpusEncoder*, int request, ...) = nullptr;
    opus_int32 (*encodeFloat)(::OpusEncoder*, const float* pcm, int frames, unsigned char* out,
                              opus_int32 room) = nullptr;
    void (*destroy)(::OpusEncoder*) = nullptr;
};

const Libopus* libopus() {
    static const Libopus* const library = []() -> const Libopus* {
        static Libopus l;
        void* handle = dlopen("libopus.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        LibrarySymbols find(handle);
        find(l.create, "opus_encoder_create");
        find(l.ctl, "opus_encoder_ctl");
        find(l.encodeFloat, "opus_encode_float");
        find(l.destroy, "opus_encoder_destroy");
        return find.complete() ? &l : nullptr;
    }();
    return library;
}

// Large enough for any 20 ms packet at the bit rates used (libopus's recommended ceiling).
constexpr std::size_t packetRoom = 4000;

} // namespace

bool opusAvailable() {
    return libopus() != nullptr;
}

struct OpusTrack::State {
    const Libopus& opus;
    AudioFormat input, output;
    Sink sink;
    ::OpusEncoder* encoder = nullptr;
    std::optional<Resampler> resampler; // none when the input is the track's format
    int preSkip = 0;
    std::vector<float> pending; // interleaved track samples not yet a whole packet
    std::vector<std::uint8_t> packet = std::vector<std::uint8_t>(packetRoom);
    std::int64_t encoded = 0; // sample frames handed to the encoder

    State(const Libopus& o, AudioFormat in, Sink s) : opus(o), input(in), sink(std::move(s)) {}
    ~State() {
        if (encoder) opus.destroy(encoder);
    }
    std::size_t channels() const { return std::size_t(output.channels); }

    // Encodes the first packet of `pending`, of which `samples` frames belong to the track.
    void encodePacket(std::uint32_t samples) {
        const opus_int32 bytes = opus.encodeFloat(encoder, pending.data(), packetSamples, packet.data(),
                                                  opus_int32(packet.size()));
        if (bytes < 0) throw VideoError("Opus encoding failed (" + std::to_string(bytes) + ")");
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(packetSamples * channels()));
        encoded += packetSamples;
        sink({packet.data(), std::size_t(bytes)}, samples);
    }
    void encodeWhole() {
        while (pending.size() >= packetSamples * channels())
            encodePacket(packetSamples);
    }
};

OpusTrack::OpusTrack(AudioFormat input, Sink sink) {
    const Libopus* opus = libopus();
    if (!opus) throw VideoError("no Opus encoder: libopus is not available");
    if (input.channels < 1 || input.sampleRate < 1) throw VideoError("the sound has no channels or rate");
    s_ = std::make_unique<State>(*opus, input, std::move(sink));
    State& s = *s_;
    s.output = {sampleRate, std::min(input.channels, 2)};
    if (input.sampleRate != s.output.sampleRate || input.channels != s.output.channels) {
        s.resampler.emplace(input, s.output);
    }
    int error = OPUS_OK;
    s.encoder = opus->create(sampleRate, s.output.channels, OPUS_APPLICATION_AUDIO, &error);
    if (!s.encoder || error != OPUS_OK)
        throw VideoError("cannot open the Opus encoder (" + std::to_string(error) + ")");
    opus_int32 lookahead = 0;
    if (opus->ctl(s.encoder, OPUS_SET_BITRATE(bitRate / 2 * s.output.channels)) != OPUS_OK ||
        opus->ctl(s.encoder, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK)
        throw VideoError("cannot set up the Opus encoder");
    s.preSkip = int(lookahead);
    s.pending.reserve(std::size_t(packetSamples) * s.channels() * 8);
}

OpusTrack::~OpusTrack() = default;

AudioFormat OpusTrack::format() const {
    return s_->output;
}

int OpusTrack::preSkip() const {
    return s_->preSkip;
}

void OpusTrack::add(std::span<const float> samples) {
    State& s = *s_;
    if (s.resampler) {
        s.resampler->put(samples);
        s.resampler->take(s.pending);
    } else {
        s.pending.insert(s.pending.end(), samples.begin(), samples.end());
    }
    s.encodeWhole();
}

void OpusTrack::finish(std::int64_t totalInputSamples) {
    State& s = *s_;
    if (s.resampler) {
        s.resampler->flush();
        s.resampler->take(s.pending);
    }
    // The decoder drops the first preSkip samples, so the track must run that much past its length.
    const std::int64_t length =
        std::max<std::int64_t>(totalInputSamples, 0) * sampleRate / s.input.sampleRate;
    const std::int64_t end = length + s.preSkip;
    const std::size_t ch = s.channels();
    // Packets already encoded stay; the rest is cut or padded with silence to the end.
    const auto left = std::size_t(std::max<std::int64_t>(end - s.encoded, 0));
    s.pending.resize(left * ch, 0.0f);
    std::size_t remaining = left;
    while (remaining > 0) {
        const std::size_t take = std::min<std::size_t>(remaining, packetSamples);
        if (s.pending.size() < packetSamples * ch) s.pending.resize(packetSamples * ch, 0.0f);
        s.encodePacket(std::uint32_t(take));
        remaining -= take;
    }
}

} // namespace video
