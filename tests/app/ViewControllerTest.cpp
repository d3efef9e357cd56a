// The view controller on a headless GL context, through an offscreen view: start-up with and without stored
// preferences, the visit counter, touch conversion into the field's record, the opening text box, size
// changes, screenshots and the interface elements.
#include "ViewController.h"
#include "AppFixture.h"
#include "Lifecycle.h"
#include "OffscreenView.h"
#include "OpeningTextBox.h"
#include "Preferences.h"
#include "StarRenderer.h"

#include "HeadlessContext.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Builds a frame whose count is the number of points given, with each point as both its current
// and previous position, so a begin or move reports no motion unless a test sets `previous`
// itself.
TouchFrame touches(TouchPhase phase, std::initializer_list<float2> points) {
    TouchFrame t;
    t.phase = phase;
    t.count = int(points.size());
    int i = 0;
    for (float2 p : points) {
        // Points past `maxTouches` still raise `count` but are not stored, so a frame can report
        // more fingers than it holds.
        if (i < TouchFrame::maxTouches) t.current[i] = p, t.previous[i] = p;
        ++i;
    }
    return t;
}

class ViewControllerTest : public AppFixture {
  protected:
    // A controller on a `pixels` drawable at `scale` pixels per point, with the preferences in the temp
    // folder.
    std::unique_ptr<ViewController> start(int2 pixels = {320, 200}, double scale = 1.0,
                                          bool interface = false, fs::path assets = STARLOOM_SOURCE_ASSETS) {
        // Kept in the fixture rather than a local, so the view handed to the controller is still
        // alive while the returned controller is used.
        view = std::make_unique<OffscreenView>(pixels, scale);
        ViewControllerOptions o = appOptions(7);
        o.assets = assets;
        o.withInterface = interface;
        auto vc = std::make_unique<ViewController>(*view, o);
        // Called before returning, so every test gets a controller whose start-up has already run.
        vc->viewDidLoad();
        return vc;
    }
    fs::path prefsFile() const { return dir.path / "config" / "starloom" / "preferences.json"; }
    // Unchecked downcast: it relies on the renderer being a `StarRenderer`.
    StarRenderer& field(ViewController& vc) { return static_cast<StarRenderer&>(*vc.renderer()); }

    std::unique_ptr<OffscreenView> view;
};

} // namespace

// The controller sees the count from earlier runs and leaves one more in the file: the first run
// sees 0 and leaves 1, and the second sees 1 and leaves 2.
TEST_F(ViewControllerTest, FirstLaunchAppliesDefaultsInTextStateAndTheSecondCountsOnePriorVisit) {
    {
        auto vc = start();
        StarRenderer& f = field(*vc);
        EXPECT_EQ(f.getModeState(), 1); // the opening text
        EXPECT_EQ(f.playMode, 11);
        EXPECT_EQ(f.colorMode, 0);
        EXPECT_EQ(f.particleNumber, 40000);
        EXPECT_FLOAT_EQ(f.particleLength, 0.93f);
        EXPECT_FLOAT_EQ(f.particleSize, 3.0f);
        EXPECT_EQ(vc->_visitNumber, 0);
        EXPECT_EQ(vc->_maxParticleNumber, 40000);
        EXPECT_FALSE(vc->_isOptionVisible);
    }
    // Read after the controller's scope has closed, so this checks what the first run left on
    // disk.
    EXPECT_EQ(Preferences(prefsFile()).visitNumber(), 1);
    {
        auto vc = start();
        EXPECT_EQ(vc->_visitNumber, 1);
    }
    EXPECT_EQ(Preferences(prefsFile()).visitNumber(), 2);
}

