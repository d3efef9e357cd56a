// The settings bridge: panels built through SettingsHandler show the last reported music state, and the two
// pushes act only when the main queue runs them, with their forced layouts after 10 ms and 50 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Log.h"
#include "MainQueue.h"
#include "SettingsHandler.h"

namespace {

class Bridge : public testing::Test {
  protected:
    void SetUp() override {
        SettingsViewProvider::reset();
        SettingsViewProvider::mainQueue = &queue;
    }
    void TearDown() override { SettingsViewProvider::reset(); }

    std::shared_ptr<PanelController> panel(ControlsCallbacks callbacks = {}) {
        return SettingsHandler::createSettingsController(ControlsValues{}, std::move(callbacks));
    }

    MainQueue queue;
    logging::Capture log{logging::Stream::err};
};

TEST_F(Bridge, MusicInfoIsQueuedAndATrackChangeLaysTheNewestPanelOutAfter10ms) {
    auto older = panel();
    auto p = panel();
    SettingsHandler::updateMusicInfo("3.mp3", true);
    EXPECT_EQ(p->rootView().musicTrack, 0) << "nothing happens before the main queue runs";
    queue.run(1000);
    EXPECT_EQ(p->rootView().musicTrack, 2);
    EXPECT_TRUE(p->rootView().isPlaying);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Track changed to: 3"});
    EXPECT_EQ(p->layoutPasses(), 0);
    queue.run(1009);
    EXPECT_EQ(p->layoutPasses(), 0) << "the relayout waits 10 ms";
    queue.run(1010);
    EXPECT_EQ(p->layoutPasses(), 1);
    EXPECT_EQ(older->layoutPasses(), 0) << "only the newest panel shows the music state";
    EXPECT_EQ(older->rootView().musicTrack, 0);

    // The same track again: the flag changes, nothing is logged or laid out.
    SettingsHandler::updateMusicInfo("3.mp3", false);
    queue.run(2000);
    EXPECT_FALSE(p->rootView().isPlaying);
    EXPECT_EQ(log.lines().size(), 1u);
    queue.run(3000);
    EXPECT_EQ(p->layoutPasses(), 1);

    // A panel built later starts from the last reported state.
    auto later = panel();
    EXPECT_EQ(later->rootView().musicTrack, 2);
    EXPECT_FALSE(later->rootView().isPlaying);
}

TEST_F(Bridge, TrackNamesThatAreNotPositiveNumbersChangeNothing) {
    auto p = panel();
    for (const char* name : {"0.mp3", "-2.mp3", "abc.mp3", "", ".mp3", "4x.mp3", "+"}) {
        SettingsHandler::updateMusicInfo(name, true);
        queue.run(queue.nowMs() + 100);
        EXPECT_EQ(SettingsViewProvider::currentTrackIndex, 0) << name;
        EXPECT_FALSE(SettingsViewProvider::currentIsPlaying) << name;
    }
    SettingsHandler::updateMusicInfo("+4.mp3", true); // an explicit plus sign is a number
    queue.run(queue.nowMs() + 100);
    EXPECT_EQ(p->rootView().musicTrack, 3);
    EXPECT_TRUE(log.lines().size() == 1 && log.lines()[0] == "Track changed to: 4");
}

TEST_F(Bridge, ControlStatesReachTheGivenPanelOrFallBackToTheNewest) {
    std::vector<bool> autoReports;
    ControlsCallbacks callbacks;
    callbacks.onToggleAutoPlay = [&](bool b) { autoReports.push_back(b); };

    SettingsHandler::updateControlStates(nullptr, true, true);
    queue.run(0);
    EXPECT_TRUE(log.lines().empty()) << "no panel was ever made: nothing happens";

    auto p = panel(callbacks);
    auto newer = panel();
    SettingsHandler::updateControlStates(p, true, false);
    queue.run(100);
    EXPECT_EQ(log.lines().back(), "Setting toggle states - Auto: ON, Inverse: OFF, Playing: OFF");
    EXPECT_TRUE(p->rootView().isAutoPlayEnabled);
    EXPECT_EQ(autoReports, std::vector<bool>{true}) << "a pushed switch value is reported like a user change";
    EXPECT_FALSE(newer->rootView().isAutoPlayEnabled) << "the push names its panel";
    queue.run(149);
    EXPECT_EQ(p->layoutPasses(), 0) << "the relayout waits 50 ms";
    queue.run(150);
    EXPECT_EQ(p->layoutPasses(), 1);
    EXPECT_EQ(newer->layoutPasses(), 0);

    // No panel named: the newest one takes the values and the relayout.
    SettingsHandler::updateControlStates(nullptr, false, true);
    queue.run(200);
    EXPECT_EQ(log.lines().back(), "Fallback: Setting toggle states - Auto: OFF, Inverse: ON, Playing: OFF");
    EXPECT_TRUE(newer->rootView().isInverseEnabled);
    EXPECT_FALSE(p->rootView().isInverseEnabled);
    queue.run(250);
    EXPECT_EQ(newer->layoutPasses(), 1);
    EXPECT_EQ(p->layoutPasses(), 1);
}

} // namespace
