// Log lines of the text pipeline, on standard output through the program's log (see Log.h): `line` for the
// pipeline's ordinary lines (shown with --verbose), `warn` and `error` for what a user should see. Plus the
// UTF-8 spelling of code points (the C library's %lc depends on the process locale, so characters are
// printed as UTF-8 strings instead).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textlog {

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string utf8(std::uint32_t codePoint);
std::string utf8(std::u32string_view text);

} // namespace textlog
