// Turns SDL input into touch events for the particle field: real fingers of a touch screen, and for machines
// without one the mouse mapping (left drag one finger, right drag two fingers around the cursor, wheel pinch,
// digit keys 3-9 and 0 held for that many fingers on a ring around the cursor). Positions stay in window
// points with the origin at the top left, as touches arrive; the conversion to field pixels happens where
// the touch record is written.
#pragma once

#include "VecMath.h"

#include <array>
#include <cstdint>
#include <functional>

#include <SDL.h>

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// All touches of one event, in the order they went down. `count` reports every touch; only the first
// maxTouches positions are kept.
struct TouchFrame {
    static constexpr int maxTouches = 10;
    TouchPhase phase = TouchPhase::Began;
    int count = 0;
    std::array<float2, maxTouches> current{};
    std::array<float2, maxTouches> previous{};
};

class InputMapping {
  public:
    using Sink = std::function<void(const TouchFrame&)>;

    static constexpr float defaultRingRadius = 80.f; // points, for 3-10 fingers
    static constexpr float defaultPairRadius =
        60.f;                                // points, half the distance of the two right-drag fingers
    static constexpr float wheelStep = 1.1f; // radius factor per wheel notch
    static constexpr float minRadius = 8.f, maxRadius = 2000.f;
    static constexpr std::uint32_t pinchIdleMs = 350; // a wheel pinch without a button ends after this pause

    explicit InputMapping(Sink sink) : sink(std::move(sink)) {}

    // Window size in points: finger positions arrive as fractions of it.
    void setWindowSize(float width, float height) { windowW = width, windowH = height; }

    // Feeds one event. `pointerCaptured`: the panel or an overlay wants the pointer, so no new gesture starts
    // in the field (a gesture already under way still gets its motion and its end). Returns true when the
    // event was input this module consumed.
    bool handle(const SDL_Event& event, bool pointerCaptured);

    // Ends a wheel pinch after a pause; call once per frame with SDL_GetTicks().
    void tick(std::uint32_t nowMs);

    // Lifts every finger without a callback (window lost focus): a Cancelled event if a gesture was active.
    void cancel();

    // Fingers on a ring of `radius` around `centre`; their centroid is the centre. For n = 2 the pair lies
    // horizontally on either side of the centre.
    static void ringPoints(float2 centre, int n, float radius,
                           std::array<float2, TouchFrame::maxTouches>& out);

    // Fingers a held digit key asks for: 3-9, 0 for ten; 1 when none is held.
    int heldFingerCount() const { return digitFingers; }
    bool active() const { return mode != Mode::None; }

  private:
    enum class Mode { None, Fingers, LeftDrag, RightDrag, WheelPinch };

    void emit(TouchPhase phase);
    void beginMouse(Mode m);
    void endMouse();
    void layoutMouse();
    void setDigit(int n);
    void fingerDown(SDL_FingerID id, float2 p, bool captured);
    void fingerMotion(SDL_FingerID id, float2 p);
    void fingerUp(SDL_FingerID id);

    Sink sink;
    float windowW = 1, windowH = 1;
    Mode mode = Mode::None;
    TouchFrame frame;

    // Real fingers, in the order they went down (positions beyond the tenth are not kept).
    struct Finger {
        SDL_FingerID id;
        float2 pos, prev;
    };
    std::array<Finger, 32> fingers{}; // fingers beyond these are not tracked at all
    int fingerCount = 0;
    int findFinger(SDL_FingerID id) const;

    // Mouse mapping.
    int digitFingers = 1;
    float ringRadius = defaultRingRadius;
    float pairRadius = defaultPairRadius;
    float2 cursor;
    std::array<float2, TouchFrame::maxTouches> lastSent{};
    std::uint32_t lastWheelMs = 0;
};
