// Log lines shared by the text pipeline's classes (see TextLog.h).
#include "TextLog.h"

#include "Log.h"

#include <cstdarg>

namespace textlog {

// Passes the printf-style arguments on to logging::vwrite at debug level on standard output;
// va_start and va_end bracket their single use.
void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logging::vwrite(logging::Level::debug, logging::Stream::out, format, args);
    va_end(args);
}

void warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logging::vwrite(logging::Level::warn, logging::Stream::out, format, args);
    va_end(args);
}

void error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logging::vwrite(logging::Level::error, logging::Stream::out, format, args);
    va_end(args);
}

// Picks one to four bytes by the code point's range and puts the value's bits under the UTF-8 lead
// and continuation marks; for example, U+00E9 is below 0x800, so it becomes 0xC0|0x03 = 0xC3 and
// then 0x80|0x29 = 0xA9.
std::string utf8(std::uint32_t c) {
    std::string out;
    // Invalid values (surrogates, beyond U+10FFFF) print as the replacement character.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        // c is at most 0x10FFFF here, so c >> 18 is at most 4 and the lead byte stays within 0xF0
        // to 0xF4.
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return out;
}

// Joins the per-code-point spellings, so each invalid value becomes its own replacement character;
// an empty view gives an empty string.
std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text)
        out += utf8(std::uint32_t(c));
    return out;
}

} // namespace textlog
