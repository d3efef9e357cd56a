// See InputMapping.h.
#include "InputMapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Digit keys choose how many fingers a left drag makes: 3-9, and 0 for ten.
int fingersForKey(SDL_Keycode key) {
    // The codes for '3' to '9' are consecutive ASCII, so subtracting SDLK_0 gives 3 to 9.
    if (key >= SDLK_3 && key <= SDLK_9) return int(key - SDLK_0);
    if (key == SDLK_0) return 10;
    // The keypad codes run 1 to 9 and then 0, so they count from SDLK_KP_1: SDLK_KP_5 is 4 past it
    // and gives 5.
    if (key >= SDLK_KP_3 && key <= SDLK_KP_9) return int(key - SDLK_KP_1) + 1;
    if (key == SDLK_KP_0) return 10;
    // Zero tells handle that the key is not a finger key, and the event is passed on.
    return 0;
}
} // namespace

void InputMapping::ringPoints(float2 centre, int n, float radius,
                              std::array<float2, TouchFrame::maxTouches>& out) {
    // Counts outside 1 to 10 are clamped, so `out` is never written past its ten slots.
    n = std::clamp(n, 1, TouchFrame::maxTouches);
    if (n == 1) {
        out[0] = centre;
        return;
    }
    for (int k = 0; k < n; ++k) {
        // The pair lies horizontally, left finger first; larger rings start with a finger straight above the
        // cursor.
        double a = (n == 2 ? std::numbers::pi : -std::numbers::pi / 2) + 2.0 * std::numbers::pi * k / n;
        // The y axis points down, so for n = 4 the angles -pi/2, 0, pi/2 and pi put fingers above,
        // right, below and left of the centre; for n = 2, pi and 2pi put them left and then right.
        out[k] = {centre.x + radius * float(std::cos(a)), centre.y + radius * float(std::sin(a))};
    }
}

void InputMapping::emit(TouchPhase phase) {
    frame.phase = phase;
    if (mode == Mode::Fingers) {
        frame.count = fingerCount;
        // `count` may exceed ten (up to 32 tracked fingers), but only the first ten positions are
        // copied.
        for (int i = 0; i < std::min(fingerCount, TouchFrame::maxTouches); ++i) {
            frame.current[i] = fingers[i].pos;
            if (phase == TouchPhase::Began)
                frame.previous[i] = fingers[i].pos;
            else if (phase == TouchPhase::Moved)
                frame.previous[i] = fingers[i].prev;
        }
    } else {
        // Mouse fingers: current was laid out by layoutMouse; previous is what the last event showed.
        for (int i = 0; i < std::min(frame.count, TouchFrame::maxTouches); ++i) {
            // Began makes previous equal current, so a new gesture shows no motion; Ended and
            // Cancelled leave previous as the last event set it.
            if (phase == TouchPhase::Began)
                frame.previous[i] = frame.current[i];
            else if (phase == TouchPhase::Moved)
                frame.previous[i] = lastSent[i];
        }
    }
    // The next mouse Moved reads these positions as its previous ones.
    lastSent = frame.current;
    sink(frame);
}

void InputMapping::layoutMouse() {
    switch (mode) {
    case Mode::LeftDrag:
        frame.count = digitFingers;
        // With no digit held, digitFingers is 1 and ringPoints puts the single finger on the
        // cursor.
        ringPoints(cursor, digitFingers, ringRadius, frame.current);
        break;
    case Mode::RightDrag:
    case Mode::WheelPinch:
        frame.count = 2;
        ringPoints(cursor, 2, pairRadius, frame.current);
        break;
    default:
        break;
    }
}

void InputMapping::beginMouse(Mode m) {
    mode = m;
    pairRadius = defaultPairRadius; // each pinch starts afresh: zoom is relative to its start
    // The layout runs before the emit so that Began carries the fingers at the cursor.
    layoutMouse();
    emit(TouchPhase::Began);
}

void InputMapping::endMouse() {
    // Real fingers end only through fingerUp or cancel, never here.
    if (mode == Mode::None || mode == Mode::Fingers) return;
    emit(TouchPhase::Ended);
    mode = Mode::None;
}

void InputMapping::setDigit(int n) {
    if (n == digitFingers) return;
    digitFingers = n;
    // Fingers added or lifted mid-drag: the gesture ends and a new one begins with the new count.
    if (mode == Mode::LeftDrag) {
        // Ended goes out with the old layout still in the frame, then Began with the new count:
        // holding 5 mid-drag gives an Ended for one finger and then a Began for five on the ring.
        emit(TouchPhase::Ended);
        layoutMouse();
        emit(TouchPhase::Began);
    }
}

int InputMapping::findFinger(SDL_FingerID id) const {
    for (int i = 0; i < fingerCount; ++i)
        if (fingers[i].id == id) return i;
    return -1;
}

void InputMapping::fingerDown(SDL_FingerID id, float2 p, bool captured) {
    // A second down for a finger already tracked is ignored.
    if (findFinger(id) >= 0) return;
    // A capture blocks only a new gesture: while fingers are already down, more may join.
    if (mode == Mode::None && captured) return;
    if (mode != Mode::Fingers) {
        // The mouse gesture ends first, so the sink sees its Ended before the first finger's
        // Began.
        endMouse(); // the touch screen takes over from the mouse
        mode = Mode::Fingers;
        fingerCount = 0;
    }
    // Fingers beyond the 32 tracked ones are dropped without an event.
    if (fingerCount == int(fingers.size())) return;
    for (int i = 0; i < fingerCount; ++i)
        fingers[i].prev = fingers[i].pos;
    fingers[fingerCount++] = {id, p, p};
    emit(TouchPhase::Began);
}

