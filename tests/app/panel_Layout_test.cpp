// The card's geometry for the container sizes that matter: which arrangement, card and content sizes, the
// width-dependent labels and title, and every control inside the card in reading order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PanelLayout.h"

namespace {

struct CardCase {
    float w, h;
    bool wide;
    float backgroundW, backgroundH, contentW, contentH;
};
// Names a case by its container size in test output (GoogleTest would print the struct's raw bytes).
void PrintTo(const CardCase& c, std::ostream* out) {
    *out << c.w << "x" << c.h << (c.wide ? " wide" : " tall");
}

class CardSizes : public testing::TestWithParam<CardCase> {};

TEST_P(CardSizes, ArrangementAndSizes) {
    const CardCase& c = GetParam();
    const PanelGeometry g = arrangePanel(c.w, c.h, isTabletSize(c.w, c.h));
    EXPECT_EQ(g.wide, c.wide);
    EXPECT_NEAR(g.background.w, c.backgroundW, 1e-3);
    EXPECT_NEAR(g.background.h, c.backgroundH, 1e-3);
    EXPECT_NEAR(g.content.w, c.contentW, 1e-3);
    EXPECT_NEAR(g.content.h, c.contentH, 1e-3);
    // Card and content are centred in the container.
    EXPECT_NEAR(g.background.centerX(), c.w / 2, 1e-3);
    EXPECT_NEAR(g.background.centerY(), c.h / 2, 1e-3);
    EXPECT_NEAR(g.content.centerX(), c.w / 2, 1e-3);
    EXPECT_NEAR(g.content.centerY(), c.h / 2, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Panel, CardSizes,
                         testing::Values(CardCase{800, 800, false, 600, 720, 590, 704}, // a square is tall
                                         CardCase{801, 800, true, 736.92f, 580, 720.9f, 570},
                                         CardCase{390, 844, false, 358.8f, 750, 351, 730}, // phone portrait
                                         CardCase{1024, 1366, false, 600, 750, 590,
                                                  730}, // large tablet portrait
                                         CardCase{1280, 720, true, 760, 580, 740, 570}));

TEST(PanelLabels, TallCardSwitchesLabelsAndTitleAt600Points) {
    const PanelGeometry narrow = arrangePanel(599, 900, false);
    EXPECT_STREQ(narrow.autoPlayLabel, "Auto");
    EXPECT_STREQ(narrow.inverseLabel, "Inverse");
    EXPECT_EQ(std::string(musicTitle(0, narrow.tracksInTitle).data()), "Music (1/10)");

    const PanelGeometry large = arrangePanel(600, 900, true);
    EXPECT_STREQ(large.autoPlayLabel, "Auto Play");
    EXPECT_STREQ(large.inverseLabel, "Inverse Color");
    EXPECT_EQ(std::string(musicTitle(9, large.tracksInTitle).data()), "Music (10/10 Tracks)");

    // The wide card always has the long labels and never " Tracks".
    const PanelGeometry wide = arrangePanel(700, 400, false);
    EXPECT_STREQ(wide.autoPlayLabel, "Auto Play");
    EXPECT_STREQ(wide.inverseLabel, "Inverse Color");
    EXPECT_FALSE(wide.tracksInTitle);
}

bool inside(const PanelRect& inner, const PanelRect& outer) {
    const float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.right() <= outer.right() + e &&
           inner.bottom() <= outer.bottom() + e;
}

TEST(PanelLayout, EveryControlLiesOnTheCardWithoutOverlaps) {
    for (auto [w, h] : std::vector<std::pair<float, float>>{
             {390, 844}, {1024, 1366}, {800, 800}, {801, 800}, {1280, 720}, {1366, 1024}, {599, 900}}) {
        SCOPED_TRACE(std::to_string(int(w)) + "x" + std::to_string(int(h)));
        const PanelGeometry g = arrangePanel(w, h, isTabletSize(w, h));
        std::vector<PanelRect> controls{
            g.closeButton,     g.colorTitle,      g.picker,      g.sliders[0],  g.sliders[1],
            g.sliders[2],      g.switches[0],     g.switches[1], g.musicTitle,  g.musicButtons[0],
            g.musicButtons[1], g.musicButtons[2], g.modeTitle,   g.modeStepper, g.modeDetail,
            g.hdrSwitch,       g.renderScale,     g.recording};
        for (const PanelRect& r : controls)
            EXPECT_TRUE(inside(r, g.background)) << r.x << "," << r.y;
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const PanelRect &a = controls[i], &b = controls[j];
                const bool apart = a.right() <= b.x + 0.01f || b.right() <= a.x + 0.01f ||
                                   a.bottom() <= b.y + 0.01f || b.bottom() <= a.y + 0.01f;
                EXPECT_TRUE(apart) << "controls " << i << " and " << j << " overlap";
            }
        // The Mode section's steppers leave room for a name between their arrows.
        EXPECT_GE(g.modeStepper.w - 2 * g.modeStepper.h, 55) << g.modeStepper.w;
        EXPECT_GE(g.modeDetail.w, g.modeStepper.w);
        EXPECT_GE(g.modeStepper.h, 28);
        // Close button at the top right of the content; music buttons in one row, play in the middle.
        EXPECT_GT(g.closeButton.centerX(), g.content.centerX());
        EXPECT_FLOAT_EQ(g.musicButtons[0].y, g.musicButtons[2].y);
        EXPECT_NEAR(g.musicButtons[1].centerX(), g.musicTitle.centerX(), 0.01f);
    }
}

TEST(PanelLayout, TallCardSizesFollowTheWidth) {
    const PanelGeometry g = arrangePanel(390, 844, false);
    EXPECT_FLOAT_EQ(g.closeButton.w, 55);
    EXPECT_NEAR(g.musicButtons[0].w, 0.08f * 390, 1e-3); // square frames of 0.08 w
    EXPECT_NEAR(g.musicButtons[1].x - g.musicButtons[0].right(), 0.05f * 390, 1e-3); // 0.05 w apart
    EXPECT_NEAR(g.picker.x - g.content.x, 0.04f * 390, 1e-3);
    EXPECT_NEAR(g.sliders[0].x - g.content.x, 0.05f * 390, 1e-3);
    EXPECT_NEAR(g.switches[1].x - g.switches[0].right(), 0.05f * 390, 1e-3);
    EXPECT_FLOAT_EQ(arrangePanel(1024, 1366, true).closeButton.w, 70);
}

} // namespace
