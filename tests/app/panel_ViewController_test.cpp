// The view controller's settings panel on a headless GL context: callbacks reach the particle field and the
// controller's fields at once and the stored preferences only on close, a colour choice re-selects play mode
// 11 and closes, every opening builds a fresh panel from the fields, and the 0.5 s fades.
#include "AppFixture.h"
#include "OffscreenView.h"
#include "PanelController.h"
#include "Preferences.h"
#include "StarRenderer.h"
#include "ViewController.h"

#include "HeadlessContext.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PanelOnViewController : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (IsSkipped() || HasFailure()) return;
        view = std::make_unique<OffscreenView>(int2{1280, 720}, 1.0);
        const ViewControllerOptions o = appOptions(3);
        vc = std::make_unique<ViewController>(*view, o);
        vc->viewDidLoad();
        ASSERT_TRUE(vc->_controlsViewController) << "set-up builds a hidden panel";
    }
    void TearDown() override {
        vc.reset();
        view.reset();
    }

    StarRenderer& field() { return static_cast<StarRenderer&>(*vc->renderer()); }
    StoredSettings stored() const { return Preferences(*appOptions(3).preferencesFile).settings(); }
    ControlsView& panel() { return vc->_controlsViewController->rootView(); }
    // Lets `ms` pass on the controller's main queue.
    void wait(std::uint64_t ms) { vc->mainQueue().run(vc->mainQueue().nowMs() + ms); }
    void open() {
        ASSERT_FALSE(vc->_isOptionVisible);
        vc->toggleOptionView();
        wait(500);
    }

    std::unique_ptr<OffscreenView> view;
    std::unique_ptr<ViewController> vc;
};

TEST_F(PanelOnViewController, CallbacksApplyAtOnceAndAreStoredOnlyWhenThePanelCloses) {
    open();
    EXPECT_TRUE(vc->_isOptionVisible);
    EXPECT_FALSE(vc->_optionContainer.hidden);
    EXPECT_FLOAT_EQ(vc->_optionContainer.alpha, 1.0f);

    ControlsCallbacks& cb = panel().callbacks;
    cb.onUpdateParticleTail(0.85f);
    cb.onUpdateParticleNum(1234);
    cb.onUpdateParticleThickness(5.5f);
    cb.onToggleAutoPlay(true);
    cb.onToggleInverse(true);
    EXPECT_FLOAT_EQ(field().particleLength, 0.85f);
    EXPECT_EQ(field().particleNumber, 1234);
    EXPECT_FLOAT_EQ(field().particleSize, 5.5f);
    EXPECT_TRUE(field().autoPlay);
    EXPECT_TRUE(field().inverse);
    EXPECT_DOUBLE_EQ(vc->_particleLength, 0.85f);
    EXPECT_EQ(vc->_particleNumber, 1234);
    EXPECT_DOUBLE_EQ(vc->_particleWidth, 5.5f);
    EXPECT_TRUE(vc->_currentAutoPlayState && vc->_currentInverseState);
    EXPECT_EQ(stored(), StoredSettings{}) << "nothing is stored while the panel is open";

    // The settings button fades the panel out without storing anything.
    vc->toggleOptionView();
    EXPECT_FALSE(vc->_isOptionVisible);
    EXPECT_FALSE(vc->_optionContainer.hidden) << "still fading";
    wait(500);
    EXPECT_TRUE(vc->_optionContainer.hidden);
    EXPECT_EQ(stored(), StoredSettings{});

    // The next panel starts from the controller's fields; its close button stores all four.
    open();
    EXPECT_EQ(panel().particleNumber, 1234);
    EXPECT_FLOAT_EQ(panel().particleLength, 0.85f);
    EXPECT_TRUE(panel().isAutoPlayEnabled && panel().isInverseEnabled);
    panel().callbacks.onClose();
    EXPECT_EQ(stored(), (StoredSettings{0, 1234, 0.85f, 5.5f}));
    EXPECT_FALSE(vc->_controlsViewController);
    EXPECT_FALSE(vc->_isOptionVisible);
    wait(500);
    EXPECT_TRUE(vc->_optionContainer.hidden);
    EXPECT_FALSE(vc->_settingButton.hidden);
}

TEST_F(PanelOnViewController, AColourChoiceReselectsPlayMode11AppliesTheSchemeStoresAndCloses) {
    open();
    field().setPlayMode(4);
    logging::Capture capture(logging::Stream::err);
    panel().callbacks.onUpdateColorMode(2);
    const std::string log = capture.text();
    EXPECT_NE(log.find("Color mode changed to: 2\n"), std::string::npos) << log;
    EXPECT_EQ(field().playMode, 11);
    EXPECT_EQ(field().colorMode, 2);
    EXPECT_EQ(vc->_playMode, 2);
    EXPECT_EQ(stored().playMode, 2);
    EXPECT_FALSE(vc->_isOptionVisible);
}

