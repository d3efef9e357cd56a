// The modes the window offers, in the picker's order (one line of `pickerOrder` per mode), their labels from
// the mode table and the field's preset names, and the one routine that puts the field into a chosen mode.
// The panel, the keys, the stored preference and both command lines (the window's and `render`'s) all go
// through applyModeChoice.
#pragma once

#include "ModePicker.h"
#include "ModeTable.h"
#include "Preferences.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class StarVertex;

constexpr ModeChoice playChoice(PlayMode mode) {
    return {ModeKind::play, code(mode)};
}
constexpr ModeChoice relaxChoice(int group) {
    return {ModeKind::relax, group};
}
inline constexpr ModeChoice breathChoice{ModeKind::breath, 0};
// The mode the field starts in, under the opening text.
inline constexpr ModeChoice startChoice = playChoice(PlayMode::nebulo3D);
// The mode that carries the drawing styles.
inline constexpr ModeChoice drawingChoice = playChoice(PlayMode::drawing);

// Only modes that move the particles (or, for the drawing styles, draw the finger's stroke) are listed: a
// mode is added here with one line once its rule exists. The order: the 3D field, the flat modes, the fluid,
// the drawing mode, the relax groups, the breathing exercise.
inline constexpr std::array pickerOrder{
    playChoice(PlayMode::nebulo3D),
    playChoice(PlayMode::nebuloHD),
    playChoice(PlayMode::wave),
    playChoice(PlayMode::particle),
    playChoice(PlayMode::gravity),
    playChoice(PlayMode::electric),
    playChoice(PlayMode::linear),
    playChoice(PlayMode::fluid),
    drawingChoice,  // Drawing (with its style)
    relaxChoice(0), // Boom · TripleA · Sorcerer · Atom
    relaxChoice(1), // Flow · Schooling · R · Chakra
    relaxChoice(2), // Fluid · Hooke's Law · Oily · Wavy
    relaxChoice(3), // Neon · Crayon · Paint · R.T.C
    relaxChoice(4), // NebuloHD · Nebulo3D · Wave · Particle · Gravity · Electric · Linear
    breathChoice,   // Breathe
};

// Every mode a user chooses directly is listed once, and every relax group.
static_assert([] {
    for (const ModeInfo& info : modeTable) {
        int listed = 0;
        for (const ModeChoice& c : pickerOrder)
            listed += c == playChoice(info.mode);
        if (listed != (info.reach == ModeReach::direct ? 1 : 0)) return false;
    }
    int groups = 0;
    for (const ModeChoice& c : pickerOrder)
        groups += c.kind == ModeKind::relax && c.code == groups;
    return groups == relaxGroupCount;
}());

// The drawing mode is named for what it does: its first style and a colour scheme share the name "Neon".
inline constexpr std::string_view drawingModeLabel = "Drawing";
inline constexpr std::string_view drawingStylePrefix = "Style: ";
inline constexpr std::string_view relaxPrefix = "Relax: ";

// The entries of pickerOrder with their display names: a play mode by its name in the field's mode table
// (the drawing mode as "Drawing"), a relax group as "Relax: " and the names of its presets, the breathing
// exercise as "Breathe".
std::vector<ModeEntry> modeEntries(const StarVertex& field);
// The drawing styles by the names of the drawing presets ("Style: Neon", "Style: Crayon", ...).
std::vector<std::string> drawingStyleLabels(const StarVertex& field);

// A relax group goes by the name of its first preset ("Flow" for Flow · Schooling · R · Chakra).
std::string relaxGroupName(const StarVertex& field, int group);
// What the toast says once `choice` is entered; `entered` is what applyModeChoice returned (empty when the
// entry waits for the opening text). A relax group by the group and the preset it stepped to ("Relax: Flow ·
// Schooling", the group alone on its own first preset or before one is known), so a relax preset never reads
// like the play mode of the same name; anything else by choiceName.
std::string enteredModeName(const StarVertex& field, const ModeChoice& choice, int drawingStyle,
                            const std::string& entered);

// The breathing programmes by their length, by programme number.
std::vector<std::string> breathProgramLabels(const StarVertex& field);
// A breathing programme by its length: "12 breaths" for a single cycle, "3 cycles · 14 min" otherwise.
std::string breathProgramLabel(int breaths, int cycles, double seconds);

// The name of `choice` as the picker shows it, the drawing mode with its style ("Drawing · Paint").
std::string choiceName(const StarVertex& field, const ModeChoice& choice, int drawingStyle);

// The one entry into a mode, whichever way it was chosen (the panel, the keys, the command line of the window
// or of `render`, the stored preference). Puts the field into `choice` through its setters: a play mode
// leaves any relax sequence and selects the mode (the drawing mode with `drawingStyle` and a cleared
// canvas), a relax group steps to its next preset (entering relax mode lays the particles out for it), the
// breathing exercise starts `breathProgram` at once. Returns the name to show: the mode's, the preset's, or
// "Breathe".
std::string applyModeChoice(StarVertex& field, const ModeChoice& choice, int drawingStyle, int breathProgram);

// applyModeChoice for the choice `mode` names, with its drawing style and breathing programme.
std::string enterStoredMode(StarVertex& field, const StoredMode& mode);

// The choice stored in the preferences, and back.
ModeChoice choiceOf(const StoredMode& stored);
StoredMode storedWith(StoredMode stored, const ModeChoice& choice);
