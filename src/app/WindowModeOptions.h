// The window's mode options on the command line (--play-mode, --relax, --breath, --drawing-style): the mode
// the window starts in for this run, instead of the stored one.
#pragma once

#include "Preferences.h"

#include <CLI/CLI.hpp>

#include <optional>

struct WindowModeArgs {
    std::optional<int> playMode, relaxGroup, breathProgram, drawingStyle;
};

// Adds the four options to `app` (the window's own options, not those of a subcommand).
void addWindowModeOptions(CLI::App& app, WindowModeArgs& args);

// The mode to start in, or none when no option was given. A drawing style alone selects the drawing mode.
std::optional<StoredMode> startModeOf(const WindowModeArgs& args);
