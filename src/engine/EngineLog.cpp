// Logging and broken-invariant stops of the particle field (see EngineLog.h).
#include "EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace engine_log {

void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

void fatal(const char* function, const char* module, const char* condition) {
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s.\n", condition, function, module);
    std::abort();
}

} // namespace engine_log