// The first stored value, 2, shows up both as the controller's `_playMode` and as the field's
// `colorMode`.
TEST_F(ViewControllerTest, StoredSettingsReachTheField) {
    {
        Preferences p(prefsFile());
        p.setSettings({2, 1234, 0.85, 6.5});
        ASSERT_TRUE(p.synchronize());
    }
    auto vc = start();
    StarRenderer& f = field(*vc);
    EXPECT_EQ(vc->_playMode, 2);
    EXPECT_EQ(f.colorMode, 2);
    EXPECT_EQ(f.particleNumber, 1234);
    EXPECT_FLOAT_EQ(f.particleLength, 0.85f);
    EXPECT_FLOAT_EQ(f.particleSize, 6.5f);
}

TEST_F(ViewControllerTest, TheCommandLinesColourAndCountHoldForTheRunAndAreNotStored) {
    {
        Preferences p(prefsFile());
        p.setSettings({2, 1234, 0.75, 6.5});
        ASSERT_TRUE(p.synchronize());
    }
    // Built by hand rather than with `start()`, which cannot set the colour or the particle count.
    view = std::make_unique<OffscreenView>(int2{320, 200}, 1.0);
    ViewControllerOptions o = appOptions(7);
    o.withInterface = false;
    o.colorMode = 1;
    o.particleNumber = 5000;
    {
        ViewController vc(*view, o);
        vc.viewDidLoad();
        StarRenderer& f = field(vc);
        EXPECT_EQ(f.colorMode, 1);
        EXPECT_EQ(f.particleNumber, 5000);
        EXPECT_FLOAT_EQ(f.particleLength, 0.75f); // what the command line leaves alone stays stored
    }
    // The file still holds the stored colour 2 and count 1234, not the command line's 1 and 5000.
    EXPECT_EQ(Preferences(prefsFile()).settings(), (StoredSettings{2, 1234, 0.75, 6.5}));
}

// A point (x, y) becomes (x·s, (H − y)·s) with H = 120 points and s = 2: (0, 0) gives (0, 240),
// (0, 120) gives (0, 0), and (150, 30) gives (300, 180).
TEST_F(ViewControllerTest, TouchCornersArriveInDrawablePixelsFromTheLowerLeft) {
    // 400 x 240 pixels at two pixels per point: a frame of 200 x 120 points.
    auto vc = start({400, 240}, 2.0);
    StarTouch& record = *field(*vc).touch;

    vc->touchesBegan(touches(TouchPhase::Began, {{0, 0}})); // top-left corner
    EXPECT_EQ(record.count, 1);
    EXPECT_FLOAT_EQ(record.current[0].x, 0);
    EXPECT_FLOAT_EQ(record.current[0].y, 240); // H x s
    EXPECT_FLOAT_EQ(record.previous[0].y, 240);
    EXPECT_FALSE(record.ended);
    // The opening text's state 1 becomes state 3.
    EXPECT_EQ(field(*vc).getModeState(), 3); // the first touch ends the opening text

    TouchFrame moved = touches(TouchPhase::Moved, {{0, 120}}); // bottom-left corner
    moved.previous[0] = {0, 0};
    vc->touchesMoved(moved);
    EXPECT_FLOAT_EQ(record.current[0].x, 0);
    EXPECT_FLOAT_EQ(record.current[0].y, 0);
    EXPECT_FLOAT_EQ(record.previous[0].y, 240);

    TouchFrame right = touches(TouchPhase::Moved, {{150, 30}});
    vc->touchesMoved(right);
    EXPECT_FLOAT_EQ(record.current[0].x, 300);
    EXPECT_FLOAT_EQ(record.current[0].y, 180);
}

TEST_F(ViewControllerTest, EndingOneOfTwoFingersSetsCountZeroUntilTheNextMove) {
    auto vc = start();
    StarTouch& record = *field(*vc).touch;
    vc->touchesBegan(touches(TouchPhase::Began, {{10, 10}, {50, 50}}));
    EXPECT_EQ(record.count, 2);
    vc->touchesEnded(touches(TouchPhase::Ended, {{10, 10}, {50, 50}}));
    EXPECT_EQ(record.count, 0);
    EXPECT_TRUE(record.ended);
    vc->touchesMoved(touches(TouchPhase::Moved, {{52, 50}}));
    EXPECT_EQ(record.count, 1);
    EXPECT_FALSE(record.ended);
    vc->touchesCancelled(touches(TouchPhase::Cancelled, {{52, 50}}));
    EXPECT_EQ(record.count, 0);
    EXPECT_TRUE(record.ended);
}

