// The live wallpaper on Wayland: the particle field on the compositor's background layer, behind every
// window, with no interface, music or opening text and auto play on. The pointer, where the compositor hands
// it to the wallpaper, pulls the particles as the mouse does in the window.
#pragma once

struct ApplicationOptions;

// Runs until the compositor closes the surface (0), SIGTERM or SIGINT (0), the frame count is reached (0), or
// the connection fails (1). A compositor without the layer shell is reported in one line with status 2.
int runWaylandWallpaper(const ApplicationOptions& options);
