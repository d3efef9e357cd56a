// What the settings panel's "Mode" section offers and reports: the chosen mode (a play mode, a relax group or
// the breathing exercise), the entries in picker order with their labels, and the detail choice some modes
// carry (the drawing style of the drawing mode, the programme of the breathing exercise). Plain values: the
// view controller fills them from the particle field, the panel only shows them and reports choices.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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

// The detail choice a mode carries, stepped by the Mode section's second stepper.
enum class ModeDetail : std::uint8_t { none, drawingStyle, breathProgram };

struct ModeEntry {
    ModeChoice choice;
    std::string label;
    ModeDetail detail = ModeDetail::none;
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

// Separator of the preset names in a relax group's label, and what follows a label cut short.
inline constexpr std::string_view labelSeparator = " · ";
inline constexpr std::string_view labelEllipsis = " ..."; // ASCII: every face the panel uses has it

// How much of `label` a stepper shows in `room`: all of it when it fits; otherwise its leading names, cut
// before a separator, as many as fit with the ellipsis after them; all of it again when not even the first
// name fits that way (the stepper then clips it). `width(text)` measures a text at the size in use.
template <typename Width>
std::size_t fittedLabelLength(std::string_view label, float room, const Width& width) {
    if (width(label) <= room) return label.size();
    const float ellipsis = width(labelEllipsis);
    std::size_t kept = label.size();
    for (std::size_t cut = label.find(labelSeparator); cut != std::string_view::npos;
         cut = label.find(labelSeparator, cut + 1)) {
        if (width(label.substr(0, cut)) + ellipsis > room) break;
        kept = cut;
    }
    return kept;
}

// Position of `choice` among `entries`, or -1.
int modeIndex(std::span<const ModeEntry> entries, const ModeChoice& choice);

// The entry `delta` steps from `current` with wrap-around; from -1 (a mode the picker does not list) the
// first step forward lands on entry 0 and the first step back on the last entry. -1 for an empty list.
int steppedIndex(int count, int current, int delta);
