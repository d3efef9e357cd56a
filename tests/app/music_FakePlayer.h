// A MusicPlayer double for the music state machine's tests: remembers the loaded file, whether it was started
// and a play position that advances only when the test says so, and fails the loads the test names.
#pragma once

#include <set>
#include <string>

#include "MusicPlayer.h"

class FakePlayer final : public MusicPlayer {
  public:
    bool load(const std::filesystem::path& file, std::string& error) override {
        stop();
        ++loads;
        if (unreadable.count(file.filename().string())) {
            error = "The file is not an audio file";
            return false;
        }
        loaded = file.filename().string();
        position = 0;
        return true;
    }
    void play() override {
        if (!loaded.empty()) playing = true;
    }
    void pause() override { playing = false; }
    void stop() override {
        loaded.clear();
        playing = false;
        position = 0;
    }
    bool hasTrack() const override { return !loaded.empty(); }
    bool isPlaying() const override { return playing; }
    bool otherAudioIsPlaying() const override { return otherAudio; }
    void setEndOfTrackHandler(std::function<void()> handler) override { endOfTrack = std::move(handler); }

    // Test controls.
    void advance(int seconds) {
        if (playing) position += seconds;
    }
    void finishTrack() {
        playing = false;
        position = 0;
        if (endOfTrack) endOfTrack();
    }
    void stoppedBySystem() { playing = false; }

    std::string loaded; // file name of the current track, empty when none
    bool playing = false;
    int position = 0;
    int loads = 0;
    bool otherAudio = false;
    std::set<std::string> unreadable;
    std::function<void()> endOfTrack;
};
