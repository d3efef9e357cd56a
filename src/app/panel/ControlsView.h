// The settings panel's content: a translucent rounded card centred in the container, holding the close
// button, the colour-scheme picker, three slider rows, the auto-play and inverse switches and the music
// controls. It keeps its own editable copy of every setting and reports each user action through eleven
// callbacks, a Mode section that steps through the play modes, relax groups and the breathing exercise, and a
// Look section (the HDR trails switch and the render scale slider);
// the two arrangements (tall, wide) and every size come from PanelLayout.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ModePicker.h"
#include "PanelCanvas.h"
#include "PanelLayout.h"
#include "SliderView.h"

// The Look section's: HDR trails on or off, and the render scale (when a drag begins and ends).
struct LookCallbacks {
    std::function<void(bool)> onToggleHdr;
    std::function<void(float)> onRenderScale;
};

// The eleven callbacks, in the order a panel is always given them, the Mode section's and the Look section's.
struct ControlsCallbacks {
    std::function<void(float)> onUpdateParticleTail;
    std::function<void(std::int64_t)> onUpdateParticleNum;
    std::function<void(float)> onUpdateParticleThickness;
    std::function<void(bool)> onToggleAutoPlay;
    std::function<void(bool)> onToggleInverse;
    std::function<void(std::int64_t)> onUpdateColorMode;
    std::function<void()> onPlayMusic;
    std::function<void()> onStopMusic;
    std::function<void()> onPreviousTrack;
    std::function<void()> onNextTrack;
    std::function<void()> onClose;
    ModeCallbacks mode{};                                  // the Mode section's choices
    std::function<void(std::int64_t)> onRecordingFormat{}; // the index of the format F9 records in
    LookCallbacks look{};                                  // the Look section's
};

// The values a new panel starts from.
struct ControlsValues {
    std::int64_t playMode = 0;
    float particleLength = 0.93f;
    std::int64_t particleNumber = 40000;
    std::int64_t maxParticleNumber = 40000;
    float particleWidth = 3.0f;
    std::int64_t musicTrack = 0;
    bool isPlaying = false;
    bool isAutoPlayEnabled = false;
    bool isInverseEnabled = false;
    ModeOptions modes;
    std::int64_t recordingFormat = 0; // an index into ControlsView::recordingFormatNames
    bool isHdrEnabled = false;
    float renderScale = 1.0f;
};

class ControlsView {
  public:
    static constexpr std::array<const char*, 3> colorModeNames{"Neon", "Crystal", "Nature"};
    // The recording formats in the order the preferences store them (recordingFormats).
    static constexpr std::array<const char*, 5> recordingFormatNames{
        "Recording: MP4", "Recording: MOV (ProRes)", "Recording: WebM", "Recording: MKV", "Recording: GIF"};

    ControlsView(const ControlsValues& values, ControlsCallbacks callbacks);
    // The sliders call back into this object: it stays where it was made.
    ControlsView(const ControlsView&) = delete;
    ControlsView& operator=(const ControlsView&) = delete;

    // Draws the card for a container of `size` points (call inside an ImGui window covering the container).
    void draw(ImVec2 size, bool tablet, const PanelCanvas& canvas);

    // The view's state; changes to the three observed values go through the setters below.
    std::int64_t playMode;
    float particleLength;
    std::int64_t particleNumber;
    const std::int64_t maxParticleNumber;
    float particleWidth;
    std::int64_t musicTrack;
    bool isPlaying;
    bool isAutoPlayEnabled;
    bool isInverseEnabled;
    ModeOptions modes;
    std::int64_t recordingFormat;
    bool isHdrEnabled;
    float renderScale;
    ControlsCallbacks callbacks;

    // Each reports a change of its value through its callback, whether the user or a push changed it.
    void setPlayMode(std::int64_t mode);
    void setAutoPlayEnabled(bool on);
    void setInverseEnabled(bool on);
    void setHdrEnabled(bool on);

    // The music buttons and the close button.
    void previousPressed();
    void playPausePressed();
    void nextPressed();
    void closePressed();

    // The Mode section: step the mode or its detail (drawing style, breathing programme) by `delta` entries.
    // Each step reports the new choice.
    void stepMode(int delta);
    void stepDetail(int delta);
    // The recording format stepper: the next or previous format, reported through onRecordingFormat.
    void stepRecordingFormat(int delta);
    // The labels the detail stepper steps through for the chosen mode (empty: the mode has no detail).
    std::span<const std::string> detailLabels() const;
    // The detail the chosen mode's entry carries (none for a mode the entries do not list).
    ModeDetail chosenDetail() const;

    const SliderView& slider(int i) const { return sliders[static_cast<std::size_t>(i)]; }
    const SliderView& renderScaleSlider() const { return scaleSlider; }

  private:
    void drawCloseButton(const PanelRect& frame, const PanelCanvas& canvas);
    void drawPicker(const PanelGeometry& g, const PanelCanvas& canvas);
    void drawSwitch(int which, const char* label, const PanelRect& row, const PanelCanvas& canvas);
    void drawMusic(const PanelGeometry& g, const PanelCanvas& canvas);
    void drawModes(const PanelGeometry& g, const PanelCanvas& canvas);
    // An arrow, label, arrow row; returns -1 or +1 when an arrow was pressed, else 0.
    int drawStepper(const char* id, const PanelRect& r, const char* label, const PanelCanvas& canvas);

    std::array<SliderView, 3> sliders;
    SliderView scaleSlider; // the Look section's
};
