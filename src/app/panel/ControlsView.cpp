// See ControlsView.h. Every control is an ImGui invisible button over its frame, drawn with the window's draw
// list, so the card keeps the given sizes exactly at any scale.
#include "ControlsView.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

using M = PanelMetrics;
namespace pc = panelcolors;

// Cuts toward zero, so a slider value of 42.7 becomes 42 and -2.5 becomes -2; this is how the
// float sliders report whole particle counts.
std::int64_t truncated(float v) {
    return static_cast<std::int64_t>(std::trunc(v));
}

// Places an invisible button over the frame in canvas space and returns true on the frame it is
// clicked. Each side is kept at least 1 point so a collapsed frame still gets a button with real
// size.
bool hit(const char* id, const PanelRect& r, const PanelCanvas& canvas) {
    ImGui::SetCursorScreenPos(canvas.at(r.x, r.y));
    return ImGui::InvisibleButton(
        id, ImVec2(std::max(1.0f, canvas.units(r.w)), std::max(1.0f, canvas.units(r.h))));
}

// GetColorU32 also applies the style's global alpha, so panel colours fade with the ImGui style.
ImU32 colour(const ImVec4& c) {
    return ImGui::GetColorU32(c);
}

enum class Icon { backward, forward, play, pause, left, right };

// The filled transport symbols, drawn in a square of `size` points centred on (cx, cy).
void drawIcon(Icon icon, float cx, float cy, float size, const PanelCanvas& canvas) {
    // The glyph fills 80% of `size`. For size 20, h is 16 and half is 8, so every triangle spans
    // cy-8 to cy+8.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 c = colour(pc::white);
    const float h = size * 0.8f, half = h / 2;
    // Draws a triangle with its tip at (tipX, cy) and a vertical base at baseX. It points left
    // when tipX is less than baseX.
    auto tri = [&](float tipX, float baseX) {
        draw->AddTriangleFilled(canvas.at(tipX, cy), canvas.at(baseX, cy - half), canvas.at(baseX, cy + half),
                                c);
    };
    switch (icon) {
    // The tip is 0.45h right of centre and the base 0.45h left, so the triangle is 0.9h wide and
    // points right.
    case Icon::play:
        tri(cx + h * 0.45f, cx - h * 0.45f);
        break;
    // Two bars 0.3h wide with a 0.25h gap, 0.85h in all. For h 16 that is 4.8-point bars, 4 points
    // apart, running from cx-6.8 to cx+6.8.
    case Icon::pause: {
        const float bar = h * 0.3f, gap = h * 0.25f;
        draw->AddRectFilled(canvas.at(cx - gap / 2 - bar, cy - half), canvas.at(cx - gap / 2, cy + half), c,
                            canvas.units(1.5f));
        draw->AddRectFilled(canvas.at(cx + gap / 2, cy - half), canvas.at(cx + gap / 2 + bar, cy + half), c,
                            canvas.units(1.5f));
        break;
    }
    case Icon::backward: // two triangles pointing left
        // The two triangles meet at cx, so the pair is 1.4h wide, wider than the play glyph.
        tri(cx - h * 0.7f, cx);
        tri(cx, cx + h * 0.7f);
        break;
    case Icon::forward:
        // Mirrors the backward pair around cx.
        tri(cx + h * 0.7f, cx);
        tri(cx, cx - h * 0.7f);
        break;
    case Icon::left: // the steppers' small arrows
        // A single triangle 0.6h wide, smaller than the transport glyphs.
        tri(cx - h * 0.3f, cx + h * 0.3f);
        break;
    case Icon::right:
        tri(cx + h * 0.3f, cx - h * 0.3f);
        break;
    }
}

} // namespace

