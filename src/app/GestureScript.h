// Scripted gestures for headless rendering: a JSON file of touch events keyed by frame number, checked in
// full before anything is rendered, then replayed through the same touch path as real fingers.
//   {"events": [{"frame": 10, "type": "began", "touches": [[0.5, 0.5]]}, ...]}
// Types began, moved, ended, cancelled; positions are fractions of the window, origin top left.
#pragma once

#include "InputMapping.h"
#include "StarTouch.h"
#include "VecMath.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct GestureEvent {
    int frame = 0;
    TouchPhase phase = TouchPhase::Began;
    bool hasTouches = false;     // ended and cancelled may leave the positions out
    std::vector<float2> touches; // fractions of the window, origin top left, in finger order
};

// One line naming the file, the event index and the field at fault.
class GestureScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Events sorted by frame (stable: events of one frame keep their order). Throws GestureScriptError.
std::vector<GestureEvent> parseGestureScript(std::string_view json, const std::string& fileName);
std::vector<GestureEvent> loadGestureScript(const std::filesystem::path& file);

// Replays the events of each frame into a touch record.
class GesturePlayer {
  public:
    explicit GesturePlayer(std::vector<GestureEvent> events) : events(std::move(events)) {}

    // Delivers every event of `frame` (call with frames in increasing order) for a window of width x height
    // pixels at one pixel per point.
    void play(int frame, StarTouch& record, float width, float height);
    // The same events handed to `deliver` in view points (origin top left) instead, e.g. the view
    // controller's touch methods.
    void play(int frame, const std::function<void(const TouchFrame&)>& deliver, float width, float height);
    // Events scheduled at or after `frames` (they never play in a render of that many frames).
    int eventsFrom(int frames) const;

  private:
    std::vector<GestureEvent> events;
    std::size_t next = 0;
    TouchFrame last; // positions of the previous event, in points: the "previous location" of moved touches
};
