// Font files of the Debian packages the tests rely on (fonts-noto-cjk, fonts-dejavu-core; see scripts/setup).
#pragma once

inline constexpr const char* kNotoCjkPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
