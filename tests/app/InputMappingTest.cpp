// The input mapping: real fingers in the order they went down, synthetic mouse events ignored, and the mouse
// gestures (one finger, a pair around the cursor, a ring of N fingers, wheel pinch), and what Escape does.
#include "InputMapping.h"
#include "HelpOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Builds a touch event whose x and y are fractions of the window; the mapping scales them by the
// 800 by 600 size the Recorder sets, so 0.5 across becomes 400 points.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
// The mouse argument is the device id: passing SDL_TOUCH_MOUSEID marks the event as one SDL
// synthesised from a touch, and the default 0 stands for a real mouse.
SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint32 mouse = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.which = mouse;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event motion(int x, int y, Uint32 mouse = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = mouse;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// The timestamp in milliseconds is what tick compares against pinchIdleMs to end a pinch started
// by the wheel alone.
SDL_Event wheel(int y, int x, int cy, Uint32 time) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.mouseX = x;
    e.wheel.mouseY = cy;
    e.wheel.timestamp = time;
    return e;
}
SDL_Event key(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

// Averages the current points of the first count touches; the tests call it only with counts up to
// ten, the most points a frame keeps.
float2 centroid(const TouchFrame& f) {
    float2 c;
    for (int i = 0; i < f.count; ++i)
        c.x += f.current[i].x, c.y += f.current[i].y;
    return {c.x / f.count, c.y / f.count};
}

// Collects every frame the mapping emits in order, so a test reads the latest as frames.back();
// the 800 by 600 window is the scale for every finger fraction below.
struct Recorder {
    std::vector<TouchFrame> frames;
    InputMapping input{[this](const TouchFrame& f) { frames.push_back(f); }};
    Recorder() { input.setWindowSize(800, 600); }
};

} // namespace

// Finger 7 goes down before finger 3, so it stays at index 0 although its id is larger.
TEST(InputMapping, FingersKeepTheOrderTheyWentDown) {
    Recorder r;
    r.input.handle(finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), false);
    r.input.handle(finger(SDL_FINGERDOWN, 3, 0.25f, 0.75f), false);
    ASSERT_EQ(r.frames.size(), 2u);
    const TouchFrame& two = r.frames.back();
    EXPECT_EQ(two.phase, TouchPhase::Began);
    EXPECT_EQ(two.count, 2);
    EXPECT_FLOAT_EQ(two.current[0].x, 400); // fractions of the window in points
    // The second finger lands at 0.25 × 800 = 200 across and 0.75 × 600 = 450 down.
    EXPECT_FLOAT_EQ(two.current[1].x, 200);
    EXPECT_FLOAT_EQ(two.current[1].y, 450);

    // The second finger moves: its previous point is where it was; the first finger did not move.
    r.input.handle(finger(SDL_FINGERMOTION, 3, 0.3f, 0.75f), false);
    const TouchFrame& moved = r.frames.back();
    EXPECT_EQ(moved.phase, TouchPhase::Moved);
    // The motion to 0.3 gives 0.3 × 800 = 240, with the previous point still at 200.
    EXPECT_FLOAT_EQ(moved.previous[1].x, 200);
    EXPECT_FLOAT_EQ(moved.current[1].x, 240);
    EXPECT_FLOAT_EQ(moved.previous[0].x, moved.current[0].x);

    // Lifting the first finger ends the event with both touches; the remaining one moves on alone.
    r.input.handle(finger(SDL_FINGERUP, 7, 0.5f, 0.5f), false);
    EXPECT_EQ(r.frames.back().phase, TouchPhase::Ended);
    // Finger 7 is gone, so finger 3 now sits at index 0, and 0.35 × 800 = 280.
    r.input.handle(finger(SDL_FINGERMOTION, 3, 0.35f, 0.75f), false);
    EXPECT_EQ(r.frames.back().phase, TouchPhase::Moved);
    EXPECT_EQ(r.frames.back().count, 1);
    EXPECT_FLOAT_EQ(r.frames.back().current[0].x, 280);
}

