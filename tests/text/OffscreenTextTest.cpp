// The offscreen text target: channels, draw indices, the character records and the orientation.
#include "FontRendererGL.h"
#include "TestFonts.h"
#include "TextGpu.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int W = 320, H = 160;

class OffscreenText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(font.Init(W, H));
        ASSERT_TRUE(font.LoadFont(kNotoCjkPath, 220));
        font.SetTextPosition(0, 0);
        font.SetTextBounds(W, H);
        font.SetArrangeMode(2);
    }
    std::vector<float> pixels() { return font.GetOffscreenTexture()->readFloats(); }
    FontRendererGL font{testDevice()};
};

// The space between the letters gets no character record, so num is 2 while the single layout line
// still holds three entries; record 1 therefore matches layout entry 2, not entry 1.
TEST_F(OffscreenText, TwoGlyphsWithTheirIndicesAndNoSpace) {
    font.SetText(U"A B");
    font.Render();
    const RenderedTextInfo& info = *font.GetRenderedTextInfo();
    ASSERT_EQ(info.num, 2u);
    EXPECT_EQ(info.unicode[0], U'A');
    EXPECT_EQ(info.unicode[1], U'B');
    const auto& layout = font.GetLayout();
    ASSERT_EQ(layout.size(), 1u);
    ASSERT_EQ(layout[0].size(), 3u);
    // A record's lower-left x is its layout entry's left edge, and its height is that entry's top
    // minus its bottom.
    EXPECT_FLOAT_EQ(info.pos[1].x, layout[0][2].left);
    EXPECT_FLOAT_EQ(info.width_height[1].y, layout[0][2].top - layout[0][2].bottom);

    const auto px = pixels();
    // full counts, per character, the pixels whose red is exactly 1; partial counts pixels with
    // red between 0 and 1; outside counts pixels outside every box that carry any red or green.
    int full[2] = {0, 0}, partial = 0, outside = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Two channels per pixel: red is read as coverage and green as the character index.
            const Rgba p = at(px, W, x, y, 2);
            int owner = -1;
            // Each pixel centre is tested against every recorded rectangle, bounds included; where
            // two boxes overlap, the later character owns the pixel.
            for (int k = 0; k < 2; ++k) {
                const float2 lo = info.pos[k], size = info.width_height[k];
                if (x + 0.5f >= lo.x && x + 0.5f <= lo.x + size.x && y + 0.5f >= lo.y &&
                    y + 0.5f <= lo.y + size.y)
                    owner = k;
            }
            // Outside every box, red and green must both be exactly zero.
            if (owner < 0) {
                outside += p.r != 0.0f || p.g != 0.0f;
            } else if (p.r == 1.0f) {
                ++full[owner];
                EXPECT_EQ(p.g, float(owner)) << x << "," << y; // exact index where fully covered
            } else if (p.r > 0) {
                ++partial;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    // More than 500 fully covered pixels for each glyph shows that both letters were drawn at size
    // 220; a nonzero partial count shows that some edge pixels have fractional coverage.
    EXPECT_GT(full[0], 500);
    EXPECT_GT(full[1], 500);
    EXPECT_GT(partial, 0);
}

// The apex of an "A" is narrow and its feet are wide: the covered span of its top rows must be much shorter
// than that of its bottom rows, with rows counted up the screen.
TEST_F(OffscreenText, GlyphsAreUprightOnScreen) {
    font.SetText(U"A");
    font.Render();
    const RenderedTextInfo& info = *font.GetRenderedTextInfo();
    ASSERT_EQ(info.num, 1u);
    const auto px = pixels();
    // top starts below every row and bottom above every row, so the first covered pixel sets both;
    // top ends as the highest covered row.
    int top = -1, bottom = H;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (at(px, W, x, y, 2).r > 0.5f) {
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
    // The glyph must be at least 40 rows tall so that the tenth of its height sampled below still
    // spans several rows.
    ASSERT_GT(top - bottom, 40);
    // Width between the leftmost and rightmost pixels with red above 0.5 in row y; a row with no
    // such pixel returns -1 - W, which is negative.
    auto span = [&](int y) {
        int lo = W, hi = -1;
        for (int x = 0; x < W; ++x)
            if (at(px, W, x, y, 2).r > 0.5f) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        return hi - lo;
    };
    // A tenth of the glyph height, used to compare rows further in from both ends; for example, a
    // glyph 120 rows tall gives 12.
    const int rows = (top - bottom) / 10;
    EXPECT_LT(span(top - 1) * 2, span(bottom + 1))
        << "top span " << span(top - 1) << " bottom " << span(bottom + 1);
    // The same order must hold a tenth of the height in from the foot and from the apex.
    EXPECT_GT(span(bottom + rows), span(top - rows));
    // The glyph sits inside its recorded rectangle (lower-left origin, y up).
    EXPECT_GE(float(bottom) + 1, info.pos[0].y);
    EXPECT_LE(float(top), info.pos[0].y + info.width_height[0].y);
}

// Mode 0 drops every record and leaves the whole target at zero; after that, rendering empty text
// keeps the last records and pixels.
TEST_F(OffscreenText, ModeZeroClearsTheTargetAndEmptyTextKeepsIt) {
    font.SetText(U"AB");
    font.Render();
    ASSERT_EQ(font.GetRenderedTextInfo()->num, 2u);
    font.SetArrangeMode(0);
    font.Render();
    EXPECT_EQ(font.GetRenderedTextInfo()->num, 0u);
    auto px = pixels();
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](float v) { return v == 0.0f; }));

    font.SetArrangeMode(2);
    font.Render();
    ASSERT_EQ(font.GetRenderedTextInfo()->num, 2u);
    // Empty text changes nothing: num stays 2 and fully covered pixels are still present.
    font.SetText(U"");
    font.Render();
    EXPECT_EQ(font.GetRenderedTextInfo()->num, 2u);
    px = pixels();
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](float v) { return v == 1.0f; }));
}

