// See MusicController.h. Operations follow one another on the main thread only.
#include "MusicController.h"

#include <system_error>
#include <utility>

MusicController::MusicController(MusicPlayer& player_, std::filesystem::path resourceRoot_, MusicHooks hooks_,
                                 LogSink log_)
    : player(player_), resourceRoot(std::move(resourceRoot_)), hooks(std::move(hooks_)), logSink(std::move(log_)) {
    player.setEndOfTrackHandler([this] { audioPlayerDidFinishPlaying(); });
}

MusicController::~MusicController() { player.setEndOfTrackHandler({}); }

std::filesystem::path MusicController::resolveTrackPath(std::int64_t n) const {
    return resourceRoot / "music" / formatLine("%ld.mp3", static_cast<long>(n));
}

bool MusicController::trackExists(const std::filesystem::path& path) const {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void MusicController::setIndex(std::uint32_t index) {
    _currentMusicTrack = index;
    _musicTrackNumber = index;
}

bool MusicController::loadTrack(const std::filesystem::path& path, const char* errorFormat) {
    std::string error;
    if (!player.load(path, error)) {
        log(formatLine(errorFormat, error.c_str()));
        return false;
    }
    return true;
}

void MusicController::playMusic() {
    bool silenced = player.otherAudioIsPlaying();
    if (player.hasTrack() && !player.isPlaying()) {
        log("Resuming music from paused position");
        player.play();
        _appMusicPlaying = _isMusicPlaying = true;
    } else if (silenced || _appMusicPlaying) {
        log("Music not playing due to interference or already playing");
    } else {
        if (_currentMusicTrack >= MusicTotalNum) _currentMusicTrack = 0;
        _musicTrackNumber = _currentMusicTrack;
        long n = static_cast<long>(_currentMusicTrack) + 1;
        std::filesystem::path path = resolveTrackPath(n);
        if (!trackExists(path)) {
            log(formatLine("Could not find music file: %ld.mp3", n));
            log(formatLine("Resource Path: %s", resourceRoot.c_str()));
        } else {
            player.stop();
            if (!loadTrack(path, "Error loading audio file: %s")) return;
            player.play();
            _appMusicPlaying = _isMusicPlaying = true;
            log(formatLine("Music playing: %s", path.c_str()));
        }
    }
    call(hooks.updateMusicTitle);
}

void MusicController::stopMusic() {
    if (_appMusicPlaying) {
        if (player.hasTrack()) player.pause();
        log("Music paused");
        _appMusicPlaying = _isMusicPlaying = false;
    } else {
        log("Music not paused as it was already stopped");
    }
    call(hooks.updateMusicTitle);
}

void MusicController::previousTrack() { changeTrack(Move::previous); }
void MusicController::nextTrack() { changeTrack(Move::next); }

void MusicController::changeTrack(Move move) {
    bool silenced = player.otherAudioIsPlaying();
    bool was = _appMusicPlaying;
    const char* name = move == Move::next ? "Next" : "Previous";
    log(formatLine("%s track - was %s", name, was ? "playing" : "not playing"));

    std::uint32_t index = _currentMusicTrack % MusicTotalNum;
    if (move == Move::next) index = index == MusicTotalNum - 1 ? 0 : index + 1;
    else index = index == 0 ? MusicTotalNum - 1 : index - 1;
    setIndex(index);
    long n = static_cast<long>(index) + 1;

    if (hooks.updateMusicInfo) hooks.updateMusicInfo(formatLine("%ld.mp3", n), was);
    player.stop();
    _appMusicPlaying = false;
    log(formatLine("Now playing track: %ld.mp3", n));

    std::filesystem::path path = resolveTrackPath(n);
    if (!trackExists(path)) {
        log(formatLine("Could not find music file: %ld.mp3", n));
        log(formatLine("Resource Path: %s", resourceRoot.c_str()));
        return;
    }
    if (!loadTrack(path, "Error loading audio file: %s")) {
        _isMusicPlaying = false;
        return;
    }
    if (was && !silenced) {
        player.play();
        _appMusicPlaying = _isMusicPlaying = true;
    }
}

void MusicController::audioPlayerDidFinishPlaying() {
    log(formatLine("Audio player did finish playing track %ld", static_cast<long>(_currentMusicTrack % MusicTotalNum) + 1));
    std::uint32_t index = _currentMusicTrack % MusicTotalNum;
    setIndex(index == MusicTotalNum - 1 ? 0 : index + 1);
    long n = static_cast<long>(_currentMusicTrack) + 1;
    if (panelIsLive()) call(hooks.rebuildPanel);

    std::filesystem::path path = resolveTrackPath(n);
    bool exists = trackExists(path);
    log(formatLine("Next music file exists: %s, path: %s", exists ? "YES" : "NO", path.c_str()));
    if (!exists) {
        log(formatLine("Could not find next music file: %ld.mp3", n));
        return;
    }
    player.stop();
    if (!loadTrack(path, "Error loading next audio file: %s")) {
        _appMusicPlaying = _isMusicPlaying = false;
        return;
    }
    player.play();
    _appMusicPlaying = _isMusicPlaying = true;
    log(formatLine("Now playing next track: %ld.mp3", n));
    call(hooks.updateMusicTitle);
}

void MusicController::syncMusicState() {
    bool actual = player.hasTrack() && player.isPlaying();
    if (actual != _appMusicPlaying) {
        log("Music state mismatch detected. Syncing...");
        _appMusicPlaying = _isMusicPlaying = actual;
        if (panelIsLive()) call(hooks.updateMusicTitle);
    }
    if (!actual && _isMusicPlaying) {
        log("Should be playing but stopped. Restarting...");
        playMusic();
    }
}