// Twelve fingers go down; count reports all twelve, while only current[0] to current[9] hold
// points, and index 9 is 0.45 × 800 = 360.
TEST(InputMapping, MoreThanTenFingersAreCountedButOnlyTenKept) {
    Recorder r;
    for (int i = 0; i < 12; ++i)
        r.input.handle(finger(SDL_FINGERDOWN, 100 + i, 0.05f * i, 0.5f), false);
    EXPECT_EQ(r.frames.back().count, 12);
    EXPECT_FLOAT_EQ(r.frames.back().current[9].x, 0.05f * 9 * 800);
}

// Both events carry SDL_TOUCH_MOUSEID, so handle returns false and emits no frame.
TEST(InputMapping, SyntheticMouseEventsFromTouchesAreIgnored) {
    Recorder r;
    EXPECT_FALSE(
        r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID), false));
    EXPECT_FALSE(r.input.handle(motion(20, 20, SDL_TOUCH_MOUSEID), false));
    EXPECT_TRUE(r.frames.empty());
}

// The button down, one motion and the button up give exactly Began, Moved and Ended, and the Moved
// frame keeps the down point's y of 50 as its previous point.
TEST(InputMapping, LeftDragIsOneFingerAtTheCursor) {
    Recorder r;
    r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50), false);
    r.input.handle(motion(110, 70), false);
    r.input.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 110, 70), false);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[0].phase, TouchPhase::Began);
    EXPECT_EQ(r.frames[0].count, 1);
    EXPECT_FLOAT_EQ(r.frames[1].current[0].x, 110);
    EXPECT_FLOAT_EQ(r.frames[1].previous[0].y, 50);
    EXPECT_EQ(r.frames[2].phase, TouchPhase::Ended);
}

// The Began frame is centred on the press at 300,200 and the Moved frame on the motion at 320,240;
// both fingers stay 2 × defaultPairRadius apart.
TEST(InputMapping, RightDragIsTwoFingersWithTheirMidpointAtTheCursor) {
    Recorder r;
    r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 300, 200), false);
    r.input.handle(motion(320, 240), false);
    for (const TouchFrame& f : r.frames) {
        ASSERT_EQ(f.count, 2);
        float2 mid = centroid(f);
        EXPECT_NEAR(mid.x, f.phase == TouchPhase::Began ? 300 : 320, 1e-3);
        EXPECT_NEAR(mid.y, f.phase == TouchPhase::Began ? 200 : 240, 1e-3);
        // A constant spacing: turning, not zooming.
        EXPECT_NEAR(std::hypot(f.current[1].x - f.current[0].x, f.current[1].y - f.current[0].y),
                    2 * InputMapping::defaultPairRadius, 1e-3);
    }
}

// SDLK_0 + n is the key for digit n, and 10 fingers use the 0 key; every ring point must lie
// defaultRingRadius from the cursor at 400,300.
TEST(InputMapping, DigitKeysMakeRingsWithTheCursorAsCentroid) {
    for (int n : {3, 4, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(n);
        Recorder r;
        r.input.handle(key(SDL_KEYDOWN, n == 10 ? SDLK_0 : SDLK_0 + n), false);
        r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 400, 300), false);
        const TouchFrame& f = r.frames.back();
        ASSERT_EQ(f.count, n);
        float2 c = centroid(f);
        EXPECT_NEAR(c.x, 400, 1e-3);
        EXPECT_NEAR(c.y, 300, 1e-3);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(std::hypot(f.current[i].x - 400, f.current[i].y - 300),
                        InputMapping::defaultRingRadius, 1e-3);
    }
}

// With the 5 key held and the button down, one wheel notch up gives a Moved frame whose ring
// radius is defaultRingRadius × wheelStep.
TEST(InputMapping, WheelWidensTheRingDuringADrag) {
    Recorder r;
    r.input.handle(key(SDL_KEYDOWN, SDLK_5), false);
    r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 400, 300), false);
    r.input.handle(wheel(1, 400, 300, 10), false);
    const TouchFrame& f = r.frames.back();
    EXPECT_EQ(f.phase, TouchPhase::Moved);
    EXPECT_NEAR(std::hypot(f.current[0].x - 400, f.current[0].y - 300),
                InputMapping::defaultRingRadius * InputMapping::wheelStep, 1e-3);
}

