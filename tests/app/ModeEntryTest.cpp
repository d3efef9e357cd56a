// One entry into a mode, whichever door the choice comes through: the panel's Mode section, the keys (M and
// B), the window's command line, `starloom render`'s command line and the stored preference all leave the
// particle field in the same mode, and entering the drawing mode leaves a clean canvas.
#include "AppFixture.h"
#include "ModeCatalogue.h"
#include "ModeCommandLine.h"
#include "OffscreenView.h"
#include "PanelController.h"
#include "Preferences.h"
#include "RenderCommand.h"
#include "StarRenderer.h"
#include "ViewController.h"

#include "HeadlessContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What a mode choice decides in the field.
struct FieldMode {
    int playMode = -1;
    bool relax = false;
    int modeState = -1;
    int drawingStyle = -1; // compared in the drawing mode only
    int relaxGroup = -1;   // in a relax group only
    int breathProgram = -1;
    int relaxFingers = -1;

    friend bool operator==(const FieldMode&, const FieldMode&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FieldMode& m) {
        return out << "{mode " << m.playMode << ", relax " << m.relax << ", state " << m.modeState
                   << ", style " << m.drawingStyle << ", group " << m.relaxGroup << ", programme "
                   << m.breathProgram << ", relax fingers " << m.relaxFingers << "}";
    }
};

FieldMode modeOf(const StarVertex& f, const ModeChoice& chosen) {
    FieldMode m{f.playMode, f.inRelax(), f.getModeState()};
    if (chosen == drawingChoice) m.drawingStyle = f.drawingStyle;
    if (chosen.kind == ModeKind::relax) m.relaxGroup = f.relaxGroup;
    if (chosen.kind == ModeKind::breath) m.breathProgram = f.breathProgram;
    m.relaxFingers = f.relaxFingers;
    return m;
}

// A choice as each command line writes it.
struct Case {
    const char* what;
    std::vector<std::string> args; // the command line's options
    StoredMode stored;             // what they mean, as the preferences store it
    FieldMode expected;
};

class ModeEntry : public AppFixture {
  protected:
    // A controller without the opening text (as `render --no-text`, or after the text's release), with the
    // preferences holding `stored` (none: no preferences file, as `render`).
    std::unique_ptr<ViewController> start(std::optional<StoredMode> stored = StoredMode{},
                                          std::optional<StoredMode> startMode = std::nullopt) {
        views.push_back(std::make_unique<OffscreenView>(int2{320, 200}, 1.0));
        ViewControllerOptions o = appOptions(5);
        o.openingText = false;
        o.startMode = startMode;
        if (stored)
            storePreference(*stored);
        else
            o.preferencesFile.reset();
        auto vc = std::make_unique<ViewController>(*views.back(), o);
        vc->viewDidLoad();
        vc->drawInMTKView();
        return vc;
    }
    void storePreference(const StoredMode& m) {
        Preferences p(*appOptions(5).preferencesFile);
        p.setStoredMode(m);
        EXPECT_TRUE(p.synchronize());
    }
    static std::vector<std::string> lastFirst(std::vector<std::string> args) {
        return {args.rbegin(), args.rend()}; // CLI11 takes them last first
    }

    std::vector<std::unique_ptr<OffscreenView>> views;
};

// Every parked line of the drawing mode sits off screen: no line of an earlier figure is left on the canvas.
int linesOnCanvas(const StarVertex& f) {
    int left = 0;
    for (int i = 0; i < f.particleNumber; ++i)
        left += f.positionBuffer[2 * i].x != -100 || f.positionBuffer[2 * i + 1].y != -100;
    return left;
}

