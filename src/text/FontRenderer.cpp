// FreeType face handling, the glyph cache and the layout algorithms of FontRenderer.
#include "FontRenderer.h"

#include "Log.h"
#include "Utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

using unicode::utf8;

namespace {

// 0 is named LEFT_ALIGN, and every other value CENTER_ALIGN.
const char* modeName(std::int32_t mode) {
    return mode == 0 ? "LEFT_ALIGN" : "CENTER_ALIGN";
}

constexpr std::uint32_t kSpace = 32;
constexpr std::uint32_t kLineFeed = 10;

} // namespace

// The shared info is allocated at construction, so the setters can raise is_text_updated even
// before Init.
FontRenderer::FontRenderer() : rendered_text_info(std::make_shared<RenderedTextInfo>()) {
    logging::console.debug("FontRenderer constructor called");
}

FontRenderer::~FontRenderer() {
    logging::console.debug("FontRenderer destructor called");
    ReleaseFreeType();
}

// Steps run in this order, and each failure logs and returns false with the earlier steps left
// done. The text is assigned directly without a layout, so a later SetText(U"TEST") is ignored as
// unchanged.
bool FontRenderer::Init(std::uint32_t w, std::uint32_t h) {
    width = w;
    height = h;
    logging::console.debug("Initializing FontRenderer with size: %ux%u", w, h);
    if (!InitFreeType()) {
        logging::console.error("Failed to initialize FreeType");
        return false;
    }
    if (!CreateShaders()) {
        logging::console.error("Failed to create shader");
        return false;
    }
    if (!CreateGeometry()) {
        logging::console.error("Failed to create geometry");
        return false;
    }
    if (!CreateFullscreenQuad()) {
        logging::console.error("Failed to create fullscreen quad");
        return false;
    }
    if (!CreateOffscreenTarget(w, h)) {
        logging::console.error("Failed to create offscreen framebuffer");
        return false;
    }
    UpdateProjection();
    text = U"TEST";
    logging::console.debug("FontRenderer initialized successfully");
    return true;
}

bool FontRenderer::InitFreeType() {
    // Calling this again after success does nothing; the library stays owned by `library` through
    // LibraryRelease.
    if (library) return true;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        logging::console.error("Could not init FreeType Library");
        return false;
    }
    library.reset(lib);
    logging::console.debug("FreeType initialized successfully");
    return true;
}

void FontRenderer::LibraryRelease::operator()(FT_LibraryRec_* l) const {
    FT_Done_FreeType(l);
}

void FontRenderer::FaceRelease::operator()(FT_FaceRec_* f) const {
    FT_Done_Face(f);
}

bool FontRenderer::LoadFont(const std::string& path, std::int32_t size) {
    if (!library) {
        logging::console.error("FreeType not initialized");
        return false;
    }
    // The old face and every cached glyph go first, so a failed load leaves no face. font_size and
    // font_path change only on success.
    face.reset();
    glyphs.clear();
    FT_Face newFace = nullptr;
    if (FT_New_Face(library.get(), path.c_str(), 0, &newFace) != 0) {
        logging::console.debug("Failed to load font: %s", path.c_str());
        return false;
    }
    face.reset(newFace);
    bool charmapSet = false;
    // The first Unicode charmap that FreeType accepts wins; without one, the face keeps FreeType's
    // default charmap and a warning is logged.
    for (FT_Int i = 0; i < face->num_charmaps && !charmapSet; ++i) {
        if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE)
            charmapSet = FT_Set_Charmap(face.get(), face->charmaps[i]) == 0;
    }
    if (!charmapSet) logging::console.warn("Warning: Could not set Unicode character map");
    if (!ApplyPixelSize(size)) return false;
    font_size = size;
    font_path = path;
    return true;
}