TEST_F(PanelOnViewController, EveryBuildReappliesTheSwitchesAndShowsTheCurrentTrack) {
    vc->_currentAutoPlayState = true; // as a rotation would leave it, without touching the field
    vc->_currentMusicTrack = 4;
    vc->_isMusicPlaying = false;
    EXPECT_FALSE(field().autoPlay);
    logging::Capture capture(logging::Stream::err);
    open();
    const std::string log = capture.text();
    EXPECT_TRUE(field().autoPlay);
    EXPECT_NE(log.find("Auto play: ON\nInverse color: OFF\n"), std::string::npos) << log;
    EXPECT_EQ(panel().musicTrack, 4) << "the opening push names the current track";
}

TEST_F(PanelOnViewController, ReopeningDuringTheFadeOutKeepsThePanelShown) {
    open();
    vc->toggleOptionView(); // fade out...
    wait(200);
    vc->toggleOptionView(); // ...and in again before it ended
    wait(1000);
    EXPECT_TRUE(vc->_isOptionVisible);
    EXPECT_FALSE(vc->_optionContainer.hidden);
    EXPECT_FLOAT_EQ(vc->_optionContainer.alpha, 1.0f);

    // A close arriving while the panel already fades out does not open it again.
    vc->toggleOptionView();
    vc->closeOptionView();
    EXPECT_FALSE(vc->_isOptionVisible);
    wait(500);
    EXPECT_TRUE(vc->_optionContainer.hidden);
}

TEST_F(PanelOnViewController, CallbacksOutlivingTheControllerDoNothing) {
    // The sanitizer build catches a callback that still reaches the freed controller; here, a live one would
    // apply the count and store the preferences on close.
    ControlsCallbacks callbacks = panel().callbacks;
    const StoredSettings before = stored();
    vc.reset();
    callbacks.onUpdateParticleNum(5);
    callbacks.onClose();
    EXPECT_EQ(stored().particleNumber, before.particleNumber);
}

} // namespace

// ---- the chosen mode ----

namespace {

class ModesOnViewController : public PanelOnViewController {
  protected:
    // What the opening text's release leaves: the interactive state.
    void releaseText() {
        field().setModeState(3);
        vc->drawInMTKView();
    }
};

TEST_F(ModesOnViewController, AChosenModeIsEnteredStoredAndKeptByTheColourChoice) {
    releaseText();
    logging::Capture capture(logging::Stream::err);
    vc->chooseMode({ModeKind::play, 4});
    const std::string log = capture.text();
    EXPECT_EQ(field().playMode, 4);
    EXPECT_EQ(vc->toast.text, "Linear");
    EXPECT_NE(log.find("Mode changed to: Linear"), std::string::npos) << log;
    EXPECT_EQ(Preferences(*appOptions(3).preferencesFile).storedMode().playMode, 4) << "stored at once";

    open();
    EXPECT_EQ(panel().modes.chosen, (ModeChoice{ModeKind::play, 4}));
    panel().callbacks.onUpdateColorMode(1);
    EXPECT_EQ(field().playMode, 4) << "the colour choice re-selects the chosen mode, not 11";
    EXPECT_EQ(field().colorMode, 1);
}

TEST_F(ModesOnViewController, AChoiceDuringTheOpeningTextWaitsForItsRelease) {
    ASSERT_EQ(field().getModeState(), 1);
    vc->chooseMode({ModeKind::play, 4});
    vc->drawInMTKView();
    EXPECT_EQ(field().playMode, 11) << "the text keeps its particles";
    EXPECT_EQ(vc->toast.text, "Linear") << "the toast names the choice at once";
    vc->updateColorMode(2); // a colour change meanwhile re-selects the mode the field is in
    EXPECT_EQ(field().playMode, 11);
    releaseText();
    EXPECT_EQ(field().playMode, 4);
}

TEST_F(ModesOnViewController, EveryPickerEntryPutsTheFieldIntoItsMode) {
    releaseText();
    open();
    const std::vector<ModeEntry> entries = panel().modes.entries;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().label, "Nebulo3D");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        panel().stepMode(1); // from the 3D field (entry 0) through the list and back to its start
        const ModeChoice& c = entries[(i + 1) % entries.size()].choice;
        SCOPED_TRACE(entries[(i + 1) % entries.size()].label);
        EXPECT_EQ(vc->_modeChoice, c);
        switch (c.kind) {
        case ModeKind::play:
            EXPECT_EQ(field().playMode, c.code);
            EXPECT_FALSE(field().relaxMode);
            break;
        case ModeKind::relax:
            EXPECT_TRUE(field().relaxMode);
            EXPECT_EQ(field().relaxGroup, c.code);
            break;
        case ModeKind::breath:
            EXPECT_TRUE(field().relaxMode);
            EXPECT_EQ(field().playMode, 10);
            break;
        }
    }
}

