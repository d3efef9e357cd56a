// See AppLog.h. The line is formatted into one buffer first so that lines from the screenshot thread and the
// main thread never interleave mid-line.
#include "AppLog.h"

#include <cstdarg>
#include <cstdio>

void systemLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t len = static_cast<std::size_t>(n) < sizeof line - 1 ? static_cast<std::size_t>(n) : sizeof line - 2;
    line[len] = '\n';
    std::fwrite(line, 1, len + 1, stderr);
    std::fflush(stderr);
}
