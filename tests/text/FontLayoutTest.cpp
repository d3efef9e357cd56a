// Glyph metrics and the layout modes of FontRenderer on a real font (Noto Sans CJK).
#include "CpuFontRenderer.h"
#include "TestFonts.h"

#include "Log.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::u32string lineText(const TextLine& l) {
    return {l.chars.begin(), l.chars.end()};
}

std::u32string placedText(const std::vector<RenderChar>& l) {
    std::u32string s;
    for (const RenderChar& c : l)
        s.push_back(char32_t(c.unicode));
    return s;
}

class FontLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(font.Init(1280, 720));
        ASSERT_TRUE(font.LoadFont(kNotoCjkPath, 64)) << "fonts-noto-cjk is missing: run scripts/setup";
    }
    CpuFontRenderer font;
};

TEST_F(FontLayout, GlyphBitmapAndMetricsComeFromTheFace) {
    ASSERT_TRUE(font.EnsureGlyph('H'));
    const CpuGlyph* h = font.Glyph('H');
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(float(h->width), font.GetGlyphWidth('H'));
    EXPECT_EQ(float(h->rows), font.GetGlyphHeight('H'));
    EXPECT_EQ(h->pixels.size(), std::size_t(h->width * h->rows));
    // An upright H at 64 px: about 45 px tall, standing on the baseline, with fully covered stems.
    EXPECT_NEAR(font.GetGlyphHeight('H'), 46, 4);
    EXPECT_NEAR(font.GetBearingY('H'), font.GetGlyphHeight('H'), 1);
    EXPECT_EQ(h->pixels[std::size_t(h->rows / 2) * std::size_t(h->width) + 2], 255);
    EXPECT_GT(font.GetAdvance('H'), font.GetGlyphWidth('H'));

    // The space is a 1 x 1 placeholder with the face's advance.
    ASSERT_TRUE(font.EnsureGlyph(' '));
    EXPECT_EQ(font.GetGlyphWidth(' '), 1);
    EXPECT_NEAR(font.GetAdvance(' '), 14, 3);
}

TEST_F(FontLayout, ChangingTheSizeEmptiesTheCacheAndRaisesTheFlag) {
    font.GetAdvance('A');
    EXPECT_EQ(font.CachedGlyphCount(), 1u);
    font.GetRenderedTextInfo()->is_text_updated = 0;
    font.SetFontSize(64);
    EXPECT_EQ(font.CachedGlyphCount(), 1u);
    EXPECT_EQ(font.GetRenderedTextInfo()->is_text_updated, 0u);
    font.SetFontSize(32);
    EXPECT_EQ(font.CachedGlyphCount(), 0u);
    EXPECT_EQ(font.GetRenderedTextInfo()->is_text_updated, 1u);
    EXPECT_NEAR(font.GetGlyphHeight('H'), 23, 2);
}

// A face rescaled in place must measure and draw every glyph exactly as one opened afresh at that size, in
// whatever order the sizes come (the layout's search goes down and up).
TEST_F(FontLayout, ResizedFaceMatchesAFreshlyOpenedOne) {
    const std::u32string chars = U"Ag.\u661f\u306e ";
    for (const std::int32_t size : {13, 220, 97, 1, 0, 64, 150}) {
        SCOPED_TRACE(size);
        font.SetFontSize(size);
        CpuFontRenderer fresh;
        ASSERT_TRUE(fresh.Init(64, 64));
        ASSERT_TRUE(fresh.LoadFont(kNotoCjkPath, size));
        for (const char32_t ch : chars) {
            const auto c = std::uint32_t(ch);
            EXPECT_EQ(font.GetBearingX(c), fresh.GetBearingX(c));
            EXPECT_EQ(font.GetBearingY(c), fresh.GetBearingY(c));
            EXPECT_EQ(font.GetGlyphWidth(c), fresh.GetGlyphWidth(c));
            EXPECT_EQ(font.GetGlyphHeight(c), fresh.GetGlyphHeight(c));
            EXPECT_EQ(font.GetAdvance(c), fresh.GetAdvance(c));
            ASSERT_NE(font.Glyph(c), nullptr);
            ASSERT_NE(fresh.Glyph(c), nullptr);
            EXPECT_EQ(font.Glyph(c)->pixels, fresh.Glyph(c)->pixels);
        }
    }
}

TEST_F(FontLayout, SameTextTwiceChangesNothing) {
    font.SetTextBounds(1000, 400);
    font.SetArrangeMode(2);
    font.SetText(U"Starloom");
    const Layout first = font.GetLayout();
    ASSERT_EQ(first.size(), 1u);
    font.GetRenderedTextInfo()->is_text_updated = 0;

    logging::Capture capture(logging::Stream::out);
    font.SetText(U"Starloom");
    const std::string log = capture.text();
    EXPECT_EQ(font.GetRenderedTextInfo()->is_text_updated, 0u);
    EXPECT_EQ(log.find("Text set with"), std::string::npos);
    EXPECT_EQ(log.find("Text layout updated"), std::string::npos);
}

