// Gesture scripts: strict parsing with one-line errors, and replay through deliverTouches.
#include "GestureScript.h"

#include "TouchInput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;

// Builds one line as "file: event N: field "name": problem", leaving out the event part when event
// is negative and the field part when field is empty. For example, (g.json, 2, frame, p) gives
// g.json: event 2: field "frame": p. It always throws.
[[noreturn]] void fail(const std::string& file, int event, const std::string& field,
                       const std::string& problem) {
    std::string message = file + ": ";
    if (event >= 0) {
        message += "event " + std::to_string(event) + ": ";
    }
    if (!field.empty()) {
        message += "field \"" + field + "\": ";
    }
    throw GestureScriptError(message + problem);
}

std::vector<float2> parseTouches(const json& value, const std::string& file, int index) {
    if (!value.is_array()) {
        fail(file, index, "touches", "expected an array of [x, y] pairs");
    }
    std::vector<float2> touches;
    for (std::size_t k = 0; k < value.size(); ++k) {
        const json& pair = value[k];
        // An entry that is not a pair of numbers becomes NaN, so the single range test below
        // rejects it too, since every comparison with NaN is false. An empty array passes and
        // yields no touches.
        const bool numbers =
            pair.is_array() && pair.size() == 2 && pair[0].is_number() && pair[1].is_number();
        const double x = numbers ? pair[0].get<double>() : NAN;
        const double y = numbers ? pair[1].get<double>() : NAN;
        if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) {
            fail(file, index, "touches",
                 "touch " + std::to_string(k) +
                     " is not a pair of numbers from 0 to 1 (fractions of the window)");
        }
        touches.push_back({static_cast<float>(x), static_cast<float>(y)});
    }
    return touches;
}

} // namespace

std::vector<GestureEvent> parseGestureScript(std::string_view text, const std::string& file) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& error) { // syntax errors, and numbers beyond a double (out_of_range)
        std::string what = error.what();
        // The parser's message may span lines; spaces keep the error to one line.
        std::replace(what.begin(), what.end(), '\n', ' ');
        fail(file, -1, "", "not valid JSON (" + what + ")");
    }
    if (!root.is_object() || !root.contains("events") || !root["events"].is_array()) {
        fail(file, -1, "events", "expected an object with an array of events");
    }
    std::vector<GestureEvent> events;
    const json& list = root["events"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = static_cast<int>(i);
        const json& item = list[i];
        if (!item.is_object()) {
            fail(file, index, "", "expected an object with \"frame\", \"type\" and \"touches\"");
        }
        GestureEvent event;
        // The upper bound keeps the cast to int below in range; a fractional or negative frame is
        // refused here.
        if (!item.contains("frame") || !item["frame"].is_number_integer() ||
            item["frame"].get<long long>() < 0 || item["frame"].get<long long>() > 100'000'000) {
            fail(file, index, "frame", "expected a whole number of at least 0");
        }
        event.frame = static_cast<int>(item["frame"].get<long long>());
        static const std::pair<const char*, TouchPhase> types[] = {{"began", TouchPhase::Began},
                                                                   {"moved", TouchPhase::Moved},
                                                                   {"ended", TouchPhase::Ended},
                                                                   {"cancelled", TouchPhase::Cancelled}};
        const json* type = item.contains("type") ? &item["type"] : nullptr;
        // A missing type, a type that is not a string and an unknown name all end at end(types)
        // and share one error.
        const auto found = type != nullptr && type->is_string()
                               ? std::find_if(std::begin(types), std::end(types),
                                              [&](const auto& t) { return *type == t.first; })
                               : std::end(types);
        if (found == std::end(types)) {
            fail(file, index, "type", "expected \"began\", \"moved\", \"ended\" or \"cancelled\"");
        }
        event.phase = found->second;
        // Began and moved need a position to put the finger down or move it to. Ended and
        // cancelled may leave touches out, or give an empty list, which sets hasTouches with a
        // count of 0.
        const bool needsTouches = event.phase == TouchPhase::Began || event.phase == TouchPhase::Moved;
        if (item.contains("touches")) {
            event.touches = parseTouches(item["touches"], file, index);
            event.hasTouches = true;
        }
        if (needsTouches && event.touches.empty()) {
            fail(file, index, "touches",
                 std::string("a ") + found->first + " event needs at least one [x, y] touch");
        }
        events.push_back(std::move(event));
    }
    // Events sharing a frame keep their order in the file, and play delivers them in that order.
    std::stable_sort(events.begin(), events.end(),
                     [](const GestureEvent& a, const GestureEvent& b) { return a.frame < b.frame; });
    return events;
}

std::vector<GestureEvent> loadGestureScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw GestureScriptError(file.string() + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseGestureScript(text.str(), file.string());
}

void GesturePlayer::play(int frame, StarTouch& record, float width, float height) {
    play(
        frame, [&](const TouchFrame& touches) { deliverTouches(record, touches, height, 1.0f); }, width,
        height);
}

void GesturePlayer::play(int frame, const std::function<void(const TouchFrame&)>& deliver, float width,
                         float height) {
    // next only moves forward, so frames must be played in non-decreasing order; events of a frame
    // that was skipped are dropped, never delivered late.
    while (next < events.size() && events[next].frame < frame) {
        ++next; // events of frames already past (a caller that skipped frames)
    }
    for (; next < events.size() && events[next].frame == frame; ++next) {
        const GestureEvent& event = events[next];
        TouchFrame touches;
        touches.phase = event.phase;
        if (event.hasTouches) {
            touches.count = static_cast<int>(event.touches.size());
            // count keeps the script's full number of fingers while only the first maxTouches
            // positions are filled.
            const int kept = std::min(touches.count, TouchFrame::maxTouches);
            for (int k = 0; k < kept; ++k) {
                // Fractions become points: x 0.5 in a window 960 wide gives 480.
                touches.current[k] = {event.touches[k].x * width, event.touches[k].y * height};
                // A finger that was not down in the previous event has no earlier location than this one.
                touches.previous[k] =
                    k < std::min(last.count, TouchFrame::maxTouches) ? last.current[k] : touches.current[k];
            }
        } else {
            // The lift happens at the last delivered positions, with previous equal to current, so
            // the finger does not move.
            touches.count = last.count; // an end without positions lifts the fingers where they were
            touches.current = last.current;
            touches.previous = last.current;
        }
        deliver(touches);
        last = touches;
        // Clearing the count after a lift means the next began takes previous equal to current for
        // every finger.
        if (event.phase == TouchPhase::Ended || event.phase == TouchPhase::Cancelled) {
            last.count = 0;
        }
    }
}

// Counts the events at or after frame `frames`: with events at 90 and 92, eventsFrom(91) is 1.
int GesturePlayer::eventsFrom(int frames) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const GestureEvent& e) { return e.frame >= frames; }));
}
