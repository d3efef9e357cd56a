// The demo clip `starloom` renders when it cannot open a window: ten seconds of the opening text, a tap that
// releases it, and auto play, as the video ./starloom-demo.mp4.
#pragma once

#include <filesystem>

inline constexpr int demoSeconds = 10;
inline constexpr const char* demoFile = "starloom-demo.mp4";

// Returns the process exit status of the headless render.
int renderDemoClip(const std::filesystem::path& assets);
