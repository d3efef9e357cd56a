// The application shell's system log: one formatted line per call on standard error through the program's
// log (see Log.h). `systemLog` for the shell's ordinary lines (shown with --verbose), `systemWarning` and
// `systemError` for what a user should see, `systemInfo` for the few lines a user sees by default.
#pragma once

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void systemInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void systemWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void systemError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one line a user sees at start-up by default: the version, the GL renderer, and the size of the window
// ("window") or of the headless image ("headless"), in pixels.
void logStartup(const char* renderer, const char* surface, int width, int height);