void InputMapping::fingerMotion(SDL_FingerID id, float2 p) {
    if (mode != Mode::Fingers) return;
    int k = findFinger(id);
    if (k < 0) return;
    // Setting prev to pos for every finger makes the Moved event show a change only for the finger
    // that moved.
    for (int i = 0; i < fingerCount; ++i)
        fingers[i].prev = fingers[i].pos;
    fingers[k].pos = p;
    emit(TouchPhase::Moved);
}

void InputMapping::fingerUp(SDL_FingerID id) {
    if (mode != Mode::Fingers) return;
    int k = findFinger(id);
    if (k < 0) return;
    // The event still holds the lifted finger, as all touches of the event do; the record then reads count 0
    // even though other fingers remain, until their next motion.
    emit(TouchPhase::Ended);
    // Shifting the later fingers down keeps the rest in the order they went down.
    std::copy(fingers.begin() + k + 1, fingers.begin() + fingerCount, fingers.begin() + k);
    if (--fingerCount == 0) mode = Mode::None;
}

void InputMapping::cancel() {
    if (mode == Mode::None) return;
    emit(TouchPhase::Cancelled);
    mode = Mode::None;
    fingerCount = 0;
}

void InputMapping::tick(std::uint32_t now) {
    // Unsigned subtraction gives the right pause even when the tick counter wraps.
    if (mode == Mode::WheelPinch && now - lastWheelMs >= pinchIdleMs) endMouse();
}

bool InputMapping::handle(const SDL_Event& e, bool captured) {
    switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Touch positions arrive as fractions of the window; scaling by the size set in
        // setWindowSize gives points.
        float2 p{e.tfinger.x * windowW, e.tfinger.y * windowH};
        if (e.type == SDL_FINGERDOWN)
            fingerDown(e.tfinger.fingerId, p, captured);
        else if (e.type == SDL_FINGERMOTION)
            fingerMotion(e.tfinger.fingerId, p);
        else
            fingerUp(e.tfinger.fingerId);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
        // SDL also makes mouse events from touches; skipping them keeps one touch from counting
        // twice.
        if (e.button.which == SDL_TOUCH_MOUSEID) return false; // made from a touch: the finger events count
        cursor = {float(e.button.x), float(e.button.y)};
        // While a gesture is under way, a further button is consumed without starting anything.
        if (mode == Mode::Fingers || mode == Mode::LeftDrag || mode == Mode::RightDrag) return true;
        if (captured) return false;
        if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
            // Ends a wheel pinch so the drag starts from a clean state.
            endMouse(); // a wheel pinch under way
            beginMouse(e.button.button == SDL_BUTTON_LEFT ? Mode::LeftDrag : Mode::RightDrag);
        }
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        cursor = {float(e.motion.x), float(e.motion.y)};
        if (mode == Mode::LeftDrag || mode == Mode::RightDrag) {
            layoutMouse();
            emit(TouchPhase::Moved);
        } else if (mode == Mode::WheelPinch) {
            // Any motion ends a wheel pinch, so its fingers never follow the cursor.
            endMouse(); // the pinch stays where it began
        }
        return true;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) return false;
        cursor = {float(e.button.x), float(e.button.y)};
        // Only the button that began the drag ends it.
        if ((mode == Mode::LeftDrag && e.button.button == SDL_BUTTON_LEFT) ||
            (mode == Mode::RightDrag && e.button.button == SDL_BUTTON_RIGHT))
            endMouse();
        return true;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return false;
        float steps = float(e.wheel.y) * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f);
        // Notches compound: two notches give 1.1^2 = 1.21, so a pair radius of 60 becomes 72.6.
        float factor = std::pow(wheelStep, steps);
        // Real fingers ignore the wheel, but the event is still consumed.
        if (mode == Mode::Fingers) return true;
        if (mode == Mode::LeftDrag) {
            // During a left drag the wheel resizes the ring; beginMouse does not reset ringRadius,
            // so the size carries over to later drags.
            ringRadius = std::clamp(ringRadius * factor, minRadius, maxRadius);
            layoutMouse();
            emit(TouchPhase::Moved);
            return true;
        }
        // An idle wheel starts a pinch at the wheel's pointer position; during a right drag,
        // control falls through and zooms that drag's pair instead.
        if (mode == Mode::None) {
            if (captured) return false;
            cursor = {float(e.wheel.mouseX), float(e.wheel.mouseY)};
            beginMouse(Mode::WheelPinch);
        }
        pairRadius = std::clamp(pairRadius * factor, minRadius, maxRadius);
        // tick measures the pinch's idle pause from this event time.
        lastWheelMs = e.wheel.timestamp;
        layoutMouse();
        emit(TouchPhase::Moved);
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int n = fingersForKey(e.key.keysym.sym);
        if (n == 0) return false;
        if (e.type == SDL_KEYDOWN) {
            // Key repeats are ignored, so holding a digit does not restart the gesture.
            if (!e.key.repeat) setDigit(n);
        } else if (n == digitFingers) {
            setDigit(1);
        }
        return true;
    }
    default:
        return false;
    }
}
