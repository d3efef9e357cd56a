// One-line log sink shared by the music player and the settings panel. By default a line goes to standard
// error (the application's system log); tests swap in a sink that records the lines.
#pragma once

#include <functional>
#include <string>

using LogSink = std::function<void(const std::string&)>;

// Writes the line and a newline to standard error in one call, so lines never interleave mid-line.
void logToStderr(const std::string& line);

// printf-style formatting into a string (lines longer than 1 KiB are cut).
std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
