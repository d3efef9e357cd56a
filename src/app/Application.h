// The windowed application: opens the window, runs the view controller once per display refresh, turns SDL
// events into lifecycle lines, touches, resizes and key commands, and closes down in order.
#pragma once

#include "Preferences.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

struct ApplicationOptions {
    bool fullscreen = false;
    bool record = false;                 // start recording with the first frame, as F9 would
    std::optional<long> frames;          // quit after this many presented frames
    std::optional<std::string> text;     // UTF-8 opening text instead of the localised application name
    std::optional<StoredMode> startMode; // the mode to start in instead of the stored one
    // Desktop roles. A screensaver draws into a window another program made (`hostWindow`: --window-id or
    // $XSCREENSAVER_WINDOW) or on the root window; a wallpaper sits behind every other window on `monitor`.
    std::optional<unsigned long> hostWindow;
    bool root = false;
    bool wallpaper = false;
    int monitor = 0;
    std::optional<double> maxFps;            // unset: 30 in the desktop roles, the display's rate otherwise
    std::optional<int> colorMode, particles; // over the stored settings, for this run
    std::optional<std::string> react;        // --react music|system|mic|off instead of the stored source
    bool noFlashLimit = false;
    std::optional<bool> hdr;          // HDR trails for this run instead of the stored choice
    std::optional<float> renderScale; // the render scale for this run instead of the stored one
    std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
};

// Thrown when no window can be opened (no display, no GL 4.3 core context for a window); the caller may fall
// back to rendering headlessly.
struct WindowUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs until the user quits or the frame count is reached; returns the process exit status.
int runApplication(const ApplicationOptions& options);