TEST_F(FontLayout, FixedLineSplits) {
    struct Case {
        std::u32string text;
        int lines;
        std::vector<std::u32string> expected;
    };
    const Case cases[] = {
        {U"A\nB\nC", 2, {U"A", U"B"}}, // once two segments exist the rest is dropped
        {U"AB CD", 2, {U"AB", U"CD"}}, // the cut lands on the space, which is dropped
        {U"\nAB\n\n", 1, {U"AB"}},     // trailing and leading line feeds make no segment
        {U"ABCD", 2, {U"ABC", U"D"}},  // no space: the first piece runs up to and including the middle
        {U"A\nB\nC", 1, {U"A"}},
        {U"\n\n\n", 2, {}}, // nothing but line feeds: refused, nothing laid out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        std::vector<std::u32string> got;
        for (const TextLine& l : font.GetFixedLineNumAlignedLines(c.text, c.lines))
            got.push_back(lineText(l));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(FontLayout, TwoLineModePlacesLinesTopToBottom) {
    font.SetTextPosition(0, 0);
    font.SetTextBounds(1000, 600);
    font.SetText(U"A\nB\nC");
    font.SetArrangeMode(3);
    const Layout& layout = font.GetLayout();
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_EQ(placedText(layout[0]), U"A");
    EXPECT_EQ(placedText(layout[1]), U"B");
    // y grows upwards: the first line is above the second, both inside the box.
    EXPECT_GT(layout[0][0].bottom, layout[1][0].top);
    EXPECT_LT(layout[0][0].top, 600);
    EXPECT_GT(layout[1][0].bottom, 0);
}

TEST_F(FontLayout, WrappedModeNeverMakesEmptyLines) {
    const auto lines = font.GetLeftAlignedLines(U"\n\nWORD\n", 1000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineText(lines[0]), U"WORD");
    EXPECT_GT(lines[0].height, 0);
}

TEST_F(FontLayout, WrapAtTheLastSpaceMovesTheWordToANewLine) {
    const float abWidth = font.GetLeftAlignedLines(U"AB", 10000)[0].width;
    const auto lines = font.GetLeftAlignedLines(U"AB CD", abWidth + 20);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineText(lines[0]), U"AB");
    EXPECT_EQ(lineText(lines[1]), U"CD");
    // The moved word starts at the left edge like a fresh line.
    EXPECT_FLOAT_EQ(lines[1].boxes[0].left_offset, font.GetBearingX('C'));
    EXPECT_FLOAT_EQ(lines[1].boxes[1].left_offset, font.GetAdvance('C') + font.GetBearingX('D'));
    // A leading space that overflows makes no empty line.
    const auto leading = font.GetLeftAlignedLines(U" WORD", font.GetLeftAlignedLines(U"WOR", 10000)[0].width);
    for (const TextLine& l : leading)
        EXPECT_FALSE(l.boxes.empty());
}

TEST_F(FontLayout, OverlongWordsWrapAndTheSearchKeepsThemInTheBox) {
    // A character wider than the box still gets a line of its own.
    const auto single = font.GetLeftAlignedLines(U"W", 10);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_GT(single[0].width, 10);
    // A word that overflows a line without spaces continues on the next line; nothing is lost.
    const auto lines = font.GetLeftAlignedLines(U"AB CDEFGHIJ", 100);
    std::u32string joined;
    for (const TextLine& l : lines)
        joined += lineText(l);
    EXPECT_EQ(joined, U"ABCDEFGHIJ");
    EXPECT_GT(lines.size(), 2u);

    // At the first tried size (460 px) the word overflows the box; the search settles on a smaller size at
    // which every character lies inside the box.
    font.SetTextPosition(0, 0);
    font.SetTextBounds(1200, 700);
    font.SetText(U"ABCDEFGHIJ");
    font.SetArrangeMode(1);
    const Layout& layout = font.GetLayout();
    ASSERT_FALSE(layout.empty());
    std::u32string placed;
    for (const auto& l : layout) {
        placed += placedText(l);
        for (const RenderChar& c : l) {
            EXPECT_GE(c.left, 0);
            EXPECT_LE(c.right, 1200);
            EXPECT_GE(c.bottom, 0);
            EXPECT_LE(c.top, 700);
        }
    }
    EXPECT_EQ(placed, U"ABCDEFGHIJ");
    EXPECT_LT(font.GetFontSize(), 460);
    EXPECT_GE(font.GetFontSize(), 220);
}

TEST_F(FontLayout, WrappedModeNeedsMoreThan221Pixels) {
    font.SetText(U"Hi");
    font.SetArrangeMode(1);
    font.SetTextBounds(1000, 221);
    EXPECT_TRUE(font.GetLayout().empty());
    font.SetTextBounds(1000, 600);
    EXPECT_EQ(font.GetLayout().size(), 1u);
}

TEST_F(FontLayout, ModeZeroClearsAndUnknownModesKeepTheLayout) {
    font.SetTextBounds(1000, 400);
    font.SetText(U"Hello");
    font.SetArrangeMode(2);
    ASSERT_EQ(font.GetLayout().size(), 1u);
    const Layout before = font.GetLayout();
    font.SetArrangeMode(4);
    ASSERT_EQ(font.GetLayout().size(), 1u);
    EXPECT_EQ(font.GetLayout()[0].size(), before[0].size());
    font.SetArrangeMode(0);
    EXPECT_TRUE(font.GetLayout().empty());
}

TEST_F(FontLayout, OneLineIsCentredAndFillsTheBox) {
    const float x = 64, y = 36, w = 1152, h = 648;
    font.SetTextPosition(x, y);
    font.SetTextBounds(w, h);
    font.SetArrangeMode(2);
    font.SetText(U"Starloom");
    const Layout& layout = font.GetLayout();
    ASSERT_EQ(layout.size(), 1u);
    ASSERT_EQ(layout[0].size(), 8u);
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const RenderChar& c : layout[0]) {
        left = std::min(left, c.left);
        right = std::max(right, c.right);
        bottom = std::min(bottom, c.bottom);
        top = std::max(top, c.top);
        EXPECT_LT(c.left, c.right);
        EXPECT_LT(c.bottom, c.top);
    }
    EXPECT_NEAR(left - x, x + w - right, 1.0f); // horizontally centred
    EXPECT_NEAR(bottom - y, y + h - top, 1.0f); // the free height shared above and below
    EXPECT_GT(right - left, 0.9f * w);          // the largest size that fits: the width is nearly filled
    EXPECT_LT(right - left, w);
}

