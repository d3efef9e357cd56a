// The half of the settings bridge that knows ControlsView: builds panel controllers and pushes the music and
// switch state into a live panel. Never instantiated; its state is class-level, one set per process, as the
// panel's hosting framework would keep it. The pushes do not act at once: they queue their work on the main
// queue, so a panel built in the same turn is in place when they run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ControlsView.h"
#include "MainQueue.h"
#include "PanelController.h"

class SettingsViewProvider {
  public:
    SettingsViewProvider() = delete;

    static std::shared_ptr<PanelController> createControlsViewController(const ControlsValues& values,
                                                                         ControlsCallbacks callbacks);
    // `trackName` is "N.mp3" with N the 1-based track number.
    static void updateMusicInfo(const std::string& trackName, bool isPlaying);
    // A null controller falls back to the one created last.
    static void updateControlStates(const std::shared_ptr<PanelController>& controller, bool autoPlayEnabled,
                                    bool inverseEnabled);

    // Class-level state (all zero at start).
    static std::int64_t currentTrackIndex;
    static bool currentIsPlaying;
    static std::shared_ptr<PanelController> currentController; // replaced at every creation, never cleared

    // The main queue the pushes use: the view controller's while it lives. Without one, work runs at once.
    static MainQueue* mainQueue;

    // Back to the state at process start (for tests, which share one process).
    static void reset();

  private:
    static void enqueue(double delaySeconds, MainQueue::Work work);
};

// Parses the track number from "N.mp3": the piece before the first "." as a decimal integer with an optional
// sign. False when there is no such piece or it is not a whole number.
bool parseTrackNumber(const std::string& trackName, std::int64_t& number);
