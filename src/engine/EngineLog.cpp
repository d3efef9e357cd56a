// Log lines and broken-invariant stops of the particle field (see EngineLog.h).
#include "EngineLog.h"

#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace engine_log {

namespace {
// All three levels go to standard output; each caller opens and closes its own va_list around this
// call, because vwrite consumes it.
void forward(logging::Level level, const char* format, va_list args) {
    logging::vwrite(level, logging::Stream::out, format, args);
}
} // namespace

void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::debug, format, args);
    va_end(args);
}

void warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::warn, format, args);
    va_end(args);
}

void error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    forward(logging::Level::error, format, args);
    va_end(args);
}

// Flushes standard output first so that buffered log lines come out before the message on standard
// error. abort() then ends the process without running destructors or exit handlers.
void fatal(const char* function, const char* module, const char* condition) {
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s.\n", condition, function, module);
    std::abort();
}

} // namespace engine_log
