// What the settings panel's "Mode" section offers and reports: the chosen mode (a play mode, a relax group or
// the breathing exercise), the entries in picker order with their labels, and the detail choice some modes
// carry (the drawing style of the drawing mode, the programme of the breathing exercise). Plain values: the
// view controller fills them from the particle field, the panel only shows them and reports choices.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

enum class ModeKind : std::uint8_t {
    play,   // a play mode by its number
    relax,  // a relax group: its presets follow each other
    breath, // the breathing exercise
};

struct ModeChoice {
    ModeKind kind = ModeKind::play;
    int code = 11; // play mode number or relax group; unused for the breathing exercise

    friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

struct ModeEntry {
    ModeChoice choice;
    std::string label;
};

// The Mode section's content for one panel, built when the panel is built (never per frame).
struct ModeOptions {
    std::vector<ModeEntry> entries;          // in picker order
    std::vector<std::string> drawingStyles;  // labels by style number
    std::vector<std::string> breathPrograms; // labels by programme number
    ModeChoice chosen;
    int drawingStyle = 0;
    int breathProgram = 0;
};

struct ModeCallbacks {
    std::function<void(ModeChoice)> onChooseMode;
    std::function<void(int)> onChooseDrawingStyle;
    std::function<void(int)> onChooseBreathProgram;
};

// The play mode that carries drawing styles.
inline constexpr int drawingPlayMode = 7;

// Position of `choice` among `entries`, or -1.
int modeIndex(std::span<const ModeEntry> entries, const ModeChoice& choice);

// The entry `delta` steps from `current` with wrap-around; from -1 (a mode the picker does not list) the
// first step forward lands on entry 0 and the first step back on the last entry. -1 for an empty list.
int steppedIndex(int count, int current, int delta);