// A programme that ran to its end leaves the guide on "Well done" for a few seconds, then the field goes back
// to the mode the exercise was started from (and that mode is the one stored).
TEST_F(ModesOnViewController, AFinishedProgrammeSaysWellDoneThenGoesBackToTheModeBefore) {
    releaseText();
    vc->chooseMode({ModeKind::play, 4});
    vc->startBreathing();
    field().breathElapsedMs = 1e9; // past the end of every programme
    vc->drawInMTKView();           // the frame that reaches the end
    vc->drawInMTKView();
    EXPECT_EQ(field().breathNow.code, breathFinishedCode);
    EXPECT_EQ(vc->_modeChoice.kind, ModeKind::breath) << "the closing line stays for a while";
    EXPECT_TRUE(vc->breathDoneUntilMs.has_value());
    EXPECT_EQ(vc->guideWords[GuideWord::wellDone], "Well done");
    wait(4000);
    vc->drawInMTKView();
    EXPECT_EQ(vc->_modeChoice, (ModeChoice{ModeKind::play, 4}));
    EXPECT_EQ(field().playMode, 4);
    EXPECT_FALSE(field().relaxMode);
    EXPECT_EQ(vc->toast.text, "Linear");
    EXPECT_EQ(Preferences(*appOptions(3).preferencesFile).storedMode().playMode, 4);
}

// Key R lays the current mode's particles out again, as a new drawable size does; the opening text keeps its
// particles.
TEST_F(ModesOnViewController, TheResetKeyLaysTheFieldOutAgainOnceTheTextIsReleased) {
    const auto scatter = [&] {
        for (int i = 0; i < field().particleNumber; ++i)
            field().positionBuffer[2 * std::size_t(i)] = {1e6f, -1e6f, 0, 0};
    };
    const auto onScreen = [&] {
        int n = 0;
        for (int i = 0; i < field().particleNumber; ++i) {
            const float4 h = field().positionBuffer[2 * std::size_t(i)];
            n += h.x >= 0 && h.x <= 1280 && h.y >= 0 && h.y <= 720;
        }
        return n;
    };
    scatter();
    vc->resetField();
    EXPECT_EQ(onScreen(), 0) << "nothing is laid out under the opening text";
    EXPECT_EQ(field().getModeState(), 1);
    releaseText();
    vc->chooseMode({ModeKind::play, 0});
    scatter();
    vc->resetField();
    EXPECT_GT(onScreen(), field().particleNumber / 2);
    EXPECT_EQ(field().playMode, 0) << "the mode stays";
    EXPECT_EQ(vc->toast.text, "Laid out again: Wave");
}

TEST_F(ModesOnViewController, KeysStepThroughThePickerAndPAndBActOnlyWhereTheyApply) {
    releaseText();
    vc->stepMode(-1);
    EXPECT_EQ(vc->_modeChoice, vc->modeList.back().choice);
    vc->stepMode(1);
    EXPECT_EQ(vc->_modeChoice, (ModeChoice{ModeKind::play, 11}));
    vc->toast = {};
    vc->nextRelaxPreset(); // no relax group chosen: nothing happens, and the toast says why
    EXPECT_EQ(vc->_modeChoice, (ModeChoice{ModeKind::play, 11}));
    EXPECT_NE(vc->toast.text.find("choose a Relax mode first"), std::string::npos) << vc->toast.text;
    vc->chooseBreathProgram(3);
    EXPECT_EQ(vc->_modeChoice, (ModeChoice{ModeKind::play, 11}))
        << "a programme alone does not start breathing";
    vc->startBreathing();
    EXPECT_EQ(vc->_modeChoice.kind, ModeKind::breath);
    EXPECT_TRUE(field().relaxMode);
    EXPECT_EQ(field().playMode, 10);
    EXPECT_EQ(field().breathProgram, 3);
    EXPECT_EQ(vc->toast.text, "Breathe");
}

} // namespace

namespace {

TEST_F(PanelOnViewController, TheInterfaceScaleGrowsTheButtonAndThePanelTogether) {
    vc->interfaceScale = 2; // a 192 dpi display
    vc->viewDidLayoutSubviews();
    const Rect& b = vc->_settingButton.frame;
    EXPECT_FLOAT_EQ(b.width, 140);
    EXPECT_FLOAT_EQ(b.x, 1280 - 160);
    EXPECT_FLOAT_EQ(b.y, 720 - 160);
    EXPECT_TRUE(vc->interfaceWantsPointer({1280 - 150, 720 - 150})) << "the larger button takes the click";
}

} // namespace
