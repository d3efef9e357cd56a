// The touch record: up to ten current and previous finger positions that the input layer writes and the
// particle field reads once per frame, plus the callback interface through which gestures are announced.
// The record only holds data; what a gesture does is the field's business (StarTouchDelegate).
#pragma once

#include "VecMath.h"

#include <array>

// Gesture callbacks, implemented by the particle field. The input layer writes the positions into the
// record first, then calls one of these through `StarTouch::delegate`.
class StarTouchDelegate {
  public:
    virtual ~StarTouchDelegate() = default;
    virtual bool TouchEnded() = 0;
    virtual bool TouchBegan() = 0;
    virtual bool TouchMoved() = 0;
    virtual bool TouchCancelled(int code) = 0;
};

struct StarTouch {
    static constexpr int slots = 10;

    // What the input layer writes for every touch event, in this order:
    //   count = all touches of the event; current[k] for each touch k (at most `slots`), origin bottom-left,
    //   y up, drawable pixels; previous[k] = current[k] on "began", the touch's previous location on "moved",
    //   untouched on "ended"/"cancelled"; then
    //   began:     ended = false, delegate->TouchBegan()
    //   moved:     ended = false, delegate->TouchMoved()
    //   ended:     count = 0, ended = true, delegate->TouchEnded()
    //   cancelled: count = 0, ended = true (no callback)
    StarTouchDelegate* delegate = nullptr;
    float2 screenSize{};                  // refreshed by every size reset of the field
    std::array<float2, slots> current{};  // finger positions of the last event
    std::array<float2, slots> previous{}; // each finger's position one event earlier
    int count = 0;                        // fingers of the last event (may exceed `slots`); 0 after the end
    bool ended = true;                    // true while no finger is down

    explicit StarTouch(StarTouchDelegate* owner = nullptr) : delegate(owner) {}
};