TEST(FontLayoutWithoutFace, MissingGlyphsUseApproximateMetrics) {
    CpuFontRenderer font;
    ASSERT_TRUE(font.Init(64, 64));
    logging::Capture capture(logging::Stream::out);
    const float width = font.GetGlyphWidth('A');
    const float height = font.GetGlyphHeight('A');
    const float advance = font.GetAdvance('A');
    const float bx = font.GetBearingX('A');
    const float by = font.GetBearingY('A');
    const std::string log = capture.text();
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 12);
    EXPECT_EQ(advance, 12);
    EXPECT_EQ(bx, 0);
    EXPECT_EQ(by, 0);
    EXPECT_NE(log.find("ERROR: No font face loaded"), std::string::npos);
    EXPECT_NE(log.find("Warning: Character A not found in glyphs. It's rendered width is approx value"),
              std::string::npos);
    EXPECT_NE(log.find("Warning: Character A not found in glyphs\n"), std::string::npos);
}

TEST(FontLayoutWithoutFace, BadFontFileIsReportedAndLeavesNoFace) {
    CpuFontRenderer font;
    ASSERT_TRUE(font.Init(64, 64));
    EXPECT_FALSE(font.LoadFont("/nonexistent/font.ttc", 220));
    EXPECT_FALSE(font.HasFace());
    ASSERT_TRUE(font.LoadFont(kDejaVuPath, 40));
    EXPECT_TRUE(font.HasFace());
    EXPECT_FALSE(font.LoadFont("/nonexistent/font.ttc", 220));
    EXPECT_FALSE(font.HasFace());
    EXPECT_EQ(font.GetFontSize(), 40);
}

TEST(FontLayoutWithoutFace, FailingGlyphTexturesAreNotCached) {
    CpuFontRenderer font;
    ASSERT_TRUE(font.Init(64, 64));
    ASSERT_TRUE(font.LoadFont(kDejaVuPath, 40));
    font.failTextures = true;
    EXPECT_FALSE(font.EnsureGlyph('A'));
    EXPECT_EQ(font.CachedGlyphCount(), 0u);
    font.failTextures = false;
    EXPECT_TRUE(font.EnsureGlyph('A'));
    EXPECT_EQ(font.CachedGlyphCount(), 1u);
}

// A size change keeps the open face instead of opening the file again: it works after the file is gone.
TEST(FontLayoutWithoutFace, SizeChangeKeepsTheOpenFace) {
    TempDir dir;
    const auto copy = dir.path / "face.ttf";
    std::filesystem::copy_file(kDejaVuPath, copy);
    CpuFontRenderer font;
    ASSERT_TRUE(font.Init(64, 64));
    ASSERT_TRUE(font.LoadFont(copy.string(), 40));
    std::filesystem::remove(copy);
    font.SetFontSize(20);
    EXPECT_TRUE(font.HasFace());
    ASSERT_TRUE(font.EnsureGlyph('H'));
    EXPECT_NEAR(font.GetGlyphHeight('H'), 15, 2);
}

} // namespace
