// The small audio-player interface the music state machine drives: one current track at a time, loaded from a
// file, played once, paused with its position kept, stopped and dropped. The SDL2_mixer implementation is
// SdlMixerPlayer; tests drive the state machine with a fake.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class MusicPlayer {
  public:
    virtual ~MusicPlayer() = default;

    // Replaces the current track by the file, loaded and ready but not started. On failure returns false with
    // a one-line reason in `error`, and no track is loaded afterwards.
    virtual bool load(const std::filesystem::path& file, std::string& error) = 0;
    // Starts the loaded track from its beginning, or resumes it where it was paused. Plays it once.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops the current track and drops it.
    virtual void stop() = 0;
    virtual bool hasTrack() const = 0;
    virtual bool isPlaying() const = 0;
    // True while another program's audio should silence ours; a desktop has no such hint, so false there.
    virtual bool otherAudioIsPlaying() const { return false; }
    // Called on the main thread when the current track has played to its end (not when it is stopped).
    virtual void setEndOfTrackHandler(std::function<void()> handler) = 0;
};
