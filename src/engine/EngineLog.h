// Log lines and broken-invariant stops of the particle field. Lines go to the program's log on standard
// output (see Log.h) with one newline added after each formatted line: `line` for the field's ordinary lines
// (shown with --verbose), `warn` and `error` for what a user should see. A broken invariant prints the
// function, the source module and the condition to standard error and aborts.
#pragma once

namespace engine_log {

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void fatal(const char* function, const char* module, const char* condition);

} // namespace engine_log
