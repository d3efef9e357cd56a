// The panel's Sound section: which sound the field reacts to (off, our music, the desktop's sound, the
// microphone), how strongly, the flash limit's switch, and while a source is on a small level meter and the
// tempo. Drawn as a small window of its own beside the card while the panel is open; every change goes out
// through a callback, the view controller owns the values.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include <imgui.h>

struct SoundSectionValues {
    int source = 0; // index into SoundSection::sources
    float sensitivity = 1;
    bool flashLimit = true;
    bool listening = false; // a source is on and heard: the meter and the tempo show
    float level = 0;        // 0..1
    float tempo = 0;        // beats per minute, 0 while unknown
};

struct SoundSectionCallbacks {
    std::function<void(std::string_view)> onSource;
    std::function<void(float, bool done)> onSensitivity; // done: the drag ended (store it)
    std::function<void(bool)> onFlashLimit;
};

namespace SoundSection {
inline constexpr std::array<std::string_view, 4> sources{"off", "music", "system", "mic"};
inline constexpr std::array<const char*, 4> labels{"Off", "Our music", "Desktop sound", "Microphone"};

// Draws the section at `origin` (window points) with `alpha`; `enabled` false while the panel fades.
void draw(ImVec2 origin, float scale, float alpha, bool enabled, SoundSectionValues& values,
          const SoundSectionCallbacks& callbacks);
} // namespace SoundSection
