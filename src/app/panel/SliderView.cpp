// See SliderView.h.
#include "SliderView.h"

#include <algorithm>
#include <utility>

namespace {
// Falls back to the current ImGui font when no face is given, so callers may pass a null font.
ImFont* faceOr(ImFont* font) {
    return font ? font : ImGui::GetFont();
}
} // namespace

ImVec2 panelTextSize(const PanelCanvas& canvas, ImFont* font, float points, const char* text,
                     const char* textEnd) {
    ImFont* f = faceOr(font);
    // The text is measured at the canvas's unit size and divided by unitsPerPoint to give points.
    // At 2 units per point, a string 34 units wide reports 17 points. A wrap width of FLT_MAX
    // keeps it on one line.
    ImVec2 size = f->CalcTextSizeA(canvas.units(points), FLT_MAX, 0.0f, text, textEnd);
    return ImVec2(size.x / canvas.unitsPerPoint, size.y / canvas.unitsPerPoint);
}

void panelText(const PanelCanvas& canvas, ImFont* font, float points, float x, float y, const ImVec4& colour,
               const char* text, const char* textEnd) {
    ImGui::GetWindowDrawList()->AddText(faceOr(font), canvas.units(points), canvas.at(x, y),
                                        ImGui::GetColorU32(colour), text, textEnd);
}

SliderView::SliderView(float rangeMin, float rangeMax, std::string title,
                       std::function<void(float)> onChange_)
    : lo(rangeMin), hi(std::max(rangeMin, rangeMax)), name(std::move(title)), onChange(std::move(onChange_)) {
}

void SliderView::draw(float& value, const PanelRect& row, const PanelCanvas& canvas) {
    using M = PanelMetrics;
    // Centres the title vertically in the text line, then lifts it one point.
    panelText(canvas, canvas.text, M::subheadline, row.x, row.y + (M::textLine - M::subheadline) / 2 - 1,
              panelcolors::white, name.c_str());

    const float knob = 14.0f; // knob radius in points; the track runs between the knob's extreme centres
    const PanelRect track{row.x, row.y + M::textLine + M::sliderGap, row.w, M::sliderTrack};
    // x0 and x1 are the extreme positions of the knob's centre, inset by its radius so the knob
    // stays inside the row.
    const float x0 = track.x + knob, x1 = track.right() - knob;

    // Scopes the "##slider" id to this instance, so several sliders in one window stay distinct.
    ImGui::PushID(this);
    ImGui::SetCursorScreenPos(canvas.at(track.x, track.y));
    // Kept before any drag can move the value this frame, so the activation callback reports the
    // value from before the touch.
    const float before = value;
    ImGui::InvisibleButton("##slider", ImVec2(canvas.units(track.w), canvas.units(track.h)));
    // Maps the pointer's x onto the track. With x0 = 14, x1 = 186 and the pointer at 100, t = 0.5
    // and the value lands halfway between lo and hi. A degenerate track or range skips this,
    // avoiding division by zero.
    if (ImGui::IsItemActive() && x1 > x0 && hi > lo) {
        float mouse = (ImGui::GetIO().MousePos.x - canvas.origin.x) / canvas.unitsPerPoint;
        float t = std::clamp((mouse - x0) / (x1 - x0), 0.0f, 1.0f);
        value = lo + t * (hi - lo);
    }
    // The value when the finger touched, then the value where it let go.
    if (ImGui::IsItemActivated() && onChange) onChange(before);
    if (ImGui::IsItemDeactivated() && onChange) onChange(value);
    ImGui::PopID();

    // Derived from the value, which may also be set elsewhere, and clamped so an out-of-range
    // value pins the knob to an end.
    const float t = hi > lo ? std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
    const float cy = track.centerY(), kx = x0 + t * (x1 - x0);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The full track in grey first, then the tinted part from the start up to the knob.
    draw->AddLine(canvas.at(x0, cy), canvas.at(x1, cy), ImGui::GetColorU32(panelcolors::track),
                  canvas.units(4));
    draw->AddLine(canvas.at(x0, cy), canvas.at(kx, cy), ImGui::GetColorU32(panelcolors::tint),
                  canvas.units(4));
    // A faint shadow one point lower, drawn before the white knob so the knob covers it.
    draw->AddCircleFilled(canvas.at(kx, cy + 1), canvas.units(knob),
                          ImGui::GetColorU32(ImVec4(0, 0, 0, 0.15f)), 32);
    draw->AddCircleFilled(canvas.at(kx, cy), canvas.units(knob), ImGui::GetColorU32(panelcolors::white), 32);
}
