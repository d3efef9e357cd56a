// See LineLog.h.
#include "LineLog.h"

#include "Log.h"

#include <cstdarg>
#include <cstdio>

// Passes the line on at debug level to standard error; formatting and filtering are left to
// logging::writeText.
void logToStderr(const std::string& line) {
    logging::writeText(logging::Level::debug, logging::Stream::err, line);
}

void warnToStderr(const std::string& line) {
    logging::writeText(logging::Level::warn, logging::Stream::err, line);
}

std::string formatLine(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns a negative count on an encoding error, and the result is then an empty
    // line.
    if (n < 0) return {};
    // n is the length the full line would have had, so a cut line keeps the 1023 characters before
    // the terminator: n = 1500 gives 1023, n = 40 gives 40.
    return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                           : sizeof buffer - 1);
}
