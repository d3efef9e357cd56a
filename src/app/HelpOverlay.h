// The controls of the window, as one table: shown by the help overlay (key H) and printed by --help.
#pragma once

#include <span>
#include <string>

struct ControlHelp {
    const char* input;
    const char* action;
};

std::span<const ControlHelp> windowControls();

// What Escape does: it closes what lies over the field, the help first (it is drawn on top of the panel),
// and quits only when nothing is open.
enum class EscapeAction { closeHelp, closePanel, quit };
constexpr EscapeAction escapeAction(bool helpOpen, bool panelOpen) {
    if (helpOpen) return EscapeAction::closeHelp;
    if (panelOpen) return EscapeAction::closePanel;
    return EscapeAction::quit;
}

// The table as plain text lines, for --help.
std::string controlsText();

// Draws the overlay in the middle of the window (inside the caller's ImGui frame). `open` is cleared when it
// is dismissed with its close button.
// Drawn in `font` (the settings panel's face; ImGui's own when null).
void drawHelpOverlay(bool& open, struct ImFont* font = nullptr);
