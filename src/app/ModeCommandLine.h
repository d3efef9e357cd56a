// The mode options of the command line (--play-mode, --relax, --breath, --drawing-style), declared once for
// the window and for `starloom render`: the mode a run starts in instead of the stored one (the window) or
// the default 3D field (render).
#pragma once

#include "Preferences.h"

#include <CLI/CLI.hpp>

#include <optional>

struct ModeArgs {
    std::optional<int> playMode, relaxGroup, breathProgram, drawingStyle;
};

// Adds the four options to `app` (the window's own options, or a subcommand's).
void addModeOptions(CLI::App& app, ModeArgs& args);

// The mode to start in, or none when no option was given. A drawing style alone selects the drawing mode; a
// relax group or a breathing programme outranks it, and the style is kept for a later drawing mode.
std::optional<StoredMode> startModeOf(const ModeArgs& args);

// The look options (--hdr / --no-hdr, --render-scale), declared once for the window and for `starloom
// render`: unset, the window keeps its stored look and `render` the classic one at scale 1.
struct LookArgs {
    std::optional<bool> hdr;
    std::optional<float> renderScale;
};

void addLookOptions(CLI::App& app, LookArgs& args);