// Restarting at the current size keeps the same texture object, while a new size produces a target
// of that size.
TEST_F(OffscreenText, RestartKeepsOrReplacesTheTarget) {
    const gpu::Texture* before = font.GetOffscreenTexture();
    EXPECT_TRUE(font.Restart(W, H));
    EXPECT_EQ(font.GetOffscreenTexture(), before);
    EXPECT_TRUE(font.Restart(200, 100));
    EXPECT_EQ(font.GetOffscreenTexture()->width(), 200);
    EXPECT_EQ(font.GetOffscreenTexture()->height(), 100);
}

// A 4096 x 128 target in mode 3 fits all 1200 characters into the layout, but only MAX_CHAR_NUMS
// of them are recorded and drawn.
TEST(OffscreenTextLimits, MoreCharactersThanTheRecordsHoldAreDroppedWithOneWarning) {
    FontRendererGL font(testDevice());
    ASSERT_TRUE(font.Init(4096, 128));
    ASSERT_TRUE(font.LoadFont(kNotoCjkPath, 220));
    font.SetTextPosition(0, 0);
    font.SetTextBounds(4096, 128);
    font.SetArrangeMode(3);
    font.SetText(std::u32string(1200, U'x'));
    std::size_t placed = 0;
    // Counting the entries of every layout line shows that the layout itself keeps all 1200
    // characters.
    for (const auto& l : font.GetLayout())
        placed += l.size();
    ASSERT_EQ(placed, 1200u);
    logging::Capture capture(logging::Stream::out);
    font.Render();
    const std::string log = capture.text();
    // The record count stops at the limit, and the warning names the 200 characters that are not
    // drawn: 1200 laid out minus the 1000 that fit.
    EXPECT_EQ(font.GetRenderedTextInfo()->num, MAX_CHAR_NUMS);
    EXPECT_NE(
        log.find("Warning: the layout holds 200 more visible characters than the 1000 that can be drawn"),
        std::string::npos);
    // The last slot is still filled, so the records run right up to the limit.
    EXPECT_EQ(font.GetRenderedTextInfo()->unicode[MAX_CHAR_NUMS - 1], U'x');
}

} // namespace