// The slider closures capture `this` and call whatever callbacks this object holds when the slider
// moves. The count slider's maximum is raised to at least 1, so a zero or negative maximum still
// gives the range 1..1.
ControlsView::ControlsView(const ControlsValues& v, ControlsCallbacks callbacks_)
    : playMode(v.playMode), particleLength(v.particleLength), particleNumber(v.particleNumber),
      maxParticleNumber(v.maxParticleNumber), particleWidth(v.particleWidth), musicTrack(v.musicTrack),
      isPlaying(v.isPlaying), isAutoPlayEnabled(v.isAutoPlayEnabled), isInverseEnabled(v.isInverseEnabled),
      modes(v.modes), recordingFormat(v.recordingFormat), isHdrEnabled(v.isHdrEnabled),
      renderScale(v.renderScale), callbacks(std::move(callbacks_)),
      sliders{SliderView(1.0f, static_cast<float>(std::max<std::int64_t>(1, v.maxParticleNumber)),
                         "Particle Number",
                         [this](float value) {
                             // The value is truncated before it is reported, so dragging to 42.7
                             // sends 42.
                             if (callbacks.onUpdateParticleNum)
                                 callbacks.onUpdateParticleNum(truncated(value));
                         }),
              SliderView(0.79f, 0.99f, "Particle Length",
                         [this](float value) {
                             if (callbacks.onUpdateParticleTail) callbacks.onUpdateParticleTail(value);
                         }),
              SliderView(1.0f, 10.0f, "Particle Size",
                         [this](float value) {
                             if (callbacks.onUpdateParticleThickness)
                                 callbacks.onUpdateParticleThickness(value);
                         })},
      scaleSlider(0.25f, 2.0f, "Render Scale", [this](float value) {
          // Render scale spans 0.25 to 2.0 and goes to the look callbacks, not the particle ones.
          if (callbacks.look.onRenderScale) callbacks.look.onRenderScale(value);
      }) {}

// A click on the segment already chosen sends nothing; the callback fires only when the mode
// changes.
void ControlsView::setPlayMode(std::int64_t mode) {
    if (mode == playMode) return;
    playMode = mode;
    if (callbacks.onUpdateColorMode) callbacks.onUpdateColorMode(mode);
}

// Like setPlayMode, this notifies only on an actual change. The same holds for the inverse and HDR
// setters below.
void ControlsView::setAutoPlayEnabled(bool on) {
    if (on == isAutoPlayEnabled) return;
    isAutoPlayEnabled = on;
    if (callbacks.onToggleAutoPlay) callbacks.onToggleAutoPlay(on);
}

void ControlsView::setInverseEnabled(bool on) {
    if (on == isInverseEnabled) return;
    isInverseEnabled = on;
    if (callbacks.onToggleInverse) callbacks.onToggleInverse(on);
}

void ControlsView::setHdrEnabled(bool on) {
    if (on == isHdrEnabled) return;
    isHdrEnabled = on;
    if (callbacks.look.onToggleHdr) callbacks.look.onToggleHdr(on);
}

// The callback runs before the panel's own index moves. The index wraps over ten positions, so 0
// steps back to 9 whatever the track count elsewhere.
void ControlsView::previousPressed() {
    if (callbacks.onPreviousTrack) callbacks.onPreviousTrack();
    musicTrack = musicTrack == 0 ? 9 : musicTrack - 1;
}

// The flag flips first and the new value picks the callback. A paused panel therefore asks for
// play, and a playing one asks for stop.
void ControlsView::playPausePressed() {
    isPlaying = !isPlaying;
    if (isPlaying) {
        if (callbacks.onPlayMusic) callbacks.onPlayMusic();
    } else if (callbacks.onStopMusic) {
        callbacks.onStopMusic();
    }
}

void ControlsView::nextPressed() {
    if (callbacks.onNextTrack) callbacks.onNextTrack();
    // Wraps forward from 9 to 0, the mirror of previousPressed.
    musicTrack = musicTrack == 9 ? 0 : musicTrack + 1;
}

void ControlsView::closePressed() {
    if (callbacks.onClose) callbacks.onClose();
}

// The double modulo keeps the result in 0..n-1 when stepping below zero. With 3 names, format 0
// and delta -1 give (-1 % 3 + 3) % 3 = 2.
void ControlsView::stepRecordingFormat(int delta) {
    const auto n = static_cast<std::int64_t>(recordingFormatNames.size());
    recordingFormat = ((recordingFormat + delta) % n + n) % n;
    if (callbacks.onRecordingFormat) callbacks.onRecordingFormat(recordingFormat);
}

// steppedIndex works on positions in the entries list. A negative result means there is nothing to
// step to. What is stored and reported is the entry's choice, not its position.
void ControlsView::stepMode(int delta) {
    const int i =
        steppedIndex(static_cast<int>(modes.entries.size()), modeIndex(modes.entries, modes.chosen), delta);
    if (i < 0) return;
    modes.chosen = modes.entries[static_cast<std::size_t>(i)].choice;
    if (callbacks.mode.onChooseMode) callbacks.mode.onChooseMode(modes.chosen);
}

// A chosen mode that is not among the entries has no detail.
ModeDetail ControlsView::chosenDetail() const {
    const int i = modeIndex(modes.entries, modes.chosen);
    return i >= 0 ? modes.entries[static_cast<std::size_t>(i)].detail : ModeDetail::none;
}

