// See MusicController.h. Operations follow one another on the main thread only.
#include "MusicController.h"
#include "Log.h"

#include <system_error>
#include <utility>

MusicController::MusicController(MusicPlayer& player_, MusicFields fields,
                                 std::filesystem::path resourceRoot_, MusicHooks hooks_)
    : player(player_), f(fields), resourceRoot(std::move(resourceRoot_)), hooks(std::move(hooks_)) {
    // The handler captures this, so the destructor must clear it before the controller goes away.
    player.setEndOfTrackHandler([this] { audioPlayerDidFinishPlaying(); });
}

MusicController::~MusicController() {
    // An empty handler means the player can no longer call audioPlayerDidFinishPlaying on a
    // destroyed controller.
    player.setEndOfTrackHandler({});
}

std::filesystem::path MusicController::resolveTrackPath(std::int64_t n) const {
    // n is the 1-based track number: index 0 gives music/1.mp3 under the resource root.
    return resourceRoot / "music" / logging::format("%ld.mp3", static_cast<long>(n));
}

bool MusicController::trackExists(const std::filesystem::path& path) const {
    std::error_code ec;
    // The error_code overload turns a permission or I/O failure into "missing" instead of an
    // exception.
    return std::filesystem::exists(path, ec);
}

void MusicController::setIndex(std::uint32_t index) {
    // Both index fields always move together.
    f.currentMusicTrack = index;
    f.musicTrackNumber = index;
}

bool MusicController::loadTrack(const std::filesystem::path& path, const char* errorFormat) {
    std::string error;
    // On failure the player fills error, and errorFormat's one %s receives it.
    if (!player.load(path, error)) {
        logging::system.debug(errorFormat, error.c_str());
        return false;
    }
    return true;
}

void MusicController::playMusic() {
    bool silenced = player.otherAudioIsPlaying();
    // A loaded, paused track resumes even while other audio plays; the silenced check applies only
    // to starting a new track.
    if (player.hasTrack() && !player.isPlaying()) {
        logging::system.debug("Resuming music from paused position");
        player.play();
        f.appMusicPlaying = f.isMusicPlaying = true;
    } else if (silenced || f.appMusicPlaying) {
        logging::system.debug("Music not playing due to interference or already playing");
    } else {
        // An index past the end wraps to the first track: with 5 tracks a stored 7 becomes 0 and
        // plays 1.mp3.
        if (f.currentMusicTrack >= total()) f.currentMusicTrack = 0;
        f.musicTrackNumber = f.currentMusicTrack;
        long n = static_cast<long>(f.currentMusicTrack) + 1;
        std::filesystem::path path = resolveTrackPath(n);
        if (!trackExists(path)) {
            logging::system.debug("Could not find music file: %ld.mp3", n);
            logging::system.debug("Resource Path: %s", resourceRoot.c_str());
        } else {
            player.stop();
            // A load failure returns before the title hook, leaving both playing flags as they
            // were after stop.
            if (!loadTrack(path, "Error loading audio file: %s")) return;
            player.play();
            f.appMusicPlaying = f.isMusicPlaying = true;
            logging::system.debug("Music playing: %s", path.c_str());
        }
    }
    // The title is refreshed on every path except a failed load.
    call(hooks.updateMusicTitle);
}

void MusicController::stopMusic() {
    if (f.appMusicPlaying) {
        // Without a loaded track there is nothing to pause, but both flags are cleared anyway.
        if (player.hasTrack()) player.pause();
        logging::system.debug("Music paused");
        f.appMusicPlaying = f.isMusicPlaying = false;
    } else {
        logging::system.debug("Music not paused as it was already stopped");
    }
    call(hooks.updateMusicTitle);
}

void MusicController::previousTrack() {
    changeTrack(Move::previous);
}
void MusicController::nextTrack() {
    changeTrack(Move::next);
}

void MusicController::changeTrack(Move move) {
    bool silenced = player.otherAudioIsPlaying();
    bool was = f.appMusicPlaying;
    const char* name = move == Move::next ? "Next" : "Previous";
    logging::system.debug("%s track - was %s", name, was ? "playing" : "not playing");

    std::uint32_t i = index();
    // Wraps at both ends: with 5 tracks, next from index 4 gives 0, and previous from 0 gives 4.
    if (move == Move::next)
        i = i == total() - 1 ? 0 : i + 1;
    else
        i = i == 0 ? total() - 1 : i - 1;
    setIndex(i);
    long n = static_cast<long>(i) + 1;

    // The info hook sees the new file name and the earlier playing state before the file is
    // checked.
    if (hooks.updateMusicInfo) hooks.updateMusicInfo(logging::format("%ld.mp3", n), was);
    player.stop();
    f.appMusicPlaying = false;
    logging::system.debug("Now playing track: %ld.mp3", n);

    std::filesystem::path path = resolveTrackPath(n);
    if (!trackExists(path)) {
        logging::system.debug("Could not find music file: %ld.mp3", n);
        logging::system.debug("Resource Path: %s", resourceRoot.c_str());
        return;
    }
    if (!loadTrack(path, "Error loading audio file: %s")) {
        f.isMusicPlaying = false;
        return;
    }
    // Playback resumes only if music was playing before the change and no other audio holds the
    // output.
    if (was && !silenced) {
        player.play();
        f.appMusicPlaying = f.isMusicPlaying = true;
    }
}

void MusicController::audioPlayerDidFinishPlaying() {
    std::uint32_t i = index();
    logging::system.debug("Audio player did finish playing track %ld", static_cast<long>(i) + 1);
    // Reached through the end-of-track handler set in the constructor; it advances with the same
    // wrap as nextTrack.
    setIndex(i == total() - 1 ? 0 : i + 1);
    long n = static_cast<long>(f.currentMusicTrack) + 1;
    // The panel is rebuilt for the new index even if that track's file is then missing.
    if (panelIsLive()) call(hooks.rebuildPanel);

    std::filesystem::path path = resolveTrackPath(n);
    bool exists = trackExists(path);
    logging::system.debug("Next music file exists: %s, path: %s", exists ? "YES" : "NO", path.c_str());
    if (!exists) {
        logging::system.debug("Could not find next music file: %ld.mp3", n);
        return;
    }
    player.stop();
    if (!loadTrack(path, "Error loading next audio file: %s")) {
        f.appMusicPlaying = f.isMusicPlaying = false;
        return;
    }
    player.play();
    f.appMusicPlaying = f.isMusicPlaying = true;
    logging::system.debug("Now playing next track: %ld.mp3", n);
    call(hooks.updateMusicTitle);
}

void MusicController::syncMusicState() {
    // The player's own state is the reference; on a mismatch both flags follow it.
    bool actual = player.hasTrack() && player.isPlaying();
    if (actual != f.appMusicPlaying) {
        logging::system.debug("Music state mismatch detected. Syncing...");
        f.appMusicPlaying = f.isMusicPlaying = actual;
        if (panelIsLive()) call(hooks.updateMusicTitle);
    }
    // This remains true only when the two flags disagreed beforehand: the player is stopped and
    // appMusicPlaying is false, but isMusicPlaying is true, so playback is started again.
    if (!actual && f.isMusicPlaying) {
        logging::system.debug("Should be playing but stopped. Restarting...");
        playMusic();
    }
}
