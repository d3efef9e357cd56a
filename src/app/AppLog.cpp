// See AppLog.h. The program's log formats each line into one buffer and writes it in one call, so lines from
// the screenshot thread and the main thread never interleave mid-line.
#include "AppLog.h"

#include "Log.h"

#include <cstdarg>

namespace {
void forward(logging::Level level, const char* format, va_list args) {
    logging::vwrite(level, logging::Stream::err, format, args);
}
} // namespace

void systemLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::debug, format, args);
    va_end(args);
}

void systemInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::info, format, args);
    va_end(args);
}

void systemWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::warn, format, args);
    va_end(args);
}

void systemError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::error, format, args);
    va_end(args);
}

void logStartup(const char* renderer, const char* surface, int width, int height) {
    systemInfo("starloom %s: OpenGL renderer %s, %s %dx%d", STARLOOM_VERSION, renderer, surface, width,
               height);
}