// The detail list shown depends on the chosen mode's detail kind; a mode with no detail yields an
// empty span.
std::span<const std::string> ControlsView::detailLabels() const {
    switch (chosenDetail()) {
    case ModeDetail::breathProgram:
        return modes.breathPrograms;
    case ModeDetail::drawingStyle:
        return modes.drawingStyles;
    case ModeDetail::none:
        break;
    }
    return {};
}

// An empty list ends the step at once. Otherwise only the index of the list now shown is moved and
// reported, so the other detail keeps its value.
void ControlsView::stepDetail(int delta) {
    const int count = static_cast<int>(detailLabels().size());
    if (count == 0) return;
    if (chosenDetail() == ModeDetail::breathProgram) {
        modes.breathProgram = steppedIndex(count, modes.breathProgram, delta);
        if (callbacks.mode.onChooseBreathProgram) callbacks.mode.onChooseBreathProgram(modes.breathProgram);
    } else {
        modes.drawingStyle = steppedIndex(count, modes.drawingStyle, delta);
        if (callbacks.mode.onChooseDrawingStyle) callbacks.mode.onChooseDrawingStyle(modes.drawingStyle);
    }
}

// The layout is recomputed from the window size each frame. The card is filled first so every
// control paints over it.
void ControlsView::draw(ImVec2 size, bool tablet, const PanelCanvas& canvas) {
    const PanelGeometry g = arrangePanel(size.x, size.y, tablet);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(canvas.at(g.background.x, g.background.y),
                        canvas.at(g.background.right(), g.background.bottom()), colour(pc::card),
                        canvas.units(M::cornerRadius));

    // Scoping ids by this object keeps the repeated "##previous" and "##next" ids of two views
    // apart.
    ImGui::PushID(this);
    drawCloseButton(g.closeButton, canvas);
    panelText(canvas, canvas.text, M::subheadline, g.colorTitle.x, g.colorTitle.y + 2, pc::white,
              "Color Mode");
    drawPicker(g, canvas);

    // The count slider shows the integer as a float and writes it back truncated toward zero.
    float number = static_cast<float>(particleNumber);
    // The integer is shown as a float and read back truncated: 37 shows as 37.0, and a drag to
    // 37.6 stores 37.
    sliders[0].draw(number, g.sliders[0], canvas);
    particleNumber = truncated(number);
    sliders[1].draw(particleLength, g.sliders[1], canvas);
    sliders[2].draw(particleWidth, g.sliders[2], canvas);

    // The first argument is the index into drawSwitch's state and setter arrays, so it must match
    // their order.
    drawSwitch(0, g.autoPlayLabel, g.switches[0], canvas);
    drawSwitch(1, g.inverseLabel, g.switches[1], canvas);
    drawSwitch(2, "HDR trails", g.hdrSwitch, canvas);
    scaleSlider.draw(renderScale, g.renderScale, canvas);
    drawModes(g, canvas);
    drawMusic(g, canvas);
    // The modulo keeps the displayed name in range. With 3 names, a stored 5 shows name 2.
    const auto format = static_cast<std::size_t>(recordingFormat) % recordingFormatNames.size();
    // drawStepper returns 0 unless an arrow was clicked this frame, so the format steps only on a
    // click.
    if (const int step = drawStepper("recording", g.recording, recordingFormatNames[format], canvas))
        stepRecordingFormat(step);
    ImGui::PopID();
}

void ControlsView::drawCloseButton(const PanelRect& frame, const PanelCanvas& canvas) {
    // The button is hit-tested before drawing, so the image or the fallback X sits over the same
    // frame.
    if (hit("##close", frame, canvas)) closePressed();
    if (canvas.closeImage && canvas.closeImageSize.x > 0 && canvas.closeImageSize.y > 0) {
        // The image at its own size, scaled down to fit the frame if it is larger.
        const float scale =
            std::min({1.0f, frame.w / canvas.closeImageSize.x, frame.h / canvas.closeImageSize.y});
        const float w = canvas.closeImageSize.x * scale, h = canvas.closeImageSize.y * scale;
        const float x = frame.centerX() - w / 2, y = frame.centerY() - h / 2;
        ImGui::GetWindowDrawList()->AddImage(canvas.closeImage, canvas.at(x, y), canvas.at(x + w, y + h),
                                             ImVec2(0, 0), ImVec2(1, 1), colour(pc::white));
    } else {
        // Without a bold font the X falls back to the regular text font.
        ImFont* font = canvas.bold ? canvas.bold : canvas.text;
        const ImVec2 size = panelTextSize(canvas, font, M::closeXSize, "X");
        panelText(canvas, font, M::closeXSize, frame.centerX() - size.x / 2, frame.centerY() - size.y / 2,
                  pc::white, "X");
    }
}

