// See HelpOverlay.h.
#include "HelpOverlay.h"

#include <array>

#include <imgui.h>

namespace {
// The size must equal the number of entries, since both the overlay and the --help text walk the
// whole array; an extra entry fails to compile.
constexpr std::array<ControlHelp, 21> controls{{
    {"Touch screen", "fingers pull the particles; two fingers turn and pinch-zoom the field"},
    {"Left drag", "one finger"},
    {"Right drag", "two fingers around the cursor: turns the field"},
    {"Mouse wheel", "pinch: zooms the field (while dragging with a digit held: widens or narrows the ring)"},
    {"Hold 3-9 or 0 + left drag", "that many fingers (0 = ten) on a ring around the cursor"},
    {"First touch or click", "releases the particles from the opening text"},
    {"Settings button (lower right)", "opens and closes the settings panel"},
    {"M / Shift+M", "next / previous mode (as in the panel's Mode section)"},
    {"P", "next preset of the chosen relax group"},
    {"B", "starts the breathing exercise with the chosen programme"},
    {"R", "lays the particles of the current mode out afresh"},
    {"Space", "pauses or resumes the music"},
    {"N", "skips to the next music track"},
    {"U", "hides the settings button, panel and guide, or shows them again"},
    {"F12 or Ctrl+S", "saves a screenshot to Pictures/Starloom"},
    {"F9", "starts or stops a video recording (saved to Videos/Starloom)"},
    {"F11", "toggles fullscreen"},
    {"H", "shows or hides this help"},
    {"Escape", "closes the help or the settings panel; quits when neither is open"},
    {"Ctrl+Q", "quits"},
    {"Window close button", "quits"},
}};
} // namespace

// The span views the namespace-scope array, so it stays valid for the whole run.
std::span<const ControlHelp> windowControls() {
    return controls;
}

std::string controlsText() {
    std::string out = "Controls in the window:\n";
    for (const ControlHelp& c : controls) {
        std::string input = c.input;
        // Pads the input column to 32 characters so the actions line up, or two spaces past an
        // input longer than 30: "H" becomes 32 wide, and a 31-character input becomes 33.
        input.resize(std::max<std::size_t>(input.size() + 2, 32), ' ');
        out += "  " + input + c.action + "\n";
    }
    return out;
}

void drawHelpOverlay(bool& open, ImFont* font) {
    // Returning before the font push keeps PushFont and PopFont paired.
    if (!open) return;
    if (font) ImGui::PushFont(font);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // ImGuiCond_Always with pivot (0.5, 0.5) recentres the window on the work area every frame, so
    // it follows resizes; NoMove stops the user dragging it away.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove;
    // ImGui needs End after every Begin, even when Begin returns false, which is why End sits
    // outside this block; the close button clears `open` through the pointer.
    if (ImGui::Begin("Controls (H to close)", &open, flags)) {
        if (ImGui::BeginTable("controls", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
            for (const ControlHelp& c : controls) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted(c.input);
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(c.action);
            }
            ImGui::EndTable();
        }
    }
    ImGui::End();
    // Pops only under the same condition that pushed.
    if (font) ImGui::PopFont();
}
