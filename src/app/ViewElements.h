// The on-screen elements the view controller owns besides the particle field, as plain state that the
// interface pass draws with Dear ImGui each frame: a button with an image, a container for the settings
// panel, an activity spinner and a label. Positions are in points with the origin at the top left.
#pragma once

#include <memory>
#include <string>

namespace gpu {
class Texture;
}

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct ButtonElement {
    Rect frame;
    std::shared_ptr<gpu::Texture> image;
    bool inView = false; // added to the view
    bool hidden = false;
    float alpha = 1.0f;
    // Drop shadow under the image.
    float shadowOffsetY = 2.0f, shadowRadius = 5.0f, shadowOpacity = 0.8f;
};

struct ContainerElement {
    Rect frame;
    bool inView = false;
    bool hidden = true;
    float alpha = 0.0f;
};

struct ActivityIndicatorElement {
    bool inView = false;
    bool animating = false; // hidden when stopped
};

struct LabelElement {
    bool inView = false;
    std::string text;
};