TEST_F(ViewControllerTest, ElevenFingersAreCountedButOnlyTenWritten) {
    auto vc = start();
    TouchFrame t;
    t.phase = TouchPhase::Began;
    // Eleven are reported but only the first `maxTouches` slots are filled; slot i holds x = 10·i,
    // so slot 9 is at 90.
    t.count = 11;
    for (int i = 0; i < TouchFrame::maxTouches; ++i)
        t.current[i] = {float(10 * i), 100};
    vc->touchesBegan(t);
    StarTouch& record = *field(*vc).touch;
    EXPECT_EQ(record.count, 11);
    EXPECT_FLOAT_EQ(record.current[9].x, 90);
}

TEST(OpeningTextBox, PortraitAndLandscapeDrawables) {
    struct Case {
        double w, h;
        TextBox box;
    };
    // Each expected box fits one rule: portrait (1170 × 2532) sits at (0.05w, 0.25h) with size
    // (0.9w, 0.5h), which gives (58.5, 633) and (1053, 1266). Landscape (2532 × 1170) sits at
    // (0.05w, 0.05h) with size (0.9w, 0.9h), which gives (126.6, 58.5) and (2278.8, 1053). The
    // square 800 × 800 follows the landscape rule, which gives (40, 40) and (720, 720).
    const Case cases[] = {
        {1170, 2532, {{58.5f, 633.0f}, {1053.0f, 1266.0f}}},
        {2532, 1170, {{126.6f, 58.5f}, {2278.8f, 1053.0f}}},
        {800, 800, {{40.0f, 40.0f}, {720.0f, 720.0f}}}, // a square counts as landscape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TextBox b = openingTextBox(c.w, c.h);
        EXPECT_FLOAT_EQ(b.position.x, c.box.position.x);
        EXPECT_FLOAT_EQ(b.position.y, c.box.position.y);
        EXPECT_FLOAT_EQ(b.bounds.x, c.box.bounds.x);
        EXPECT_FLOAT_EQ(b.bounds.y, c.box.bounds.y);
    }
}

TEST_F(ViewControllerTest, SizeChangesKeepTheTextStateAndReachTheField) {
    auto vc = start();
    // The offscreen drawable is resized before the controller is told, so the following draw uses
    // a drawable of the new size.
    view->setDrawableSize({240, 320});
    vc->drawableSizeWillChange(240, 320);
    EXPECT_EQ(field(*vc).getModeState(), 1);
    EXPECT_FLOAT_EQ(field(*vc).touch->screenSize.x, 240);
    EXPECT_FLOAT_EQ(field(*vc).touch->screenSize.y, 320);
    vc->drawInMTKView();
    // A degenerate size does not reach the field as a huge unsigned number.
    vc->drawableSizeWillChange(-5, 0);
    vc->drawInMTKView();
    // Only the range is checked: the field may keep the earlier 240 × 320 or take zero.
    EXPECT_GE(field(*vc).touch->screenSize.x, 0.0f);
    EXPECT_LE(field(*vc).touch->screenSize.x, 240.0f);
    EXPECT_GE(field(*vc).touch->screenSize.y, 0.0f);
    EXPECT_LE(field(*vc).touch->screenSize.y, 320.0f);
}

