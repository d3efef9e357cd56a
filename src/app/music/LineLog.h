// One-line log sink shared by the music player and the settings panel. By default a line goes to the
// program's log on standard error (the application's system log); tests swap in a sink that records the
// lines.
#pragma once

#include <functional>
#include <string>

using LogSink = std::function<void(const std::string&)>;

// The default sinks: an ordinary line of the system log (shown with --verbose), and a warning (always shown).
void logToStderr(const std::string& line);
void warnToStderr(const std::string& line);

// printf-style formatting into a string (lines longer than 1 KiB are cut).
std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