void ControlsView::drawPicker(const PanelGeometry& g, const PanelCanvas& canvas) {
    const PanelRect& r = g.picker;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(canvas.at(r.x, r.y), canvas.at(r.right(), r.bottom()), colour(pc::segmentBackground),
                        canvas.units(8));
    // The picker is split into three equal segments; a 300-unit picker gives 100 units each.
    const float segment = r.w / 3;
    for (int i = 0; i < 3; ++i) {
        const PanelRect s{r.x + segment * static_cast<float>(i), r.y, segment, r.h};
        // Each segment uses the same "##segment" id, so the index is pushed to tell them apart.
        ImGui::PushID(i);
        if (hit("##segment", s, canvas)) setPlayMode(i);
        ImGui::PopID();
        // A scheme outside 0..2 selects no segment.
        const bool selected = playMode == i;
        // The selected segment gets a white fill inset 2 units from its edges, and its name turns
        // black to stay readable.
        if (selected)
            draw->AddRectFilled(canvas.at(s.x + 2, s.y + 2), canvas.at(s.right() - 2, s.bottom() - 2),
                                colour(pc::white), canvas.units(7));
        const char* name = colorModeNames[static_cast<std::size_t>(i)];
        const ImVec2 size = panelTextSize(canvas, canvas.text, M::subheadline, name);
        panelText(canvas, canvas.text, M::subheadline, s.centerX() - size.x / 2, s.centerY() - size.y / 2,
                  selected ? pc::black : pc::white, name);
    }
}

void ControlsView::drawSwitch(int which, const char* label, const PanelRect& row, const PanelCanvas& canvas) {
    // Auto play, inverse, HDR trails.
    const std::array<bool*, 3> states{&isAutoPlayEnabled, &isInverseEnabled, &isHdrEnabled};
    const std::array<void (ControlsView::*)(bool), 3> setters{
        &ControlsView::setAutoPlayEnabled, &ControlsView::setInverseEnabled, &ControlsView::setHdrEnabled};
    const auto index = static_cast<std::size_t>(which);
    // The offset of 100 keeps switch ids apart from the picker's segment ids 0..2.
    ImGui::PushID(100 + which);
    // A click passes the negated flag to the setter, which also fires the callback.
    if (hit("##switch", row, canvas)) (this->*setters[index])(!*states[index]);
    ImGui::PopID();
    // The flag is read after the click, so the knob shows the new state in the same frame.
    const bool now = *states[index];

    const ImVec2 size = panelTextSize(canvas, canvas.text, M::subheadline, label);
    panelText(canvas, canvas.text, M::subheadline, row.x, row.centerY() - size.y / 2, pc::white, label);
    // The switch is right-aligned in its row and centred vertically on the label.
    const PanelRect knobTrack{row.right() - M::switchWidth, row.centerY() - M::switchHeight / 2,
                              M::switchWidth, M::switchHeight};
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(canvas.at(knobTrack.x, knobTrack.y), canvas.at(knobTrack.right(), knobTrack.bottom()),
                        colour(now ? pc::tint : pc::track), canvas.units(M::switchHeight / 2));
    const float radius = M::switchHeight / 2 - 2;
    // The knob leaves a 2-unit margin inside the track. It sits at the right end when on and at
    // the left end when off.
    const float kx = now ? knobTrack.right() - 2 - radius : knobTrack.x + 2 + radius;
    draw->AddCircleFilled(canvas.at(kx, knobTrack.centerY()), canvas.units(radius), colour(pc::white), 32);
}

void ControlsView::drawMusic(const PanelGeometry& g, const PanelCanvas& canvas) {
    const TitleText title = musicTitle(musicTrack, g.tracksInTitle);
    const ImVec2 size = panelTextSize(canvas, canvas.text, M::subheadline, title.data());
    panelText(canvas, canvas.text, M::subheadline, g.musicTitle.centerX() - size.x / 2,
              g.musicTitle.centerY() - size.y / 2, pc::white, title.data());

    const std::array<const char*, 3> ids{"##previous", "##playpause", "##next"};
    for (std::size_t i = 0; i < 3; ++i) {
        const PanelRect& b = g.musicButtons[i];
        // Buttons are tested before their icons are drawn, so a play/pause click shows its new
        // icon in the same frame.
        if (hit(ids[i], b, canvas)) {
            if (i == 0)
                previousPressed();
            else if (i == 1)
                playPausePressed();
            else
                nextPressed();
        }
        // The middle button shows pause while playing and play otherwise.
        Icon icon = i == 0 ? Icon::backward : i == 2 ? Icon::forward : isPlaying ? Icon::pause : Icon::play;
        drawIcon(icon, b.centerX(), b.centerY(), i == 1 ? g.playIconSize : g.prevNextIconSize, canvas);
    }
}

