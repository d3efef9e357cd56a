// Font files of the Debian packages the tests rely on (fonts-noto-cjk, fonts-dejavu-core; see scripts/setup).
// Text tests skip only when neither is installed: with a font present, a text program that fails is a fault.
#pragma once

#include <filesystem>

inline constexpr const char* kNotoCjkPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline bool anyTestFontInstalled() {
    std::error_code ec;
    return std::filesystem::is_regular_file(kNotoCjkPath, ec) ||
           std::filesystem::is_regular_file(kDejaVuPath, ec);
}
