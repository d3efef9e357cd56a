// The music side of the view controller: creates the SDL2_mixer player, runs the music state machine over the
// controller's own music fields, takes the player's end-of-track events off the event loop, and reconciles
// the music with the player when the application becomes active.
#include "ViewController.h"

#include "MusicController.h"
#include "SdlMixerPlayer.h"
#include "SettingsHandler.h"

#include <SDL.h>

#include <string>

namespace {

// The track a user hears, counted from 1 (the state machine keeps the index inside the count).
std::string trackNumber(std::uint32_t index, std::uint32_t count) {
    return std::to_string((count > 0 ? index % count : index) + 1);
}

} // namespace

void ViewController::setupMusic() {
    auto player = std::make_shared<SdlMixerPlayer>();
    mixerPlayer = player.get();
    _audioPlayer = player;
    MusicHooks hooks;
    hooks.updateMusicTitle = [this] { updateMusicTitle(); };
    hooks.updateMusicInfo = [](const std::string& name, bool was) {
        SettingsHandler::updateMusicInfo(name, was);
    };
    hooks.panelIsLive = [this] { return _isOptionVisible && _controlsViewController != nullptr; };
    hooks.rebuildPanel = [this] { rebuildVisiblePanel(); };
    musicStateMachine = std::make_shared<MusicController>(
        *_audioPlayer,
        MusicFields{_currentMusicTrack, _musicTrackNumber, _appMusicPlaying, _isMusicPlaying, MusicTotalNum},
        options.assets, std::move(hooks));
}

void ViewController::teardownMusic() {
    // The state machine lets go of the player first; the player then stops and closes the device.
    musicStateMachine.reset();
    mixerPlayer = nullptr;
    _audioPlayer.reset();
}

void ViewController::playMusic() {
    if (musicStateMachine) musicStateMachine->playMusic();
}
void ViewController::stopMusic() {
    if (musicStateMachine) musicStateMachine->stopMusic();
}
void ViewController::previousTrack() {
    if (musicStateMachine) musicStateMachine->previousTrack();
}
void ViewController::nextTrack() {
    if (musicStateMachine) musicStateMachine->nextTrack();
}
void ViewController::syncMusicState() {
    if (musicStateMachine) musicStateMachine->syncMusicState();
}
void ViewController::audioPlayerDidFinishPlaying() {
    if (musicStateMachine) musicStateMachine->audioPlayerDidFinishPlaying();
}

bool ViewController::handleMusicEvent(const SDL_Event& event) {
    // The player calls audioPlayerDidFinishPlaying through the handler the state machine gave it.
    return mixerPlayer && mixerPlayer->handleEvent(event);
}

void ViewController::applicationDidBecomeActive() {
    syncMusicState();
    if (_isOptionVisible && _controlsViewController) rebuildVisiblePanel();
}

void ViewController::toggleMusicByKey() {
    if (!musicStateMachine) {
        showToast("No music: the sound is off");
        return;
    }
    if (_appMusicPlaying) {
        stopMusic();
        showToast("Music paused");
        return;
    }
    playMusic();
    showToast(_appMusicPlaying ? "Music: track " + trackNumber(_currentMusicTrack, MusicTotalNum)
                               : std::string("The music cannot play (no track found, or another player has "
                                             "the sound)"),
              3000);
}

void ViewController::nextTrackByKey() {
    if (!musicStateMachine) {
        showToast("No music: the sound is off");
        return;
    }
    nextTrack();
    if (_isOptionVisible && _controlsViewController) rebuildVisiblePanel();
    showToast("Music: track " + trackNumber(_currentMusicTrack, MusicTotalNum) +
              (_appMusicPlaying ? "" : " (paused)"));
}