// Returns -1 or +1 for a click on the left or right arrow and 0 when neither was clicked. Each
// arrow is a square r.h wide at its end of the row.
int ControlsView::drawStepper(const char* id, const PanelRect& r, const char* label,
                              const PanelCanvas& canvas) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(canvas.at(r.x, r.y), canvas.at(r.right(), r.bottom()), colour(pc::segmentBackground),
                        canvas.units(8));
    const PanelRect previous{r.x, r.y, r.h, r.h}, next{r.right() - r.h, r.y, r.h, r.h};
    ImGui::PushID(id);
    int step = 0;
    if (hit("##previous", previous, canvas)) step = -1;
    if (hit("##next", next, canvas)) step = 1;
    ImGui::PopID();
    drawIcon(Icon::left, previous.centerX(), previous.centerY(), M::subheadline, canvas);
    drawIcon(Icon::right, next.centerX(), next.centerY(), M::subheadline, canvas);

    // Long labels (a relax group names all its presets) shrink to fit between the arrows, down to a size
    // that stays readable; below it they keep their leading names and end in an ellipsis.
    constexpr float smallestPoints = 11;
    // The label gets the width between the two square arrows.
    const float room = r.w - 2 * r.h;
    float points = M::subheadline;
    // The lambda reads `points` by reference, so after any shrink it measures at the reduced size.
    const auto width = [&](std::string_view text) {
        return panelTextSize(canvas, canvas.text, points, text.data(), text.data() + text.size()).x;
    };
    const std::string_view whole(label);
    const float wholeWidth = width(whole);
    // The size scales by room over width, but not below 11 points. With a 200-unit room and a
    // 300-unit label, the size becomes two-thirds, if that is still 11 or more. The width check
    // guards against dividing by zero.
    if (wholeWidth > room && wholeWidth > 0) points = std::max(smallestPoints, points * room / wholeWidth);
    // fittedLabelLength is given the width function measured at the chosen size, so any cut is
    // computed for the text as it will be drawn.
    const std::string_view shown = whole.substr(0, fittedLabelLength(whole, room, width));
    const bool cut = shown.size() < whole.size();
    const float shownWidth = width(shown);
    // When the label is cut, the ellipsis counts toward the width used for centring.
    const float textWidth = shownWidth + (cut ? width(labelEllipsis) : 0);
    const float textHeight = panelTextSize(canvas, canvas.text, points, label).y;
    const float x = r.centerX() - textWidth / 2, y = r.centerY() - textHeight / 2;
    // Clipping to the space between the arrows keeps text from painting over them.
    ImGui::PushClipRect(canvas.at(previous.right(), r.y), canvas.at(next.x, r.bottom()), true);
    panelText(canvas, canvas.text, points, x, y, pc::white, shown.data(), shown.data() + shown.size());
    if (cut)
        panelText(canvas, canvas.text, points, x + shownWidth, y, pc::white, labelEllipsis.data(),
                  labelEllipsis.data() + labelEllipsis.size());
    ImGui::PopClipRect();
    return step;
}

void ControlsView::drawModes(const PanelGeometry& g, const PanelCanvas& canvas) {
    // With no entries the whole mode section, title included, is skipped.
    if (modes.entries.empty()) return;
    panelText(canvas, canvas.text, M::subheadline, g.modeTitle.x, g.modeTitle.y + 2, pc::white, "Mode");
    const int current = modeIndex(modes.entries, modes.chosen);
    // A chosen mode that is not listed shows an empty label, but its arrows still step.
    const char* name = current >= 0 ? modes.entries[static_cast<std::size_t>(current)].label.c_str() : "";
    if (const int step = drawStepper("mode", g.modeStepper, name, canvas)) stepMode(step);

    const std::span<const std::string> details = detailLabels();
    if (details.empty()) return;
    // The index comes from whichever list detailLabels returned. An index outside that list shows
    // an empty name.
    const int detail = chosenDetail() == ModeDetail::breathProgram ? modes.breathProgram : modes.drawingStyle;
    const bool known = detail >= 0 && detail < static_cast<int>(details.size());
    const char* detailName = known ? details[static_cast<std::size_t>(detail)].c_str() : "";
    if (const int step = drawStepper("detail", g.modeDetail, detailName, canvas)) stepDetail(step);
}