TEST_F(ViewControllerTest, ScreenshotIsAPngOfTheDrawableSizeWrittenWhileTheIndicatorShows) {
    auto vc = start({320, 200});
    // A touch first ends the opening text, so the frames drawn next show the field.
    vc->touchesBegan(touches(TouchPhase::Began, {{160, 100}}));
    for (int i = 0; i < 3; ++i)
        vc->drawInMTKView();
    vc->saveToPhotoAlbum();
    // The capture happens on this composite after the save request: the indicator and the 320 ×
    // 200 image are present right after it.
    vc->didComposite(0);
    EXPECT_EQ(vc->_loadingLabel.text, "Saving to photolibrary");
    EXPECT_TRUE(vc->_loadingView.animating);
    EXPECT_EQ(vc->photoImage().width, 320);
    EXPECT_EQ(vc->photoImage().height, 200);
    // The write runs on its own thread; frames go on until it reports back.
    for (int i = 0; i < 500 && !vc->lastSavedPhoto(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vc->didComposite(0);
    }
    ASSERT_TRUE(vc->lastSavedPhoto());
    ASSERT_TRUE(vc->lastSavedPhoto()->ok) << vc->lastSavedPhoto()->error;
    EXPECT_FALSE(vc->_loadingView.animating);
    EXPECT_EQ(vc->lastSavedPhoto()->file.parent_path(), dir.path / "Pictures" / "Starloom");

    int w = 0, h = 0, n = 0;
    // Loaded with four channels forced, so only the decoded size is checked, not the pixel format.
    stbi_uc* pixels = stbi_load(vc->lastSavedPhoto()->file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    stbi_image_free(pixels);
}

TEST_F(ViewControllerTest, APicturesFolderThatCannotBeMadeIsReportedAndNothingElseChanges) {
    fs::create_directories(dir.path);
    // A plain file named `Pictures` stands where the folder must be created, so the save fails.
    std::ofstream(dir.path / "Pictures") << "not a folder";
    auto vc = start();
    vc->drawInMTKView();
    vc->saveToPhotoAlbum();
    vc->didComposite(0);
    for (int i = 0; i < 500 && !vc->lastSavedPhoto(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vc->didComposite(0);
    }
    ASSERT_TRUE(vc->lastSavedPhoto());
    EXPECT_FALSE(vc->lastSavedPhoto()->ok);
    EXPECT_FALSE(vc->_loadingView.animating);
    // With no touch given, the field is still in the opening text, state 1.
    EXPECT_EQ(field(*vc).getModeState(), 1);
}

TEST_F(ViewControllerTest, InterfaceIdiomButtonAndHiding) {
    {
        auto vc = start({1280, 720}, 1.0, true);
        EXPECT_TRUE(vc->isTablet()); // the shorter side is at least 600 points
        EXPECT_TRUE(vc->_settingButton.inView);
        // The button sits 80 points in from the right and bottom edges, at (1200, 640) here and at
        // x = 310 on the phone.
        EXPECT_FLOAT_EQ(vc->_settingButton.frame.x, 1280 - 80);
        EXPECT_FLOAT_EQ(vc->_settingButton.frame.y, 720 - 80);
        EXPECT_TRUE(vc->_optionContainer.inView);
        EXPECT_TRUE(vc->_optionContainer.hidden);
        vc->hideUIElements();
        EXPECT_TRUE(vc->_settingButton.hidden);
        vc->viewDidLayoutSubviews(); // a layout pass shows the button again
        EXPECT_FALSE(vc->_settingButton.hidden);
        vc->hideUIElements();
        vc->showUIElements();
        EXPECT_FALSE(vc->_settingButton.hidden);
    }
    auto phone = start({780, 1688}, 2.0, true); // 390 x 844 points
    EXPECT_FALSE(phone->isTablet());
    EXPECT_FLOAT_EQ(phone->_settingButton.frame.x, 390 - 80);
}

TEST_F(ViewControllerTest, AMissingButtonImageLeavesOutTheButtonAndThePanel) {
    // The assets folder does not exist, so the button image cannot be loaded.
    auto vc = start({1280, 720}, 1.0, true, dir.path / "no-assets");
    EXPECT_FALSE(vc->_settingButton.inView);
    EXPECT_FALSE(vc->_optionContainer.inView);
    EXPECT_FALSE(vc->_controlsViewController);
    EXPECT_EQ(field(*vc).getModeState(), 1); // everything else starts as usual
    vc->drawInMTKView();
}

TEST_F(ViewControllerTest, RotationLaysOutAgainAndReappliesSwitchesToAnOpenPanelLater) {
    auto vc = start();
    vc->hideUIElements();
    vc->didRotate(OrientationLandscapeLeft);
    EXPECT_EQ(vc->_currentOrientation, OrientationLandscapeLeft);
    EXPECT_FALSE(vc->_settingButton.hidden);
    EXPECT_TRUE(vc->mainQueue().empty()); // the panel is closed: nothing to re-apply
    vc->_isOptionVisible = true;
    vc->didRotate(OrientationPortrait);
    EXPECT_FALSE(vc->_optionContainer.hidden);
    EXPECT_FALSE(vc->mainQueue().empty());
    // Set after the rotation but before the queue runs, so the queued work must read the value
    // when it runs, not when it was queued.
    vc->_currentAutoPlayState = true;
    // The work queued by the rotation is due 100 ms after it, so it runs at this time.
    vc->mainQueue().run(vc->mainQueue().nowMs() + 100);
    EXPECT_TRUE(field(*vc).autoPlay); // re-applied 0.1 s after the rotation
}

TEST(Lifecycle, WindowEventsWriteTheSceneLines) {
    struct Case {
        std::uint8_t event;
        const char* line;
    };
    // Shown and restored both give the foreground line; an event with no mapping, such as a move,
    // gives a null pointer.
    const Case cases[] = {
        {SDL_WINDOWEVENT_SHOWN, "[kest] sceneWillEnterForeground"},
        {SDL_WINDOWEVENT_RESTORED, "[kest] sceneWillEnterForeground"},
        {SDL_WINDOWEVENT_FOCUS_GAINED, "[kest] sceneDidBecomeActive"},
        {SDL_WINDOWEVENT_FOCUS_LOST, "[kest] sceneWillResignActive"},
        {SDL_WINDOWEVENT_MINIMIZED, "[kest] sceneDidEnterBackground"},
        {SDL_WINDOWEVENT_MOVED, nullptr},
    };
    for (const Case& c : cases) {
        const char* line = lifecycleLine(c.event);
        if (c.line)
            EXPECT_STREQ(line, c.line);
        else
            EXPECT_EQ(line, nullptr);
    }
}

TEST(MainQueue, RunsDueWorkInOrderAndWorkItQueues) {
    MainQueue q;
    std::string trace;
    q.after(0.1, [&] { trace += "b"; });
    q.async([&] {
        trace += "a";
        q.async([&] { trace += "c"; });
    });
    // Work queued with `async` runs at time 0, and work queued while the queue is running ("c")
    // still runs in the same pass.
    q.run(0);
    EXPECT_EQ(trace, "ac");
    q.run(99);
    EXPECT_EQ(trace, "ac");
    // `after(0.1, …)` becomes due 100 ms later. It has not run at 99 but runs at 100, so a due
    // time equal to the run time counts.
    q.run(100);
    EXPECT_EQ(trace, "acb");
}

TEST_F(ViewControllerTest, TheButtonAndAnOpenPanelKeepThePointerFromTheField) {
    auto vc = start({1280, 720}, 1.0, true);
    // (1240, 680) lies inside the button frame that starts at (1200, 640); the centre (640, 360)
    // lies outside it.
    EXPECT_TRUE(vc->interfaceWantsPointer({1240, 680})); // on the settings button
    EXPECT_FALSE(vc->interfaceWantsPointer({640, 360})); // the field
    vc->hideUIElements();
    EXPECT_FALSE(vc->interfaceWantsPointer({1240, 680})); // a hidden button takes nothing
    vc->_isOptionVisible = true;
    EXPECT_TRUE(vc->interfaceWantsPointer({640, 360})); // the open panel covers the view
}
