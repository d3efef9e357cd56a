// See SettingsViewProvider.h.
#include "SettingsViewProvider.h"
#include "Log.h"

#include <charconv>
#include <utility>

// The last reported music state, which new panels start from; the track index is 0-based, one less
// than the number in the track name.
std::int64_t SettingsViewProvider::currentTrackIndex = 0;
bool SettingsViewProvider::currentIsPlaying = false;
std::shared_ptr<PanelController> SettingsViewProvider::currentController;
MainQueue* SettingsViewProvider::mainQueue = nullptr;

void SettingsViewProvider::reset() {
    currentTrackIndex = 0;
    currentIsPlaying = false;
    currentController.reset();
    mainQueue = nullptr;
}

// With a queue the work waits delaySeconds; without one it runs at once, inside the caller.
void SettingsViewProvider::enqueue(double delaySeconds, MainQueue::Work work) {
    if (mainQueue)
        mainQueue->after(delaySeconds, std::move(work));
    else
        work();
}

bool parseTrackNumber(const std::string& trackName, std::int64_t& number) {
    // Without a dot find gives npos and the whole name is parsed, so "7" yields 7; ".mp3" leaves
    // an empty piece and fails.
    const std::string piece = trackName.substr(0, trackName.find('.'));
    if (piece.empty()) return false;
    const char* first = piece.data();
    const char* last = piece.data() + piece.size();
    if (*first == '+') ++first; // from_chars takes "-" but not "+"
    if (first == last) return false;
    auto [end, error] = std::from_chars(first, last, number);
    // Leftover characters fail, as "7a.mp3" stops at 'a'; a number too large for int64 fails with
    // result_out_of_range.
    return error == std::errc() && end == last;
}

std::shared_ptr<PanelController>
SettingsViewProvider::createControlsViewController(const ControlsValues& values,
                                                   ControlsCallbacks callbacks) {
    auto controller = std::make_shared<PanelController>(values, std::move(callbacks));
    // The newest controller becomes the target of later pushes and of updateControlStates' null
    // fallback.
    currentController = controller;
    // A new panel shows the music state last reported through updateMusicInfo.
    controller->rootView().musicTrack = currentTrackIndex;
    controller->rootView().isPlaying = currentIsPlaying;
    return controller;
}

void SettingsViewProvider::updateMusicInfo(const std::string& trackName, bool isPlaying) {
    enqueue(0.0, [trackName, isPlaying] {
        std::int64_t n = 0;
        // An unreadable name or a number below 1, such as "0.mp3" or "-2.mp3", changes nothing,
        // not even the playing flag.
        if (!parseTrackNumber(trackName, n) || n < 1) return;
        const std::int64_t oldIndex = currentTrackIndex;
        currentTrackIndex = n - 1;
        currentIsPlaying = isPlaying;
        if (currentController) {
            ControlsView& view = currentController->rootView();
            view.musicTrack = n - 1;
            view.isPlaying = isPlaying;
            // Only a changed track logs and asks for a layout 10 ms later; the same track with a
            // new playing flag just sets the fields.
            if (n - 1 != oldIndex) {
                logging::system.debug("Track changed to: %d", static_cast<int>(n));
                std::shared_ptr<PanelController> target = currentController;
                enqueue(0.01, [target] {
                    target->setNeedsLayout();
                    target->layoutIfNeeded();
                });
            }
        }
        // Once more after everything queued meanwhile, so the panel ends on the last reported state.
        enqueue(0.0, [] {
            if (!currentController) return;
            currentController->rootView().musicTrack = currentTrackIndex;
            currentController->rootView().isPlaying = currentIsPlaying;
        });
    });
}

void SettingsViewProvider::updateControlStates(const std::shared_ptr<PanelController>& controller,
                                               bool autoPlayEnabled, bool inverseEnabled) {
    enqueue(0.0, [controller, autoPlayEnabled, inverseEnabled] {
        // The fallback reads currentController when the work runs, not when it was queued.
        std::shared_ptr<PanelController> target = controller;
        const char* text = "Setting toggle states - Auto: %s, Inverse: %s, Playing: %s";
        if (!target) {
            target = currentController;
            text = "Fallback: Setting toggle states - Auto: %s, Inverse: %s, Playing: %s";
            if (!target) return;
        }
        auto onOff = [](bool b) { return b ? "ON" : "OFF"; };
        logging::system.debug(text, onOff(autoPlayEnabled), onOff(inverseEnabled), onOff(currentIsPlaying));
        ControlsView& view = target->rootView();
        // The switches go through their setters, which report the change through the panel's
        // callbacks; isPlaying is set directly from the class-level state.
        view.setAutoPlayEnabled(autoPlayEnabled);
        view.setInverseEnabled(inverseEnabled);
        view.isPlaying = currentIsPlaying;
        // Each layout request increments the controller's layout pass count once.
        enqueue(0.05, [target] {
            target->setNeedsLayout();
            target->layoutIfNeeded();
        });
    });
}
