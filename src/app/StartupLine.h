// The one line a user sees at start-up by default: the version, the GL renderer, and the size of the window
// ("window") or of the headless image ("headless"), in pixels, on the system log.
#pragma once

void logStartup(const char* renderer, const char* surface, int width, int height);
