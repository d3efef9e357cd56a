// Geometry of the settings panel's card, as pure functions of the container size in points: which of the two
// arrangements (tall or wide) applies, the card and content sizes, and where every control of ControlsView
// sits. No drawing and no ImGui here, so the sizes can be checked on their own.
#pragma once

#include <array>
#include <cstdint>

struct PanelRect {
    float x = 0, y = 0, w = 0, h = 0; // points, origin at the container's top left, y down

    float right() const { return x + w; }
    float bottom() const { return y + h; }
    float centerX() const { return x + w / 2; }
    float centerY() const { return y + h / 2; }
};

// Fixed heights of the controls, in points (the platform text styles and control sizes the card is made of).
struct PanelMetrics {
    static constexpr float subheadline = 15; // text size of titles and labels
    static constexpr float title3 = 20;      // play/pause (and previous/next on the tall card) icon size
    static constexpr float headline = 17;    // previous/next icon size on the wide card
    static constexpr float textLine = 20;    // height of a line of subheadline text
    static constexpr float picker = 32;      // segmented picker
    static constexpr float sliderTrack = 28; // the slider under its title
    static constexpr float sliderGap = 4;    // between a slider's title and its track
    static constexpr float sliderRow = textLine + sliderGap + sliderTrack;
    static constexpr float sliderColumnSpacing = 8; // between the slider rows of the wide card
    static constexpr float switchHeight = 31;
    static constexpr float switchWidth = 51;
    static constexpr float cornerRadius = 20;
    static constexpr float closeXSize = 20; // the bold "X" that stands in for a missing close image
    static constexpr float stepper = 32;    // a mode stepper (arrow, label, arrow), at most
    static constexpr float stepperGap = 8;  // between the two steppers, and between them and the close button
    static float closeFrame(bool tablet) { return tablet ? 70.0f : 55.0f; }
};

struct PanelGeometry {
    bool wide = false;
    PanelRect container, background, content;
    PanelRect closeButton; // the square frame the close image is fitted into
    PanelRect colorTitle, picker;
    std::array<PanelRect, 3>
        sliders{}; // "Particle Number", "Particle Length", "Particle Size": title + track
    std::array<PanelRect, 2> switches{}; // auto play, inverse: label at the left, switch at the right
    // The Look section: the HDR trails switch (label left, switch right) and the render scale slider.
    PanelRect hdrSwitch, renderScale;
    PanelRect musicTitle; // the title is centred in this box
    // The Mode section shares the header row with the close button, left of it: its title, then the mode
    // stepper and the detail stepper (drawing style or breathing programme) side by side.
    PanelRect modeTitle, modeStepper, modeDetail;
    std::array<PanelRect, 3> musicButtons{}; // previous, play/pause, next: square frames
    PanelRect recording;                     // the recording format stepper, under the music buttons
    float prevNextIconSize = PanelMetrics::title3;
    float playIconSize = PanelMetrics::title3;
    const char* autoPlayLabel = "Auto Play";
    const char* inverseLabel = "Inverse Color";
    bool tracksInTitle = false; // " Tracks" in the music title
};

// The card for a container of w x h points: wide when w > h, else tall (a square gets the tall card).
// `tablet` picks the close button's frame (70 points on a tablet, 55 otherwise).
PanelGeometry arrangePanel(float w, float h, bool tablet);

// "Music (n/10 Tracks)" or "Music (n/10)" for the 0-based track index (a fixed buffer: drawn every frame).
using TitleText = std::array<char, 48>;
TitleText musicTitle(std::int64_t trackIndex, bool withTracks);

// The tablet idiom: the window's shorter side is at least 600 points.
inline bool isTabletSize(float w, float h) {
    return (w < h ? w : h) >= 600.0f;
}