TEST_F(ModeEntry, EveryDoorLeavesTheFieldInTheSameMode) {
    const int linear = code(PlayMode::linear), drawing = code(PlayMode::drawing);
    const std::vector<Case> cases{
        {"a play mode", {"--play-mode", std::to_string(linear)}, {linear, 0, 0, 0}, {linear, false, 0}},
        {"the drawing mode with a style",
         {"--play-mode", std::to_string(drawing), "--drawing-style", "2"},
         {drawing, 0, 0, 2},
         {drawing, false, 0, 2}},
        {"a relax group",
         {"--relax", "2"},
         {StoredMode::relaxPlayMode, 2, 0, 0},
         {code(PlayMode::fluid), true, 0, -1, 2}},
        {"the breathing exercise",
         {"--breath", "6"},
         {StoredMode::breathPlayMode, 0, 6, 0},
         {code(PlayMode::breath), true, 3, -1, -1, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModeChoice choice = choiceOf(c.stored);
        FieldMode expected = c.expected;
        expected.relaxFingers = 0;
        std::vector<std::pair<const char*, FieldMode>> doors;

        {
            auto vc = start();
            ASSERT_TRUE(vc->_controlsViewController);
            const ModeCallbacks& panel = vc->_controlsViewController->rootView().callbacks.mode;
            panel.onChooseDrawingStyle(int(c.stored.drawingStyle));
            panel.onChooseBreathProgram(int(c.stored.breathProgram));
            panel.onChooseMode(choice);
            doors.emplace_back("panel", modeOf(*vc->renderer(), choice));
        }
        {
            auto vc = start();
            vc->chooseDrawingStyle(int(c.stored.drawingStyle)); // the panel's detail: no key sets it
            vc->chooseBreathProgram(int(c.stored.breathProgram));
            if (choice.kind == ModeKind::breath) {
                vc->startBreathing(); // B
            } else {
                for (std::size_t k = 0; k < pickerOrder.size() && vc->_modeChoice != choice; ++k)
                    vc->stepMode(1); // M
            }
            doors.emplace_back("keys", modeOf(*vc->renderer(), choice));
        }
        {
            CLI::App app;
            ModeArgs args;
            addModeOptions(app, args);
            app.parse(lastFirst(c.args));
            auto vc = start(StoredMode{}, startModeOf(args));
            doors.emplace_back("window option", modeOf(*vc->renderer(), choice));
        }
        {
            CLI::App app;
            RenderOptions o;
            addRenderCommand(app, o);
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), "render");
            app.parse(lastFirst(args));
            auto vc = start(std::nullopt);
            // What `render` does once the controller is loaded.
            enterStoredMode(*vc->renderer(), startModeOf(o.mode).value_or(StoredMode{}));
            doors.emplace_back("render option", modeOf(*vc->renderer(), choice));
            if (choice == drawingChoice) {
                EXPECT_EQ(linesOnCanvas(*vc->renderer()), 0)
                    << "render enters the drawing mode on a clean canvas";
            }
        }
        {
            auto vc = start(c.stored);
            doors.emplace_back("stored preference", modeOf(*vc->renderer(), choice));
        }
        for (const auto& [door, mode] : doors)
            EXPECT_EQ(mode, expected) << door;
    }
}

// The canvas is cleared once the drawing mode's figure is laid out, so no line of it stays on screen; the
// same when a style is chosen again in the drawing mode after a stroke.
TEST_F(ModeEntry, TheDrawingModeStartsOnACleanCanvas) {
    auto vc = start();
    StarRenderer& f = *vc->renderer();
    vc->chooseMode(playChoice(PlayMode::gravity));
    ASSERT_GT(linesOnCanvas(f), f.particleNumber / 2) << "the gravity mode's figure is on screen";
    vc->chooseMode(drawingChoice);
    EXPECT_EQ(linesOnCanvas(f), 0);

    TouchFrame t;
    t.phase = TouchPhase::Began;
    t.count = 1;
    t.current[0] = t.previous[0] = {100, 100};
    vc->touchesBegan(t);
    for (int k = 1; k <= 20; ++k) {
        t.phase = TouchPhase::Moved;
        t.previous[0] = t.current[0];
        t.current[0] = {100 + 5.0f * k, 100 + 2.0f * k};
        vc->touchesMoved(t);
        vc->drawInMTKView();
    }
    t.phase = TouchPhase::Ended;
    vc->touchesEnded(t);
    ASSERT_GT(linesOnCanvas(f), 0) << "the stroke is drawn";
    vc->chooseDrawingStyle(1);
    EXPECT_EQ(f.drawingStyle, 1);
    EXPECT_EQ(linesOnCanvas(f), 0) << "a new style starts a new drawing";
}

} // namespace
