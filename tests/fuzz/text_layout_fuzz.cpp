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
    const int mode = in.range(1, 3); // the three line modes of the size search (mode 0 lays nothing out)
    // Up to 2048 px: the size search tries sizes up to the box's shorter side, and a glyph's bitmap grows
    // with the square of the size while the layout does the same work at any size.
    const float width = float(in.range(0, 2048));
    const float height = float(in.range(0, 2048));
    std::u16string units;
    while (!in.empty())
        units.push_back(char16_t(in.u16()));
    // The size search lays the text out and rasterises its glyphs at every size it tries; a short text
    // keeps each run fast, and lines and wrapping show up well before 32 characters.
    if (units.size() > 32) units.resize(32);
    const std::u32string text = TextParticleCoordinator::ToWideString(units);
    // Every setter lays the text out again, and each layout reloads the face at every size it tries: the
    // setters run in mode 0, which lays nothing out, and switching to the input's mode lays it out once.
    font.SetArrangeMode(0);
    font.SetTextBounds(width, height);
    font.SetTextPosition(width / 2, height / 2);
    font.SetText(text);
    font.SetArrangeMode(mode);
    return 0;
}
