// A titled slider row of the settings panel: the title in white above a continuous blue slider over a closed
// range. The value follows the pointer while it drags; onChange hears the value when a drag begins and when
// it ends, never in between.
#pragma once

#include <functional>
#include <string>

#include "PanelCanvas.h"
#include "PanelLayout.h"

class SliderView {
  public:
    SliderView(float rangeMin, float rangeMax, std::string title, std::function<void(float)> onChange);

    // Draws the row into `row` (points) and moves `value` (the binding) with the pointer.
    void draw(float& value, const PanelRect& row, const PanelCanvas& canvas);

    float rangeMin() const { return lo; }
    float rangeMax() const { return hi; }
    const std::string& title() const { return name; }

  private:
    float lo, hi;
    std::string name;
    std::function<void(float)> onChange;
};

// The row's title text, track and knob; shared with the switches and picker for a consistent look.
namespace panelcolors {
inline const ImVec4 white{1, 1, 1, 1};
inline const ImVec4 tint{0.0f, 0.478f, 1.0f, 1}; // the blue of sliders and switches
inline const ImVec4 track{0.22f, 0.22f, 0.24f, 0.85f};
inline const ImVec4 card{0, 0, 0, 0.4f};
inline const ImVec4 segmentBackground{0.35f, 0.35f, 0.35f, 0.3f};
inline const ImVec4 black{0, 0, 0, 1};
} // namespace panelcolors

// Text in the canvas's text face at `points` size, top-left at (x, y) points; returns its size in points.
ImVec2 panelTextSize(const PanelCanvas& canvas, ImFont* font, float points, const char* text,
                     const char* textEnd = nullptr);
void panelText(const PanelCanvas& canvas, ImFont* font, float points, float x, float y, const ImVec4& colour,
               const char* text, const char* textEnd = nullptr);
