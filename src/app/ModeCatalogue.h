// The modes the window offers, in the picker's order (one line of `pickerOrder` per mode), their labels from
// the particle field's name tables, and the one routine that puts the field into a chosen mode. The window's
// picker, its keys and its command-line options all go through applyModeChoice.
#pragma once

#include "ModePicker.h"
#include "Preferences.h"

#include <array>
#include <string>
#include <vector>

class StarVertex;

// Only modes that move the particles (or, for the drawing styles, draw the finger's stroke) are listed: a
// mode is added here with one line once its rule exists. The order: Nebulo3D (11), NebuloHD (6), Wave (0),
// Particle (1), Gravity (2), Electric (3), Linear (4), Fluid (5), Neon drawing (7), relax groups 0 .. 4,
// Breathe.
inline constexpr std::array pickerOrder{
    ModeChoice{ModeKind::play, 11}, // Nebulo3D
    ModeChoice{ModeKind::play, 6},  // NebuloHD
    ModeChoice{ModeKind::play, 0},  // Wave
    ModeChoice{ModeKind::play, 1},  // Particle
    ModeChoice{ModeKind::play, 2},  // Gravity
    ModeChoice{ModeKind::play, 3},  // Electric
    ModeChoice{ModeKind::play, 4},  // Linear
    ModeChoice{ModeKind::play, 5},  // Fluid
    ModeChoice{ModeKind::play, 7},  // Neon (drawing, with its style)
    ModeChoice{ModeKind::relax, 0}, // Boom · TripleA · Sorcerer · Atom
    ModeChoice{ModeKind::relax, 1}, // Flow · Schooling · R · Chakra
    ModeChoice{ModeKind::relax, 2}, // Fluid · Hooke's Law · Oily · Wavy
    ModeChoice{ModeKind::relax, 3}, // Neon · Crayon · Paint · R.T.C
    ModeChoice{ModeKind::relax, 4}, // NebuloHD · Nebulo3D · Wave · Particle · Gravity · Electric · Linear
    ModeChoice{ModeKind::breath, 0}, // Breathe
};

// The entries of pickerOrder with their display names: a play mode by its name in the field's mode table, a
// relax group by the names of its presets, the breathing exercise as "Breathe".
std::vector<ModeEntry> modeEntries(const StarVertex& field);
// The drawing styles by the names of the drawing presets ("Neon", "Crayon", ...).
std::vector<std::string> drawingStyleLabels(const StarVertex& field);

// The breathing programmes by their length, by programme number.
std::vector<std::string> breathProgramLabels(const StarVertex& field);
// A breathing programme by its length: "12 breaths" for a single cycle, "3 cycles · 14 min" otherwise.
std::string breathProgramLabel(int breaths, int cycles, double seconds);

// The name of `choice` as the picker shows it (the drawing mode by its style).
std::string choiceName(const StarVertex& field, const ModeChoice& choice, int drawingStyle);

// Puts the field into `choice`: a play mode leaves any relax sequence and selects the mode (the drawing mode
// with `drawingStyle`), a relax group steps to its next preset, the breathing exercise starts
// `breathProgram`. Returns the name to show: the mode's, the preset's, or "Breathe".
std::string applyModeChoice(StarVertex& field, const ModeChoice& choice, int drawingStyle, int breathProgram);

// The choice stored in the preferences, and back.
ModeChoice choiceOf(const StoredMode& stored);
StoredMode storedWith(StoredMode stored, const ModeChoice& choice);
