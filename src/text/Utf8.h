// The UTF-8 spelling of code points, for the text pipeline's log lines: the C library's %lc depends on the
// process locale, so characters are printed as UTF-8 strings instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace unicode {

// Invalid values (surrogates, beyond U+10FFFF) spell the replacement character.
inline std::string utf8(std::uint32_t c) {
    std::string out;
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
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return out;
}

inline std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text)
        out += utf8(std::uint32_t(c));
    return out;
}

} // namespace unicode
