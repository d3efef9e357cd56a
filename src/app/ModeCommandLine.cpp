// See ModeCommandLine.h.
#include "ModeCommandLine.h"

#include "ModeTable.h"
#include "modes/BreathProgram.h"

#include <string>

namespace {

// Gives the inclusive range shown in help texts: a count of 4 gives "0..3".
std::string upTo(int count) {
    return "0.." + std::to_string(count - 1);
}

std::string drawingStyleHelp() {
    // Each style is listed as its number and word, separated by commas, after the colon.
    std::string help = "Drawing mode's brush (play mode " + std::to_string(code(PlayMode::drawing)) + "):";
    for (int style = 0; style < drawingStyleCount; ++style)
        help += (style > 0 ? ", " : " ") + std::to_string(style) + " " +
                std::string(drawingStyleWords[std::size_t(style)]);
    return help + "; alone it starts the drawing mode";
}

} // namespace

// CLI11 range-checks each option before it reaches args. Play, relax and breath exclude each other
// pairwise, while --drawing-style may join any of them.
void addModeOptions(CLI::App& app, ModeArgs& args) {
    CLI::Option* play = app.add_option("--play-mode", args.playMode,
                                       "Play mode " + upTo(playModeCount) + " (" +
                                           std::to_string(code(PlayMode::nebulo3D)) + ": the 3D field)")
                            ->check(CLI::Range(0, playModeCount - 1));
    CLI::Option* relax =
        app.add_option("--relax", args.relaxGroup,
                       "Relax mode: step through the presets of group G (" + upTo(relaxGroupCount) + ")")
            ->check(CLI::Range(0, relaxGroupCount - 1));
    CLI::Option* breath = app.add_option("--breath", args.breathProgram,
                                         "Relax mode with the breathing exercise, programme K (" +
                                             upTo(breathProgramCount) + ")")
                              ->check(CLI::Range(0, breathProgramCount - 1));
    app.add_option("--drawing-style", args.drawingStyle, drawingStyleHelp())
        ->check(CLI::Range(0, drawingStyleCount - 1));
    play->excludes(relax)->excludes(breath);
    relax->excludes(breath);
}

// Later assignments win. The style picks the drawing mode, an explicit --play-mode replaces it,
// and a relax group or breathing programme replaces that. The style itself is kept every time.
// With --drawing-style 2 --play-mode 0 the result is play mode 0 with drawing style 2 stored.
// Fields no option sets keep StoredMode's defaults.
std::optional<StoredMode> startModeOf(const ModeArgs& a) {
    if (!a.playMode && !a.relaxGroup && !a.breathProgram && !a.drawingStyle) return std::nullopt;
    StoredMode m;
    if (a.drawingStyle) {
        m.drawingStyle = *a.drawingStyle;
        m.playMode = code(PlayMode::drawing);
    }
    if (a.playMode) m.playMode = *a.playMode;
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

void addLookOptions(CLI::App& app, LookArgs& args) {
    // Both --hdr and --no-hdr write the same optional, true or false; with neither given it stays
    // empty.
    app.add_flag(
        "--hdr,!--no-hdr", args.hdr,
        "HDR trails: lines add up without clipping and the picture is tone-mapped to its brightness");
    app.add_option(
           "--render-scale", args.renderScale,
           "Draw the trails at F times the screen's pixel size (0.25..2; 2 supersamples) and scale them "
           "to it")
        ->check(CLI::Range(0.25f, 2.0f));
}
