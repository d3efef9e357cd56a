// See PanelLayout.h. The card follows a column layout: fixed rows keep their heights, flexible spaces share
// what is left, and each column is centred in the box it is given.
#include "PanelLayout.h"

#include <algorithm>
#include <cstdio>

namespace {

using M = PanelMetrics;
constexpr float flexible = -1.0f;

// Places items of the given heights top to bottom from `top` with `spacing` between neighbours; flexible
// items share the height left over within `available` (never less than nothing). Returns each item's top.
template <std::size_t N>
std::array<float, N> stack(const std::array<float, N>& heights, float spacing, float top, float available) {
    float fixed = spacing * static_cast<float>(N - 1);
    int flexCount = 0;
    for (float h : heights) {
        if (h < 0)
            ++flexCount;
        else
            fixed += h;
    }
    float flex = flexCount > 0 ? std::max(0.0f, (available - fixed) / static_cast<float>(flexCount)) : 0.0f;
    std::array<float, N> tops{};
    float y = top;
    for (std::size_t i = 0; i < N; ++i) {
        tops[i] = y;
        y += (heights[i] < 0 ? flex : heights[i]) + spacing;
    }
    return tops;
}

template <std::size_t N> float stackHeight(const std::array<float, N>& heights, float spacing) {
    float total = spacing * static_cast<float>(N - 1);
    for (float h : heights)
        total += std::max(0.0f, h);
    return total;
}

PanelRect centred(float cx, float cy, float w, float h) {
    return {cx - w / 2, cy - h / 2, w, h};
}

// Three square buttons of side `side`, `gap` apart, centred on cx, tops at y.
std::array<PanelRect, 3> buttonRow(float cx, float y, float side, float gap) {
    float left = cx - (3 * side + 2 * gap) / 2;
    return {PanelRect{left, y, side, side}, PanelRect{left + side + gap, y, side, side},
            PanelRect{left + 2 * (side + gap), y, side, side}};
}

// The Mode section in the header row: from x to the close button's left, as tall as the close button's frame.
void modeRows(PanelGeometry& g, float x, float right) {
    const PanelRect& close = g.closeButton;
    const float width = std::max(0.0f, right - x);
    const float half = std::max(0.0f, (width - M::stepperGap) / 2);
    const float stepper = std::min(M::stepper, close.h - M::textLine - 5);
    g.modeTitle = {x, close.y, width, M::textLine};
    g.modeStepper = {x, close.bottom() - stepper, half, stepper};
    g.modeDetail = {x + half + M::stepperGap, close.bottom() - stepper, half, stepper};
}

void arrangeTall(PanelGeometry& g, float w, float h, float closeSide) {
    const PanelRect& c = g.content;
    const float inset = 0.04f * h, spacing = 0.012f * h;
    const float buttonSide = 0.08f * w;
    const float colorBlock = M::textLine + 5 + M::picker;
    // The recording format stepper sits under the music buttons, in the block's room below them.
    const float musicBlock = M::textLine + 5 + buttonSide + std::max(0.03f * h, 8 + M::stepper);
    // The Look row (switch and slider) took the room of the spacers above the sliders and the switches.
    const std::array<float, 10> rows{closeSide,       colorBlock,   M::sliderRow, M::sliderRow, M::sliderRow,
                                     M::switchHeight, M::sliderRow, flexible,     musicBlock,   flexible};
    const auto top = stack(rows, spacing, c.y + inset, c.h - 2 * inset);

    g.closeButton = {c.right() - 0.04f * w - closeSide, top[0], closeSide, closeSide};
    modeRows(g, c.x + 0.04f * w, g.closeButton.x - M::stepperGap);
    g.colorTitle = {c.x + 0.04f * w, top[1], c.w - 0.08f * w, M::textLine};
    g.picker = {c.x + 0.04f * w, top[1] + M::textLine + 5, c.w - 0.08f * w, M::picker};
    for (int i = 0; i < 3; ++i)
        g.sliders[i] = {c.x + 0.05f * w, top[2 + i], c.w - 0.1f * w, M::sliderRow};
    const float rowWidth = c.w - 0.12f * w, half = (rowWidth - 0.05f * w) / 2;
    g.switches[0] = {c.x + 0.06f * w, top[5], half, M::switchHeight};
    g.switches[1] = {c.x + 0.06f * w + half + 0.05f * w, top[5], half, M::switchHeight};
    // The Look row: the HDR switch under the auto-play switch, the render scale beside it.
    g.hdrSwitch = {c.x + 0.06f * w, top[6] + M::sliderRow - M::switchHeight, half, M::switchHeight};
    g.renderScale = {c.x + 0.06f * w + half + 0.05f * w, top[6], half, M::sliderRow};
    g.musicTitle = {c.x, top[8], c.w, M::textLine};
    g.musicButtons = buttonRow(c.centerX(), top[8] + M::textLine + 5, buttonSide, 0.05f * w);
    const float recordingWidth = std::min(c.w - 0.08f * w, 280.0f);
    g.recording = {c.centerX() - recordingWidth / 2, g.musicButtons[0].bottom() + 8, recordingWidth,
                   M::stepper};

    const bool large = w >= 600;
    g.autoPlayLabel = large ? "Auto Play" : "Auto";
    g.inverseLabel = large ? "Inverse Color" : "Inverse";
    g.tracksInTitle = large;
    g.prevNextIconSize = M::title3;
}

void arrangeWide(PanelGeometry& g, float w, float h, float closeSide) {
    const PanelRect& c = g.content;
    const float inset = 0.05f * h, spacing = 0.01f * h;
    const float available = c.h - 2 * inset;
    const float header = 0.02f * h + closeSide;
    // The two columns take their frames at most, so that the card never spills over a short window.
    const float columnHeight =
        std::max(0.0f, std::min(std::min(0.8f * h, 510.0f), available - header - spacing));
    const std::array<float, 2> outer{header, columnHeight};
    const auto top =
        stack(outer, spacing, c.y + inset + (available - stackHeight(outer, spacing)) / 2, available);

    g.closeButton = {c.right() - 0.02f * w - closeSide, top[0] + 0.02f * h, closeSide, closeSide};

    const float leftWidth = std::min(0.5f * w, 410.0f), rightWidth = std::min(0.4f * w, 330.0f);
    const float rowLeft = c.centerX() - (leftWidth + 5 + rightWidth) / 2;
    const PanelRect left{rowLeft, top[1], leftWidth, columnHeight};
    const PanelRect right{rowLeft + leftWidth + 5, top[1], rightWidth, columnHeight};
    const float pad = 0.02f * w;

    // Left: the colour block, then the sliders, 0.04 h apart, centred in the column's height.
    const float colorBlock = M::textLine + 4 + M::picker;
    const std::array<float, 3> sliderRows{M::sliderRow, M::sliderRow, M::sliderRow};
    const float slidersHeight = stackHeight(sliderRows, M::sliderColumnSpacing);
    const std::array<float, 2> leftRows{colorBlock, slidersHeight};
    const auto leftTop =
        stack(leftRows, 0.04f * h, left.centerY() - stackHeight(leftRows, 0.04f * h) / 2, left.h);
    const float innerLeft = left.x + pad, innerWidth = left.w - 2 * pad;
    g.colorTitle = {innerLeft, leftTop[0], innerWidth, M::textLine};
    g.picker = {innerLeft, leftTop[0] + M::textLine + 4, innerWidth, M::picker};
    const auto sliderTop = stack(sliderRows, M::sliderColumnSpacing, leftTop[1], slidersHeight);
    for (int i = 0; i < 3; ++i)
        g.sliders[i] = {innerLeft, sliderTop[i], innerWidth, M::sliderRow};
    modeRows(g, innerLeft, std::min(innerLeft + innerWidth, g.closeButton.x - M::stepperGap));

    // Right: the switches (0.04 h above them), then the music block with 0.05 h above and below.
    const float buttonSide = 0.05f * w;
    const float switches = 0.04f * h + 3 * M::switchHeight + 2 * 12 + 8 + M::sliderRow;
    const float music = 0.05f * h + M::textLine + 8 + buttonSide + 0.05f * h + M::stepper;
    const float rightTop = right.centerY() - (switches + music) / 2;
    const float innerRight = right.x + pad, innerRightWidth = right.w - 2 * pad;
    g.switches[0] = {innerRight, rightTop + 0.04f * h, innerRightWidth, M::switchHeight};
    g.switches[1] = {innerRight, g.switches[0].bottom() + 12, innerRightWidth, M::switchHeight};
    g.hdrSwitch = {innerRight, g.switches[1].bottom() + 12, innerRightWidth, M::switchHeight};
    g.renderScale = {innerRight, g.hdrSwitch.bottom() + 8, innerRightWidth, M::sliderRow};
    const float musicTop = rightTop + switches + 0.05f * h;
    g.musicTitle = {innerRight, musicTop, innerRightWidth, M::textLine};
    g.musicButtons = buttonRow(right.centerX(), musicTop + M::textLine + 8, buttonSide, 0.02f * w);
    g.recording = {innerRight, g.musicButtons[0].bottom() + 0.05f * h, innerRightWidth, M::stepper};

    g.autoPlayLabel = "Auto Play";
    g.inverseLabel = "Inverse Color";
    g.tracksInTitle = false;
    g.prevNextIconSize = M::headline;
}

} // namespace

PanelGeometry arrangePanel(float w, float h, bool tablet) {
    PanelGeometry g;
    g.wide = w > h;
    g.container = {0, 0, w, h};
    const float cx = w / 2, cy = h / 2;
    if (g.wide) {
        g.background = centred(cx, cy, std::min(0.92f * w, 760.0f), std::min(0.9f * h, 580.0f));
        g.content = centred(cx, cy, std::min(0.9f * w, 740.0f), std::min(0.88f * h, 570.0f));
        arrangeWide(g, w, h, M::closeFrame(tablet));
    } else {
        g.background = centred(cx, cy, std::min(0.92f * w, 600.0f), std::min(0.9f * h, 750.0f));
        g.content = centred(cx, cy, std::min(0.9f * w, 590.0f), std::min(0.88f * h, 730.0f));
        arrangeTall(g, w, h, M::closeFrame(tablet));
    }
    g.playIconSize = M::title3;
    return g;
}

TitleText musicTitle(std::int64_t trackIndex, bool withTracks) {
    TitleText text{};
    std::snprintf(text.data(), text.size(), "Music (%lld/10%s)", static_cast<long long>(trackIndex) + 1,
                  withTracks ? " Tracks" : "");
    return text;
}
