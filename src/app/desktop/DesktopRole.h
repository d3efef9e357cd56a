// The roles the application plays on a desktop: its own window, a screensaver that draws into a window
// another program made (or on the root window), and the live wallpaper behind every other window. Owns what
// each role turns on and off and the reading of a saver's window id; the platform files next to this one
// make the windows.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

enum class DesktopRole { window, screensaver, wallpaper };

struct RoleTraits {
    bool interface = true;    // settings button, panel, help, toast, breathing guide
    bool music = true;        // the soundtrack
    bool preferences = true;  // stored settings read at the start and written on change
    bool openingText = true;  // the name written in particles before the first touch (--text always shows)
    bool autoPlay = false;    // virtual fingers from the start
    bool commandKeys = true;  // Escape, F9, F12, M and the other keys of the help
    double defaultMaxFps = 0; // the role's own frame cap; 0: the display's rate
};

RoleTraits traitsOf(DesktopRole role);

// The cap that holds: the user's when given and positive, else the role's default (0: none).
double frameCap(DesktopRole role, std::optional<double> userMaxFps);

// An X window id as savers pass it (--window-id, $XSCREENSAVER_WINDOW): decimal or 0x hex, surrounding
// spaces allowed, nothing else; none for 0, other text, or a value that does not fit in 32 bits (X ids are
// 29-bit).
std::optional<unsigned long> parseWindowId(std::string_view text);

// A desktop role that cannot start for a reason the user can mend (no such window, no such monitor, not an
// X11 session): one line, exit status 2, no fallback to the demo clip.
struct DesktopRoleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
