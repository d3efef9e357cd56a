// What the panel draws with, handed in by the view controller each frame: where the container is in ImGui's
// coordinates, how many ImGui units make a point, the fonts and the close image. The panel itself loads
// nothing.
#pragma once

#include <imgui.h>

struct PanelCanvas {
    ImVec2 origin{0, 0};              // the container's top-left corner in ImGui coordinates
    float unitsPerPoint = 1;          // ImGui units per point
    ImFont* text = nullptr;           // regular face for titles and labels; ImGui's current font when none
    ImFont* bold = nullptr;           // bold face for the close button's "X"; the text face when none
    ImTextureID closeImage = nullptr; // none: the bold "X" stands in
    ImVec2 closeImageSize{0, 0};      // the image's own size in points

    ImVec2 at(float x, float y) const {
        return ImVec2(origin.x + x * unitsPerPoint, origin.y + y * unitsPerPoint);
    }
    float units(float points) const { return points * unitsPerPoint; }
};
