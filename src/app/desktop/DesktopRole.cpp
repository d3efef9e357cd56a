// See DesktopRole.h.
#include "DesktopRole.h"

#include <charconv>
#include <cstdint>

RoleTraits traitsOf(DesktopRole role) {
    if (role == DesktopRole::window) return {};
    // A saver or a wallpaper is looked at, not used: nothing to press, nothing heard, nothing stored, and the
    // field moves by itself at a rate that leaves the machine to its user.
    RoleTraits t;
    t.interface = false;
    t.music = false;
    t.preferences = false;
    t.openingText = false;
    t.autoPlay = true;
    t.commandKeys = false;
    t.defaultMaxFps = 30;
    return t;
}

double frameCap(DesktopRole role, std::optional<double> userMaxFps) {
    if (userMaxFps && *userMaxFps > 0) return *userMaxFps;
    return traitsOf(role).defaultMaxFps;
}

std::optional<unsigned long> parseWindowId(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc{} || ptr != end || value == 0) return std::nullopt;
    return value;
}
