// See SoundInput.h.
#include "SoundInput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <thread>

namespace {

// The stream asks the server for exactly this format, and sampleRate() and channels() report the
// same constants, so the reader sizes its fragments to match.
constexpr int serverRate = 44100, serverChannels = 2;
constexpr int fragmentMs = 10;

class ServerInput final : public SoundInput {
  public:
    ServerInput(bool monitor, std::string server) : monitor(monitor), server(std::move(server)) {}
    ~ServerInput() override { close(); }

    // Closing first means a reopen after a loss frees the old stream instead of leaking it.
    bool open(std::string& error) override {
        close();
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = serverRate;
        spec.channels = serverChannels;
        // Short fragments: the server hands over every 10 ms instead of filling its default two seconds.
        pa_buffer_attr attr{};
        // A maxlength of (uint32_t)-1 leaves the server's default. The fragment size is 44100 × 2
        // × 4 bytes × 10 / 1000 = 3528 bytes, which is 441 stereo frames, the same fragment
        // LiveSound reads.
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize =
            static_cast<uint32_t>(serverRate * serverChannels * sizeof(float) * fragmentMs / 1000);
        int code = 0;
        // An empty server name passes null, which selects the default server. A monitor records
        // what the default output plays; otherwise the null device selects the default source,
        // such as a microphone.
        stream = pa_simple_new(server.empty() ? nullptr : server.c_str(), "Starloom", PA_STREAM_RECORD,
                               monitor ? "@DEFAULT_MONITOR@" : nullptr, "sound reaction", &spec, nullptr,
                               &attr, &code);
        if (!stream) error = pa_strerror(code);
        return stream != nullptr;
    }

    bool read(std::span<float> fragment, std::string& error) override {
        int code = 0;
        // pa_simple_read blocks until the whole fragment is filled. Any failure, including a
        // stream that is closed, returns false with a message, which makes LiveSound close the
        // input and start retrying.
        if (!stream || pa_simple_read(stream, fragment.data(), fragment.size_bytes(), &code) < 0) {
            error = stream ? pa_strerror(code) : "not connected";
            return false;
        }
        return true;
    }

    void close() override {
        if (stream) pa_simple_free(stream);
        stream = nullptr;
    }
    int sampleRate() const override { return serverRate; }
    int channels() const override { return serverChannels; }

  private:
    bool monitor;
    std::string server;
    pa_simple* stream = nullptr;
};

class MixerInput final : public SoundInput {
  public:
    explicit MixerInput(std::shared_ptr<MixerFeed> feed) : feed(std::move(feed)) {}
    // The feed is already there, so opening cannot fail.
    bool open(std::string&) override { return true; }
    bool read(std::span<float> fragment, std::string&) override {
        // The mixer hands over a chunk at a time; wait for a fragment's worth. Silence while no music plays
        // keeps the analysis (and the level meter) going.
        std::size_t got = 0;
        // Each pop takes as many samples as the ring holds, up to the space left. Between tries
        // the loop sleeps 2 ms; after 100 tries (about 200 ms) the rest is filled with zeros. read
        // always returns true, so LiveSound never enters its retry path for the mixer.
        for (int waited = 0; got < fragment.size(); ++waited) {
            got += feed->ring.pop(fragment.subspan(got));
            if (got == fragment.size()) break;
            if (waited >= 100) { // no chunk for 200 ms: the device stalled
                std::fill(fragment.begin() + static_cast<std::ptrdiff_t>(got), fragment.end(), 0.0f);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void close() override {}
    int sampleRate() const override { return feed->sampleRate; }
    int channels() const override { return feed->channels; }

  private:
    std::shared_ptr<MixerFeed> feed;
};

} // namespace

// This is the inverse of soundSourceName below. Any unknown name gives no value rather than a
// default.
std::optional<SoundSource> soundSourceOf(std::string_view name) {
    if (name == "off") return SoundSource::off;
    if (name == "music") return SoundSource::music;
    if (name == "system") return SoundSource::system;
    if (name == "mic") return SoundSource::mic;
    return std::nullopt;
}

std::string_view soundSourceName(SoundSource source) {
    switch (source) {
    case SoundSource::music:
        return "music";
    case SoundSource::system:
        return "system";
    case SoundSource::mic:
        return "mic";
    case SoundSource::off:
        break;
    }
    return "off";
}

// Both factories hide the concrete classes, so callers see only SoundInput.
std::unique_ptr<SoundInput> makeServerInput(bool monitor, std::string server) {
    return std::make_unique<ServerInput>(monitor, std::move(server));
}

std::unique_ptr<SoundInput> makeMixerInput(std::shared_ptr<MixerFeed> feed) {
    return std::make_unique<MixerInput>(std::move(feed));
}