bool FontRenderer::ApplyPixelSize(std::int32_t size) {
    // A negative size becomes 0. A width of 0 tells FreeType to use the height for both
    // dimensions.
    if (FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(std::max(size, 0))) != 0) {
        logging::console.debug("Failed to set font size: %d", size);
        return false;
    }
    return true;
}

// The open face is only rescaled: opening the file again (a CJK collection is tens of megabytes) for every
// size the layout's search tries would cost far more than the layout itself. The cached glyphs were
// rasterised at the old size, so they go.
void FontRenderer::SetFontSize(std::int32_t size) {
    // An unchanged size keeps the cache. With no face loaded, only font_size is recorded and no
    // flag is raised. The layout is not rebuilt here.
    if (size == font_size) return;
    font_size = size;
    if (face) {
        glyphs.clear();
        ApplyPixelSize(size);
        rendered_text_info->is_text_updated = 1;
    }
}

void FontRenderer::SetText(const std::u32string& newText) {
    // Identical text returns early, raising no flag and skipping the relayout.
    if (newText == text) return;
    text = newText;
    rendered_text_info->is_text_updated = 1;
    UpdateLayout();
    logging::console.debug("Text set with %zu characters, arrange mode: %s", text.size(),
                           modeName(arrange_mode));
}

void FontRenderer::SetTextPosition(float x, float y) {
    // Only records the position and raises the flag. The layout is rebuilt by SetText,
    // SetTextBounds and SetArrangeMode.
    rendered_text_info->is_text_updated = 1;
    position = {x, y};
    logging::console.debug("Text position set to: (%.2f, %.2f)", double(x), double(y));
}

void FontRenderer::SetTextBounds(float w, float h) {
    // Rebuilds the layout on every call, even when the bounds are unchanged.
    rendered_text_info->is_text_updated = 1;
    bounds = {w, h};
    logging::console.debug("Text bounds set to: %.0f x %.0f", double(w), double(h));
    UpdateLayout();
}

void FontRenderer::SetArrangeMode(std::int32_t mode) {
    rendered_text_info->is_text_updated = 1;
    arrange_mode = mode;
    logging::console.debug("Text arrange mode set to: %s", modeName(mode));
    UpdateLayout();
}

const GlyphInfo* FontRenderer::FindGlyph(std::uint32_t c) const {
    // The pointer points into `glyphs` and dies when the cache is cleared by LoadFont, SetFontSize
    // or ReleaseFreeType.
    const auto it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : &it->second;
}

