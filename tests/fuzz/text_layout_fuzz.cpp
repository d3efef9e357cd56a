// The text layout on any bytes: the bytes as UTF-16 units through ToWideString, then the font layout of the
// opening text with its size search (every line mode) on a real font, in a box whose size also comes from
// the input.
#include "CpuFontRenderer.h"
#include "FuzzInput.h"
#include "TextParticleCoordinator.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CpuFontRenderer font; // layout only: glyph bitmaps stay in memory, nothing is drawn
    static const bool ready = font.Init(1280, 720) && font.LoadFont(STARLOOM_FUZZ_FONT, 64);
    if (!ready) std::abort();

    FuzzInput in({data, size});
    const int mode = in.range(0, 2);
    const float width = float(in.range(0, 3000));
    const float height = float(in.range(0, 3000));
    std::u16string units;
    while (!in.empty())
        units.push_back(char16_t(in.u16()));
    // The size search lays the text out and rasterises its glyphs at every size it tries; a short text
    // keeps each run fast, and lines and wrapping show up well before 64 characters.
    if (units.size() > 64) units.resize(64);
    const std::u32string text = TextParticleCoordinator::ToWideString(units);
    font.SetArrangeMode(mode);
    font.SetTextBounds(width, height);
    font.SetTextPosition(width / 2, height / 2);
    font.SetText(text);
    return 0;
}
