// The music state machine of the main view controller: ten tracks assets/music/1.mp3 .. 10.mp3 played one at a
// time in a loop, started at launch, driven by the panel's play, pause, previous and next buttons, moved on at
// the end of each track and reconciled with the real player when the application becomes active. It owns the
// track index and the two playing flags; the player, the panel pushes and the log are handed in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "LineLog.h"
#include "MusicPlayer.h"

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
    static constexpr std::uint32_t MusicTotalNum = 10;

    // `resourceRoot` is the assets folder; track n is resourceRoot/music/n.mp3. The player must outlive this
    // object; its end-of-track handler is set to audioPlayerDidFinishPlaying.
    MusicController(MusicPlayer& player, std::filesystem::path resourceRoot, MusicHooks hooks,
                    LogSink log = logToStderr);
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

    std::uint32_t currentMusicTrack() const { return _currentMusicTrack; }
    std::int64_t musicTrackNumber() const { return _musicTrackNumber; }
    bool appMusicPlaying() const { return _appMusicPlaying; }
    bool isMusicPlaying() const { return _isMusicPlaying; }

private:
    enum class Move { previous, next };
    void changeTrack(Move move);
    // Loads track n into the player; on failure logs `errorFormat` with the reason and returns false.
    bool loadTrack(const std::filesystem::path& path, const char* errorFormat);
    bool trackExists(const std::filesystem::path& path) const;
    void setIndex(std::uint32_t index);
    void log(const std::string& line) const { if (logSink) logSink(line); }
    void call(const std::function<void()>& hook) const { if (hook) hook(); }
    bool panelIsLive() const { return hooks.panelIsLive && hooks.panelIsLive(); }

    MusicPlayer& player;
    std::filesystem::path resourceRoot;
    MusicHooks hooks;
    LogSink logSink;

    std::uint32_t _currentMusicTrack = 0;
    std::int64_t _musicTrackNumber = 0;
    bool _appMusicPlaying = false;
    bool _isMusicPlaying = true; // the wish to play at launch
};