bool FontRenderer::EnsureGlyph(std::uint32_t c) {
    // A cached glyph returns at once. A space gets its own blank glyph. Any other character is
    // rasterised with forced autohinting, and if that load fails it is tried again without
    // hinting.
    if (glyphs.contains(c)) return true;
    if (!face) {
        logging::console.error("ERROR: No font face loaded");
        return false;
    }
    if (c == kSpace) return CreateSpaceGlyph();
    const std::string ch = utf8(c);
    if (FT_Load_Char(face.get(), c, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0) {
        logging::console.error("ERROR: Failed to load glyph for character: %s (code: %u)", ch.c_str(), c);
        if (FT_Load_Char(face.get(), c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
            logging::console.error("ERROR: Fallback also failed for character: %s", ch.c_str());
            return false;
        }
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = int(bitmap.width);
    const int rows = int(bitmap.rows);
    // FreeType gives advances in 26.6 fixed point (1/64 pixel); GetAdvance shifts by 6 to get
    // whole pixels.
    const auto advance = std::uint32_t(slot->advance.x);
    logging::console.debug("INFO: Creating glyph for '%s': %dx%d pixels, bearing: (%d,%d), advance: %u",
                           ch.c_str(), w, rows, slot->bitmap_left, slot->bitmap_top, advance);
    // A glyph that loads without a bitmap, such as an invisible character, is cached as a
    // placeholder so it is not loaded again.
    if (!bitmap.buffer) {
        logging::console.error("ERROR: Empty bitmap buffer for character: %s", ch.c_str());
        return CreateEmptyGlyph(c);
    }
    if (w == 0 || rows == 0) {
        logging::console.error("ERROR: Zero size bitmap for character: %s (%dx%d)", ch.c_str(), w, rows);
        return CreateEmptyGlyph(c);
    }
    // FreeType may pad rows (and store them bottom-up for a negative pitch): repack them tightly, top row
    // first.
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(rows));
    const int pitch = bitmap.pitch;
    // Example: w 10, rows 3. A pitch of 12 copies from offsets 0, 12 and 24, dropping 2 padding
    // bytes per row. A pitch of -12 starts at offset 24 and copies from 24, 12 and 0.
    const std::uint8_t* first =
        pitch >= 0 ? bitmap.buffer : bitmap.buffer + std::ptrdiff_t(-pitch) * (rows - 1);
    for (int r = 0; r < rows; ++r)
        std::copy_n(first + std::ptrdiff_t(r) * pitch, w, pixels.begin() + std::ptrdiff_t(r) * w);
    auto texture = CreateGlyphTexture(pixels, w, rows);
    // Nothing is cached on failure, so the next request for this character tries again.
    if (!texture) {
        logging::console.error("ERROR: Failed to create GL texture for character: %s", ch.c_str());
        return false;
    }
    // The bearing holds bitmap_left (offset from the pen) and bitmap_top (height of the top above
    // the baseline), both in pixels.
    glyphs[c] = GlyphInfo{std::move(texture), {w, rows}, {slot->bitmap_left, slot->bitmap_top}, advance};
    logging::console.debug("INFO: Successfully created GL texture for character '%s'", ch.c_str());
    return true;
}

bool FontRenderer::CreateSpaceGlyph() {
    logging::console.debug("INFO: Creating space glyph");
    if (!face) {
        logging::console.error("ERROR: No font face for space glyph");
        return false;
    }
    // The fallback advance, in 1/64 pixel, is font_size >> 4; size 64 gives 4. The font's own
    // space advance replaces it whenever the face has a space glyph.
    auto advance = std::uint32_t(font_size >> 4);
    const FT_UInt index = FT_Get_Char_Index(face.get(), kSpace);
    if (index != 0 && FT_Load_Glyph(face.get(), index, FT_LOAD_DEFAULT) == 0) {
        advance = std::uint32_t(face->glyph->advance.x);
        logging::console.debug("INFO: Space glyph advance loaded from glyph: %u", advance);
    }
    const std::uint8_t zero = 0;
    // A single zero texel lets a space be cached and drawn like any other glyph.
    auto texture = CreateGlyphTexture({&zero, 1}, 1, 1);
    if (!texture) {
        logging::console.error("ERROR: Failed to create space texture");
        return false;
    }
    glyphs[kSpace] = GlyphInfo{std::move(texture), {1, 1}, {0, 0}, advance};
    logging::console.debug("INFO: Space glyph created with advance: %u", advance);
    return true;
}

bool FontRenderer::CreateEmptyGlyph(std::uint32_t c) {
    logging::console.debug("INFO: Creating empty glyph for character: %s", utf8(c).c_str());
    const std::uint8_t zero = 0;
    // A 1x1 blank texture stands in for the missing bitmap.
    auto texture = CreateGlyphTexture({&zero, 1}, 1, 1);
    if (!texture) {
        logging::console.error("ERROR: Failed to create empty texture");
        return false;
    }
    // The advance is kept in 1/64 pixel like FreeType's, so a placeholder takes almost no room.
    glyphs[c] = GlyphInfo{std::move(texture), {1, 1}, {0, 0}, std::uint32_t(font_size / 4)};
    return true;
}

void FontRenderer::CleanupFreeType() {
    logging::console.debug("INFO: Cleaning up FreeType resources");
    ReleaseFreeType();
}

void FontRenderer::ReleaseFreeType() {
    // Glyphs go first, then the face before the library, because FT_Done_FreeType also discards
    // the library's faces and resetting `face` afterwards would free it twice.
    glyphs.clear();
    face.reset();
    library.reset();
}

// A glyph that cannot be made was already reported as an error when it was first asked for; the layout asks
// for it again many times per font-size step, so these lines stay at the debug level.
float FontRenderer::GetBearingX(std::uint32_t c) {
    // When a glyph cannot be made, the bearing getters fall back to 0.
    if (!EnsureGlyph(c)) {
        logging::console.debug(
            "Warning: Character %s not found in glyphs. It's rendered bering X is approx value",
            utf8(c).c_str());
        return 0;
    }
    return float(FindGlyph(c)->bearing.x);
}

float FontRenderer::GetGlyphWidth(std::uint32_t c) {
    // A glyph that cannot be made is measured as half the font size wide, and likewise tall in
    // GetGlyphHeight.
    if (!EnsureGlyph(c)) {
        logging::console.debug(
            "Warning: Character %s not found in glyphs. It's rendered width is approx value",
            utf8(c).c_str());
        return float(font_size) * 0.5f;
    }
    return float(FindGlyph(c)->size.x);
}

float FontRenderer::GetBearingY(std::uint32_t c) {
    if (!EnsureGlyph(c)) {
        logging::console.debug(
            "Warning: Character %s not found in glyphs. It's rendered bering Y is approx value",
            utf8(c).c_str());
        return 0;
    }
    return float(FindGlyph(c)->bearing.y);
}

float FontRenderer::GetGlyphHeight(std::uint32_t c) {
    if (!EnsureGlyph(c)) {
        logging::console.debug(
            "Warning: Character %s not found in glyphs. It's rendered height is approx value",
            utf8(c).c_str());
        return float(font_size) * 0.5f;
    }
    return float(FindGlyph(c)->size.y);
}

float FontRenderer::GetAdvance(std::uint32_t c) {
    if (!EnsureGlyph(c)) {
        logging::console.debug("Warning: Character %s not found in glyphs", utf8(c).c_str());
        return float(font_size) * 0.5f;
    }
    // Drops the fractional 1/64 part; an advance of 1000 becomes 15 pixels.
    return float(FindGlyph(c)->advance >> 6);
}

CharBox FontRenderer::MakeCharBox(std::uint32_t c, float pen) {
    // Offsets are relative to the line start. The descent is the part of the bitmap below the
    // baseline and is negative for a glyph lifted above it. For example, pen 10, bearing (2, 12)
    // and size 8x15 give left 12, right 20, ascent 12 and descent 3.
    CharBox box;
    box.left_offset = pen + GetBearingX(c);
    box.right_offset = box.left_offset + GetGlyphWidth(c);
    box.ascent = GetBearingY(c);
    box.descent = GetGlyphHeight(c) - box.ascent;
    if (!(box.left_offset < box.right_offset)) {
        // Only a missing glyph measured at a font size below 2 gets here; give it one pixel rather than stop.
        logging::console.debug(
            "Warning: left_offset (%.2f) should be < right_offset (%.2f) for character '%s'; using one pixel",
            double(box.left_offset), double(box.right_offset), utf8(c).c_str());
        box.right_offset = box.left_offset + 1;
    }
    return box;
}

void FontRenderer::FinishLineMetrics(TextLine& l) const {
    // The width runs from the first box's left edge to the last box's right edge, so the first
    // bearing is not counted. The ascent and descent maxima may come from different characters.
    if (l.boxes.empty()) {
        l.height = l.width = l.max_ascent = 0;
        return;
    }
    float maxAscent = l.boxes.front().ascent, maxDescent = l.boxes.front().descent;
    for (const CharBox& b : l.boxes) {
        maxAscent = std::max(maxAscent, b.ascent);
        maxDescent = std::max(maxDescent, b.descent);
    }
    l.max_ascent = maxAscent;
    l.height = maxAscent + maxDescent;
    l.width = l.boxes.back().right_offset - l.boxes.front().left_offset;
}

std::vector<TextLine> FontRenderer::GetLeftAlignedLines(const std::u32string& str, float maxWidth) {
    std::vector<TextLine> lines;
    // A non-positive or NaN width, or empty text, gives no lines. A line feed ends only a
    // non-empty line, so blank lines in the text vanish.
    if (!(maxWidth > 0) || str.empty()) return lines;
    TextLine current;
    float pen = 0;
    // Lines left empty by a wrap at a leading space have nothing to draw or measure: they are not kept.
    auto finish = [&](TextLine&& l) {
        if (!l.boxes.empty()) lines.push_back(std::move(l));
    };
    for (const char32_t ch : str) {
        const auto c = std::uint32_t(ch);
        if (c == kLineFeed) {
            if (!current.boxes.empty()) {
                finish(std::move(current));
                current = {};
                pen = 0;
            }
            continue;
        }
        const CharBox probe = MakeCharBox(c, pen);
        // A wrap needs at least one character already on the line, so a single character wider
        // than maxWidth still gets a line of its own.
        if (probe.right_offset > maxWidth && !current.boxes.empty()) {
            // Without an earlier space the line breaks before this character. Otherwise the break
            // is at the last space, and the words after it move to the new line.
            const auto spaceIt = std::find(current.chars.rbegin(), current.chars.rend(), kSpace);
            if (spaceIt == current.chars.rend()) {
                finish(std::move(current));
                current = {};
                pen = 0;
            } else {
                // k is the space's index. right + advance - bearing - width is the pen just past
                // the space. For example, a space at pen 49 with bearing 0, width 1 and advance 6
                // has right 50, giving 55. The moved boxes shift left by that amount, and the
                // space itself is dropped by the resize.
                const auto k = std::size_t(current.chars.rend() - spaceIt - 1);
                const float afterSpace = current.boxes[k].right_offset + GetAdvance(kSpace) -
                                         GetBearingX(kSpace) - GetGlyphWidth(kSpace);
                TextLine moved;
                moved.boxes.assign(current.boxes.begin() + std::ptrdiff_t(k) + 1, current.boxes.end());
                moved.chars.assign(current.chars.begin() + std::ptrdiff_t(k) + 1, current.chars.end());
                for (CharBox& b : moved.boxes) {
                    b.left_offset -= afterSpace;
                    b.right_offset -= afterSpace;
                }
                current.boxes.resize(k);
                current.chars.resize(k);
                finish(std::move(current));
                current = std::move(moved);
                // If the space was the last character, nothing moves and the pen restarts at 0.
                // Otherwise the pen is recovered from the last moved box as its start (right -
                // bearing - width) plus its advance.
                if (current.boxes.empty()) {
                    pen = 0;
                } else {
                    const std::uint32_t last = current.chars.back();
                    pen = current.boxes.back().right_offset + GetAdvance(last) - GetBearingX(last) -
                          GetGlyphWidth(last);
                }
            }
        }
        // The character is measured again, because the pen may have been reset by the wrap above.
        current.boxes.push_back(MakeCharBox(c, pen));
        current.chars.push_back(c);
        pen += GetAdvance(c);
    }
    finish(std::move(current));
    // Metrics are computed once, after all boxes have been placed.
    for (TextLine& l : lines)
        FinishLineMetrics(l);
    return lines;
}

std::vector<std::u32string> FontRenderer::SplitTextByLine(const std::u32string& str, int fixed_line_num,
                                                          int searchRange) {
    std::u32string copy = str;
    // Trailing line feeds are stripped. Explicit lines then become segments until fixed_line_num
    // of them are held; after that, line feeds are skipped and the rest of the text gathers in one
    // segment.
    while (!copy.empty() && copy.back() == char32_t(kLineFeed))
        copy.pop_back();

    std::vector<std::u32string> segments;
    std::u32string segment;
    for (const char32_t c : copy) {
        if (c == char32_t(kLineFeed)) {
            if (int(segments.size()) < fixed_line_num && !segment.empty()) {
                segments.push_back(std::move(segment));
                segment.clear();
            }
            continue;
        }
        segment.push_back(c);
    }
    if (segment.empty()) {
        // Only a text of nothing but line feeds gets here: there is nothing to lay out.
        logging::console.debug("Empty current_segment when processing text: '%s'", utf8(str).c_str());
        return {};
    }

    const int remaining = fixed_line_num - int(segments.size());
    if (remaining < 1) return segments;
    // With one line left, the whole rest becomes that line.
    if (remaining == 1) {
        segments.push_back(std::move(segment));
        return segments;
    }

    // The rest is cut into `remaining` pieces of about equal length. Each cut moves back to a
    // space no more than searchRange characters back and still after the previous cut.
    const auto length = int(segment.size());
    const float step = float(length) / float(remaining);
    int prev = -1;
    for (int i = 1; i < remaining; ++i) {
        // Example: length 20 and 2 lines gives a step of 10 and a first cut at m = 10. A space at
        // 7 moves the cut there and the piece is characters 0..6, dropping the space. With no
        // space the piece is 0..10, and the last piece starts at 11.
        int m = int(std::floor(step * float(i)));
        bool spaceFound = false;
        for (int j = m; j > std::max(m - searchRange, prev); --j) {
            if (j < length && segment[std::size_t(j)] == char32_t(kSpace)) {
                m = j;
                spaceFound = true;
                break;
            }
        }
        // A cut at or before the previous one happens when the text has fewer characters than
        // lines. It yields an empty piece, which the caller skips.
        if (m <= prev) {
            logging::console.warn(
                "Warining. Actual Rendering Line numbers could be lesser than required line num[%d]. This "
                "may be "
                "because text is too short for required line num or consecutive spaces, or any other "
                "reasons\n",
                fixed_line_num);
        }
        // Clamping to length keeps substr inside the string when the cuts run off the end.
        const int start = std::min(prev + 1, length);
        const int count = std::max(0, spaceFound ? m - prev - 1 : m - prev);
        segments.push_back(segment.substr(std::size_t(start), std::size_t(count)));
        prev = m;
    }
    segments.push_back(segment.substr(std::size_t(std::min(prev + 1, length))));
    return segments;
}

std::vector<TextLine> FontRenderer::GetFixedLineNumAlignedLines(const std::u32string& str, int fixed_line_num,
                                                                int searchRange) {
    std::vector<TextLine> lines;
    // The lines are not wrapped to any width; each non-empty segment becomes exactly one line, so
    // there may be fewer lines than asked for.
    if (fixed_line_num < 1 || str.empty()) {
        logging::console.debug("Empty text or invalid fixed_line_num: %d", fixed_line_num);
        return lines;
    }
    for (const std::u32string& segment : SplitTextByLine(str, fixed_line_num, searchRange)) {
        if (segment.empty()) continue;
        TextLine l;
        float pen = 0;
        for (const char32_t ch : segment) {
            const auto c = std::uint32_t(ch);
            l.boxes.push_back(MakeCharBox(c, pen));
            l.chars.push_back(c);
            pen += GetAdvance(c);
        }
        FinishLineMetrics(l);
        lines.push_back(std::move(l));
    }
    return lines;
}

Layout FontRenderer::OptimalCenterAlignedRenderChars(const std::u32string& str, int lineMode) {
    Layout result;
    if (str.empty() || !(bounds.x > 0) || !(bounds.y > 0)) return result;

    auto buildLines = [&] {
        return lineMode == 0 ? GetLeftAlignedLines(str, bounds.x)
                             : GetFixedLineNumAlignedLines(str, lineMode, 10);
    };
    // Bisection on the font size. The upper bound is the smaller side of the bounds. For lineMode
    // 0 the lower bound starts at 220, and that size is never itself tried. Each step calls
    // SetFontSize, which empties the glyph cache.
    float hi = std::min(bounds.x, bounds.y);
    float lo = lineMode == 0 ? 220.0f : 0.0f;
    std::vector<TextLine> best;
    const std::int32_t sizeOnEntry = font_size;
    int iterations = 0;
    // The search stops within one pixel or after 10 steps. For example, bounds 800x400 in a
    // fixed-line mode try 200 first, then 300 if 200 fits.
    while (hi - lo > 1 && iterations < 10) {
        ++iterations;
        const float mid = (hi + lo) / 2;
        SetFontSize(std::int32_t(mid));
        std::vector<TextLine> lines = buildLines();
        float total = 0, widest = 0;
        for (const TextLine& l : lines) {
            total += l.height;
            widest = std::max(widest, l.width);
        }
        // Both tests are strict: lines that exactly fill the bounds count as too big. `best` keeps
        // the last set of lines that fit.
        if (total < bounds.y && widest < bounds.x) {
            best = std::move(lines);
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // The renderer ends at the largest size that fitted, or at the starting lower bound with no
    // lines if none did.
    SetFontSize(std::int32_t(lo));
    logging::console.debug("Optimal font size for center alignment is : %f", double(lo));

    float total = 0;
    for (const TextLine& l : best)
        total += l.height;
    // The leftover height is shared equally among the n+1 gaps above, between and below the lines.
    // Two lines of 100 in a height of 400 leave gaps of 200/3, about 66.7.
    const float gap = (bounds.y - total) / float(best.size() + 1);
    float gapSum = 0, heightsAbove = 0;
    for (const TextLine& l : best) {
        gapSum += gap;
        // This centres the line's ink horizontally; subtracting the first left offset puts the
        // first box at position.x + (bounds.x - width) / 2.
        const float xOrigin = position.x + (bounds.x - l.width) / 2 - l.boxes.front().left_offset;
        // Y grows upward. Each baseline steps down from the top edge by the gaps so far, the
        // heights of the lines above and this line's tallest ascent.
        const float baseline = position.y + bounds.y - gapSum - heightsAbove - l.max_ascent;
        std::vector<RenderChar> placed;
        placed.reserve(l.boxes.size());
        for (std::size_t i = 0; i < l.boxes.size(); ++i) {
            const CharBox& b = l.boxes[i];
            // Each placed character is its code followed by left, bottom (baseline - descent),
            // right and top (baseline + ascent).
            placed.push_back({l.chars[i], xOrigin + b.left_offset, baseline - b.descent,
                              xOrigin + b.right_offset, baseline + b.ascent});
        }
        result.push_back(std::move(placed));
        heightsAbove += l.height;
    }
    logging::console.debug(
        "OptimalCenterAlignedRenderChars completed: original size %d -> optimal size %d, %zu lines, "
        "iterations: %d",
        sizeOnEntry, std::int32_t(lo), result.size(), iterations);
    return result;
}

void FontRenderer::UpdateLayout() {
    // Mode 0 empties the layout. Modes 1, 2 and 3 use width wrapping, one fixed line and two fixed
    // lines. Any other value keeps the previous layout.
    switch (arrange_mode) {
    case 0:
        layout.clear();
        break;
    case 1:
        layout = OptimalCenterAlignedRenderChars(text, 0);
        break;
    case 2:
        layout = OptimalCenterAlignedRenderChars(text, 1);
        break;
    case 3:
        layout = OptimalCenterAlignedRenderChars(text, 2);
        break;
    default:
        break;
    }
    logging::console.debug("Text layout updated: %zu lines, mode: %s", layout.size(), modeName(arrange_mode));
}
