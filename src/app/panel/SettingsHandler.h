// The half of the settings bridge the view controller talks to. It only forwards to SettingsViewProvider,
// which alone knows ControlsView; never instantiated.
#pragma once

#include <memory>
#include <string>

#include "SettingsViewProvider.h"

class SettingsHandler {
  public:
    SettingsHandler() = delete;

    // A new panel controller over a ControlsView built from the values and the eleven callbacks.
    static std::shared_ptr<PanelController> createSettingsController(const ControlsValues& values,
                                                                     ControlsCallbacks callbacks) {
        return SettingsViewProvider::createControlsViewController(values, std::move(callbacks));
    }
    static void updateMusicInfo(const std::string& trackName, bool isPlaying) {
        SettingsViewProvider::updateMusicInfo(trackName, isPlaying);
    }
    static void updateControlStates(const std::shared_ptr<PanelController>& controller, bool autoPlayEnabled,
                                    bool inverseEnabled) {
        SettingsViewProvider::updateControlStates(controller, autoPlayEnabled, inverseEnabled);
    }
};
