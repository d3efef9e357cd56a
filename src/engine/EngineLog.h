// Logging and broken-invariant stops of the particle field. Log lines go to standard output with one
// newline added after each formatted line; a broken invariant prints the function, the source module and
// the condition to standard error and aborts.
#pragma once

namespace engine_log {

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void fatal(const char* function, const char* module, const char* condition);

} // namespace engine_log
