// Small text helpers for the EGL set-up code (the headless context, the Wayland wallpaper's context): whether
// an extension string names an extension, and an EGL error code as it appears in messages.
#pragma once

#include <cstdio>
#include <string>

namespace gpu {

// True when the space-separated `list` (null: none) holds `name` as a whole word.
inline bool hasEglExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::string all = std::string(" ") + list + " ";
    return all.find(std::string(" ") + name + " ") != std::string::npos;
}

// "0x3003" for EGL_BAD_ALLOC.
inline std::string eglCodeText(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(code));
    return text;
}

} // namespace gpu
