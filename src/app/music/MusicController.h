// The music state machine of the main view controller: ten tracks assets/music/1.mp3 .. 10.mp3 played one at
// a time in a loop, started at launch, driven by the panel's play, pause, previous and next buttons, moved on
// at the end of each track and reconciled with the real player when the application becomes active. It owns
// the transitions; the fields it moves (the view controller's track index and playing flags), the player, the
// panel pushes are handed in; it logs on the system log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "MusicPlayer.h"

// The view controller's music fields, which the state machine reads and writes in place.
struct MusicFields {
    std::uint32_t& currentMusicTrack; // 0-based index of the current track
    std::int64_t& musicTrackNumber;   // copy of the index handed to a new panel
    bool& appMusicPlaying;            // music plays as far as the controller knows
    bool& isMusicPlaying;             // the panel's playing flag, and the wish that music plays
    const std::uint32_t& MusicTotalNum;
};

// What the state machine asks of the view controller around it.
struct MusicHooks {
    // Pushes the track and flags into the panel (the view controller's updateMusicTitle).
    std::function<void()> updateMusicTitle;
    // Reports a track change straight to the panel bridge: "N.mp3" and the playing state before the change.
    std::function<void(const std::string& trackName, bool wasPlaying)> updateMusicInfo;
    // True while the panel is visible and a panel controller exists.
    std::function<bool()> panelIsLive;
    // Replaces the live panel by a fresh one built from the current fields.
    std::function<void()> rebuildPanel;
};

class MusicController {
  public:
    // `resourceRoot` is the assets folder; track n is resourceRoot/music/n.mp3. The player must outlive this
    // object; its end-of-track handler is set to audioPlayerDidFinishPlaying.
    MusicController(MusicPlayer& player, MusicFields fields, std::filesystem::path resourceRoot,
                    MusicHooks hooks);
    MusicController(const MusicController&) = delete;
    MusicController& operator=(const MusicController&) = delete;
    ~MusicController();

    void playMusic();
    void stopMusic();
    void previousTrack();
    void nextTrack();
    void audioPlayerDidFinishPlaying();
    void syncMusicState();

    // The path of track n (1-based); whether the file is there is decided by the caller.
    std::filesystem::path resolveTrackPath(std::int64_t n) const;

    std::uint32_t currentMusicTrack() const { return f.currentMusicTrack; }
    std::int64_t musicTrackNumber() const { return f.musicTrackNumber; }
    bool appMusicPlaying() const { return f.appMusicPlaying; }
    bool isMusicPlaying() const { return f.isMusicPlaying; }

  private:
    enum class Move { previous, next };
    void changeTrack(Move move);
    // Loads track n into the player; on failure logs `errorFormat` with the reason and returns false.
    bool loadTrack(const std::filesystem::path& path, const char* errorFormat);
    bool trackExists(const std::filesystem::path& path) const;
    void setIndex(std::uint32_t index);
    // The track count, never 0, and the current index inside it.
    std::uint32_t total() const { return f.MusicTotalNum > 0 ? f.MusicTotalNum : 1; }
    std::uint32_t index() const { return f.currentMusicTrack % total(); }
    void call(const std::function<void()>& hook) const {
        if (hook) hook();
    }
    bool panelIsLive() const { return hooks.panelIsLive && hooks.panelIsLive(); }

    MusicPlayer& player;
    MusicFields f;
    std::filesystem::path resourceRoot;
    MusicHooks hooks;
};
