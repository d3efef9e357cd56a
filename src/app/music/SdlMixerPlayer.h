// MusicPlayer over SDL2_mixer's music channel (mp3 through its decoders). SDL_mixer reports the end of a
// track on its audio thread; the hook only posts an SDL user event, and the main loop hands that event to
// handleEvent, which calls the end-of-track handler on the main thread. Without an audio device every load
// fails with a one-line reason and the application runs silent.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include <SDL.h>

#include "MusicPlayer.h"

struct _Mix_Music;

class SdlMixerPlayer final : public MusicPlayer {
  public:
    // Opens the audio device; a failure is logged in one warning and leaves the player silent. The player
    // logs only failures, each as a warning on the system log.
    SdlMixerPlayer();
    ~SdlMixerPlayer() override;
    SdlMixerPlayer(const SdlMixerPlayer&) = delete;
    SdlMixerPlayer& operator=(const SdlMixerPlayer&) = delete;

    bool audioAvailable() const { return deviceOpen; }

    // The mixed sound as it goes to the device, for recordings: interleaved signed 16-bit samples at
    // tapFormat()'s rate and channel count, handed to `tap` on the audio thread. An empty tap removes it;
    // once setOutputTap returns, the previous tap is no longer called.
    struct TapFormat {
        int sampleRate = 0;
        int channels = 0;
    };
    using OutputTap = std::function<void(std::span<const std::int16_t>)>;
    // Two taps may listen at once: a recording, and the sound analysis the field reacts to.
    enum class TapSlot { recording = 0, analysis = 1 };
    // None without a device, or when the device does not take 16-bit samples.
    std::optional<TapFormat> tapFormat() const;
    void setOutputTap(OutputTap tap, TapSlot slot = TapSlot::recording);

    bool load(const std::filesystem::path& file, std::string& error) override;
    void play() override;
    void pause() override;
    void stop() override;
    bool hasTrack() const override { return music != nullptr; }
    bool isPlaying() const override;
    void setEndOfTrackHandler(std::function<void()> handler) override { endOfTrack = std::move(handler); }

    // Takes the player's end-of-track event off the main loop: returns true if the event was ours. An event
    // left over from a track that has since been stopped or replaced is swallowed without effect.
    bool handleEvent(const SDL_Event& event);

  private:
    struct MusicDeleter {
        void operator()(_Mix_Music* m) const;
    };

    bool deviceOpen = false;
    bool audioSubsystem = false;
    bool started = false; // the loaded track has been started once (play then resumes)
    std::unique_ptr<_Mix_Music, MusicDeleter> music;
    std::function<void()> endOfTrack;
    // Read on the audio thread, changed only while the mixer's callback is removed.
    std::array<OutputTap, 2> outputTaps;
};
