// The live sound inputs the field can hear, one at a time: our own music (the mixer's output), the desktop's
// sound (the default output's monitor) and the default input (a microphone). Each is read in short fragments
// on the capture thread; open and read report failures as one line of text.
#pragma once

#include "SpscRing.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class SoundSource { off, music, system, mic };

// "off", "music", "system", "mic"; none for anything else.
std::optional<SoundSource> soundSourceOf(std::string_view name);
std::string_view soundSourceName(SoundSource source);

class SoundInput {
  public:
    virtual ~SoundInput() = default;
    // Connects; false with a reason when the server or the device is not there.
    virtual bool open(std::string& error) = 0;
    // Fills `fragment` with the next interleaved samples (-1..1), blocking until they are there; false with a
    // reason when the input went away.
    virtual bool read(std::span<float> fragment, std::string& error) = 0;
    virtual void close() = 0;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
};

// The default output's monitor (`monitor` true) or the default input, through the sound server's simple
// API (a PulseAudio server, or PipeWire's). `server` names a server instead of the default one.
std::unique_ptr<SoundInput> makeServerInput(bool monitor, std::string server = {});

// Interleaved samples handed over by the mixer's post-mix hook; the capture thread waits for them.
struct MixerFeed {
    int sampleRate = 44100;
    int channels = 2;
    SpscRing<float> ring{1 << 16};
};
std::unique_ptr<SoundInput> makeMixerInput(std::shared_ptr<MixerFeed> feed);
