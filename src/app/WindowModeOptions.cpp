// See WindowModeOptions.h.
#include "WindowModeOptions.h"

void addWindowModeOptions(CLI::App& app, WindowModeArgs& args) {
    CLI::Option* play =
        app.add_option("--play-mode", args.playMode, "Start in play mode 0..11 (11: the 3D field)")
            ->check(CLI::Range(0, 11));
    CLI::Option* relax =
        app.add_option("--relax", args.relaxGroup, "Start in relax group 0..4")->check(CLI::Range(0, 4));
    CLI::Option* breath =
        app.add_option("--breath", args.breathProgram, "Start the breathing exercise, programme 0..7")
            ->check(CLI::Range(0, 7));
    app.add_option("--drawing-style", args.drawingStyle,
                   "Drawing style 0..3 of the drawing mode (play mode 7)")
        ->check(CLI::Range(0, 3));
    // Play, relax and breath each pick a different mode, so CLI11 rejects any two of them given
    // together; --drawing-style excludes none of them and may join any.
    play->excludes(relax)->excludes(breath);
    relax->excludes(breath);
}

std::optional<StoredMode> startModeOf(const WindowModeArgs& a) {
    if (!a.playMode && !a.relaxGroup && !a.breathProgram && !a.drawingStyle) return std::nullopt;
    StoredMode m;
    // A style on its own implies the drawing mode 7. A --play-mode read next overrides that, so
    // --play-mode 3 --drawing-style 2 starts mode 3 with style 2 still stored.
    if (a.drawingStyle) {
        m.drawingStyle = *a.drawingStyle;
        m.playMode = 7;
    }
    if (a.playMode) m.playMode = *a.playMode;
    // Relax and breath come after the style and replace the 7 it set, though the style itself
    // stays in the stored mode.
    if (a.relaxGroup) {
        m.playMode = StoredMode::relaxPlayMode;
        m.relaxGroup = *a.relaxGroup;
    }
    if (a.breathProgram) {
        m.playMode = StoredMode::breathPlayMode;
        m.breathProgram = *a.breathProgram;
    }
    return m;
}