// Pressing 3 during a one-finger drag emits an Ended frame and a new Began frame with three
// fingers, three frames in all.
TEST(InputMapping, ChangingTheDigitMidDragStartsANewGestureWithTheNewCount) {
    Recorder r;
    r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 400, 300), false);
    r.input.handle(key(SDL_KEYDOWN, SDLK_3), false);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[1].phase, TouchPhase::Ended);
    EXPECT_EQ(r.frames[2].phase, TouchPhase::Began);
    EXPECT_EQ(r.frames[2].count, 3);
    // Releasing the digit goes back to a single finger.
    r.input.handle(key(SDL_KEYUP, SDLK_3), false);
    EXPECT_EQ(r.frames.back().count, 1);
}

// A wheel event with no button held emits two frames, Began and then Moved, for one notch.
TEST(InputMapping, WheelAloneIsAPinchThatEndsAfterAPause) {
    Recorder r;
    r.input.handle(wheel(1, 200, 100, 1000), false);
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[0].phase, TouchPhase::Began);
    EXPECT_EQ(r.frames[1].phase, TouchPhase::Moved);
    auto spread = [](const TouchFrame& f) { return f.current[1].x - f.current[0].x; };
    EXPECT_GT(spread(r.frames[1]), spread(r.frames[0])); // wheel up spreads the fingers: zoom in
    // Two notches down narrow the pair below its starting spread.
    r.input.handle(wheel(-2, 200, 100, 1100), false);
    EXPECT_LT(spread(r.frames.back()), spread(r.frames[0]));
    // The pinch is timed from the last wheel timestamp, 1100: one millisecond short of pinchIdleMs
    // it is still active, and at exactly pinchIdleMs it ends with an Ended frame.
    r.input.tick(1100 + InputMapping::pinchIdleMs - 1);
    EXPECT_TRUE(r.input.active());
    r.input.tick(1100 + InputMapping::pinchIdleMs);
    EXPECT_FALSE(r.input.active());
    EXPECT_EQ(r.frames.back().phase, TouchPhase::Ended);
}

// A second argument of true means the pointer is captured: a button down, a wheel event and a
// finger down all start nothing and emit no frame.
TEST(InputMapping, CapturedPointerStartsNothingButADragInProgressFinishes) {
    Recorder r;
    EXPECT_FALSE(r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), true));
    EXPECT_FALSE(r.input.handle(wheel(1, 10, 10, 5), true));
    r.input.handle(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f), true);
    EXPECT_TRUE(r.frames.empty());

    // This drag begins uncaptured, so its motion and button up still arrive while captured, giving
    // Began, Moved and Ended.
    r.input.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), false);
    r.input.handle(motion(20, 20), true);
    r.input.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 20), true);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames.back().phase, TouchPhase::Ended);
}

// Cancel ends the touch with a Cancelled frame in place of an Ended one.
TEST(InputMapping, CancelEndsAGestureWithoutAnEndedEvent) {
    Recorder r;
    r.input.handle(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f), false);
    r.input.cancel();
    EXPECT_EQ(r.frames.back().phase, TouchPhase::Cancelled);
    EXPECT_FALSE(r.input.active());
    // With nothing active a second cancel emits nothing, so there are still two frames.
    r.input.cancel();
    EXPECT_EQ(r.frames.size(), 2u);
}

// Escape closes what lies over the field, the help before the panel under it, and quits only over nothing.
TEST(EscapeKey, ClosesWhatIsOpenAndQuitsOnlyWhenNothingIs) {
    struct Case {
        bool help, panel;
        EscapeAction action;
    };
    // Each case names which of the help and the panel are open; the last case has both open and
    // expects the help to close first.
    for (Case c : {Case{false, false, EscapeAction::quit}, Case{true, false, EscapeAction::closeHelp},
                   Case{false, true, EscapeAction::closePanel}, Case{true, true, EscapeAction::closeHelp}})
        EXPECT_EQ(escapeAction(c.help, c.panel), c.action) << c.help << c.panel;
}
