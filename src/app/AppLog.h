// The application shell's log: one formatted line per call on standard error (the shell, the settings panel
// and the music player log here; the engine and renderer write to standard output themselves).
#pragma once

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
