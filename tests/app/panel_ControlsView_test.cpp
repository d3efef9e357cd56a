// ControlsView driven through a headless Dear ImGui context (no renderer: draw lists are built, not drawn),
// with the pointer moved and pressed frame by frame: what each control reports through its callback, and
// when.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ControlsView.h"
#include "PanelLayout.h"

namespace {

// Everything the callbacks reported, in order, as readable entries.
struct Recorder {
    std::vector<std::string> calls;
    ControlsCallbacks callbacks() {
        auto note = [this](std::string s) { calls.push_back(std::move(s)); };
        return ControlsCallbacks{
            [=](float v) { note("tail " + std::to_string(v)); },
            [=](std::int64_t n) { note("num " + std::to_string(n)); },
            [=](float v) { note("thickness " + std::to_string(v)); },
            [=](bool b) { note(std::string("auto ") + (b ? "on" : "off")); },
            [=](bool b) { note(std::string("inverse ") + (b ? "on" : "off")); },
            [=](std::int64_t m) { note("color " + std::to_string(m)); },
            [=] { note("play"); },
            [=] { note("stop"); },
            [=] { note("previous"); },
            [=] { note("next"); },
            [=] { note("close"); },
        };
    }
};

class ImGuiPanel : public testing::Test {
  protected:
    void SetUp() override {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = size;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h); // builds the atlas; nothing is uploaded
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // One frame with the pointer at `pos` (points), pressed or not.
    void frame(ControlsView& view, ImVec2 pos, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        view.draw(size, false, PanelCanvas{});
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::Render();
    }
    void click(ControlsView& view, ImVec2 pos) {
        frame(view, pos, false);
        frame(view, pos, true);
        frame(view, pos, false);
    }
    void drag(ControlsView& view, ImVec2 from, ImVec2 to, int steps) {
        frame(view, from, false);
        frame(view, from, true);
        for (int i = 1; i <= steps; ++i) {
            float t = float(i) / float(steps);
            frame(view, ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
        }
        frame(view, to, false);
    }
    static ImVec2 centre(const PanelRect& r) { return ImVec2(r.centerX(), r.centerY()); }
    // The point on a slider row's track where the value is `t` of the range (the knob travels 14 points in).
    static ImVec2 onTrack(const PanelRect& row, double t) {
        const double x0 = row.x + 14.0, x1 = row.right() - 14.0;
        return ImVec2(float(x0 + t * (x1 - x0)), row.y + PanelMetrics::textLine + PanelMetrics::sliderGap +
                                                     PanelMetrics::sliderTrack / 2);
    }

    ImVec2 size{390, 844};
    PanelGeometry g = arrangePanel(390, 844, false);
    ImGuiContext* context = nullptr;
    Recorder rec;
};

TEST_F(ImGuiPanel, SlidersReportWhenADragBeginsAndEndsOnly) {
    ControlsView view(ControlsValues{}, rec.callbacks());
    // Count slider from its top end down to about 1234: 40000 at the touch, the value truncated toward zero
    // at the release. ImGui puts the pointer on whole points, so pick a point whose value has a fraction
    // above one half, where truncating and rounding differ.
    const PanelRect& row = g.sliders[0];
    const double x0 = row.x + 14.0, x1 = row.right() - 14.0;
    double x = std::floor(x0 + (1234.0 - 1.0) / 39999.0 * (x1 - x0));
    double value = 0;
    for (;; x += 1) {
        value = 1.0 + float((float(x) - float(x0)) / (float(x1) - float(x0))) * 39999.0f;
        if (value - std::floor(value) > 0.5) break;
    }
    drag(view, onTrack(row, 1.0), ImVec2(float(x), onTrack(row, 0).y), 12);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], "num 40000");
    EXPECT_EQ(rec.calls[1], "num " + std::to_string(std::int64_t(std::floor(value))));
    EXPECT_EQ(view.particleNumber, std::int64_t(std::floor(value)));

    rec.calls.clear();
    drag(view, onTrack(g.sliders[2], (3.0 - 1.0) / 9.0), onTrack(g.sliders[2], 1.0), 8);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], "thickness 3.000000");
    EXPECT_EQ(rec.calls[1], "thickness 10.000000");

    rec.calls.clear();
    drag(view, onTrack(g.sliders[1], 0.0), onTrack(g.sliders[1], -0.5), 3); // past the end: clamped
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_FLOAT_EQ(view.particleLength, 0.79f);
}

TEST_F(ImGuiPanel, PickerReportsOnlyChangesAndAnUnknownSchemeSelectsNothing) {
    ControlsValues values;
    values.playMode = 5; // stored outside 0..2
    ControlsView view(values, rec.callbacks());
    const float third = g.picker.w / 3;
    auto segment = [&](int i) { return ImVec2(g.picker.x + third * (float(i) + 0.5f), g.picker.centerY()); };
    click(view, segment(2));
    click(view, segment(2)); // already selected: no change, no report
    click(view, segment(0));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"color 2", "color 0"}));
    EXPECT_EQ(view.playMode, 0);
}

TEST_F(ImGuiPanel, SwitchesReportUserChangesAndPushedChanges) {
    ControlsView view(ControlsValues{}, rec.callbacks());
    click(view, centre(g.switches[0]));
    click(view, centre(g.switches[1]));
    view.setAutoPlayEnabled(false); // a push reports like a user change
    view.setInverseEnabled(true);   // unchanged: nothing to report
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"auto on", "inverse on", "auto off"}));
}

TEST_F(ImGuiPanel, MusicButtonsCallThenStepTheirOwnTrackWithWrap) {
    ControlsValues values;
    values.musicTrack = 9;
    ControlsView view(values, rec.callbacks());
    click(view, centre(g.musicButtons[2]));
    EXPECT_EQ(view.musicTrack, 0); // the title names track 1 at once
    click(view, centre(g.musicButtons[0]));
    EXPECT_EQ(view.musicTrack, 9);
    click(view, centre(g.musicButtons[1]));
    EXPECT_TRUE(view.isPlaying);
    click(view, centre(g.musicButtons[1]));
    EXPECT_FALSE(view.isPlaying);
    click(view, centre(g.closeButton));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"next", "previous", "play", "stop", "close"}));
}

// Three entries of each kind; the drawing mode and the breathing exercise carry a detail choice.
ModeOptions threeKinds() {
    ModeOptions o;
    o.entries = {{{ModeKind::play, 11}, "Nebulo3D"},
                 {{ModeKind::play, 7}, "Neon", ModeDetail::drawingStyle},
                 {{ModeKind::relax, 0}, "Boom · TripleA · Sorcerer · Atom"},
                 {{ModeKind::breath, 0}, "Breathe", ModeDetail::breathProgram}};
    o.drawingStyles = {"Neon", "Crayon", "Paint", "R.T.C"};
    o.breathPrograms = {"12 breaths", "24 breaths"};
    return o;
}

TEST_F(ImGuiPanel, ModeStepperReportsEveryEntryInOrderAndWraps) {
    ControlsValues values;
    values.modes = threeKinds();
    ControlsView view(values, rec.callbacks());
    std::vector<std::string> chosen;
    view.callbacks.mode.onChooseMode = [&](ModeChoice c) {
        chosen.push_back(std::to_string(int(c.kind)) + ":" + std::to_string(c.code));
    };
    const PanelRect& s = g.modeStepper;
    const ImVec2 next(s.right() - s.h / 2, s.centerY()), previous(s.x + s.h / 2, s.centerY());
    for (int i = 0; i < 4; ++i)
        click(view, next);
    click(view, previous);
    EXPECT_EQ(chosen, (std::vector<std::string>{"0:7", "1:0", "2:0", "0:11", "2:0"}));
    EXPECT_TRUE(rec.calls.empty()) << "no other control reacted";
}

TEST_F(ImGuiPanel, DetailStepperStepsTheStyleOfTheDrawingModeAndTheProgrammeOfBreathing) {
    ControlsValues values;
    values.modes = threeKinds();
    values.modes.chosen = {ModeKind::play, 11};
    ControlsView view(values, rec.callbacks());
    std::vector<std::string> details;
    view.callbacks.mode.onChooseDrawingStyle = [&](int s) {
        details.push_back("style " + std::to_string(s));
    };
    view.callbacks.mode.onChooseBreathProgram = [&](int k) {
        details.push_back("programme " + std::to_string(k));
    };
    const PanelRect& d = g.modeDetail;
    const ImVec2 next(d.right() - d.h / 2, d.centerY()), previous(d.x + d.h / 2, d.centerY());
    click(view, next); // the 3D field has no detail: nothing to step
    view.modes.chosen = {ModeKind::play, 7};
    click(view, previous);
    click(view, next);
    view.modes.chosen = {ModeKind::breath, 0};
    click(view, next);
    click(view, next);
    EXPECT_EQ(details, (std::vector<std::string>{"style 3", "style 0", "programme 1", "programme 0"}));
}

TEST(ModeSteps, SteppedIndexWrapsAndEntersFromAnUnlistedMode) {
    EXPECT_EQ(steppedIndex(4, 3, 1), 0);
    EXPECT_EQ(steppedIndex(4, 0, -1), 3);
    EXPECT_EQ(steppedIndex(4, -1, 1), 0);
    EXPECT_EQ(steppedIndex(4, -1, -1), 3);
    EXPECT_EQ(steppedIndex(0, 0, 1), -1);
    EXPECT_EQ(steppedIndex(1, 0, 1), 0);
}

TEST(ModeSteps, ALongLabelKeepsTheLeadingNamesThatFitWithAnEllipsis) {
    const auto width = [](std::string_view text) { return float(text.size()); }; // one unit per byte
    const std::string_view label = "Boom · TripleA · Sorcerer · Atom";           // "·" is two bytes
    const std::size_t ellipsis = labelEllipsis.size();
    struct Case {
        float room;
        std::size_t kept;
    };
    for (const Case& c :
         {Case{float(label.size()), label.size()},
          Case{float(std::string_view("Boom · TripleA").size() + ellipsis), 15},
          Case{float(std::string_view("Boom · TripleA").size() + ellipsis - 1), 4},
          Case{float(4 + ellipsis), 4}, Case{3, label.size()}}) // not even "Boom …": the whole label, clipped
        EXPECT_EQ(fittedLabelLength(label, c.room, width), c.kept) << "room " << c.room;
}

TEST_F(ImGuiPanel, TheCardIsDrawnBlackAtFortyPercentWithRadius20) {
    ControlsView view(ControlsValues{}, rec.callbacks());
    frame(view, ImVec2(-100, -100), false);
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    ASSERT_GT(data->CmdListsCount, 0);
    // The first shape of the panel window is the card: black vertices at alpha 0.4 spanning the background.
    const ImDrawList* list = data->CmdLists[0];
    ASSERT_GT(list->VtxBuffer.Size, 0);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    int cardVertices = 0;
    for (const ImDrawVert& v : list->VtxBuffer) {
        if (v.col != IM_COL32(0, 0, 0, 102)) continue;
        ++cardVertices;
        minX = std::min(minX, v.pos.x), maxX = std::max(maxX, v.pos.x);
        minY = std::min(minY, v.pos.y), maxY = std::max(maxY, v.pos.y);
    }
    ASSERT_GT(cardVertices, 8); // rounded corners add vertices
    // The anti-aliased fill draws the shape's own colour half a pixel inside its edge (the fringe outside it
    // fades to transparent), so the card's vertices lie half a pixel within the background on every side.
    // The margin is far from both an edge on the background and one a whole pixel in.
    constexpr float inset = 0.5f, margin = 0.2f;
    EXPECT_NEAR(minX, g.background.x + inset, margin);
    EXPECT_NEAR(maxX, g.background.x + g.background.w - inset, margin);
    EXPECT_NEAR(minY, g.background.y + inset, margin);
    EXPECT_NEAR(maxY, g.background.y + g.background.h - inset, margin);
}

} // namespace

TEST_F(ImGuiPanel, RecordingFormatStepperReportsEachFormatAndWraps) {
    ControlsValues values;
    values.recordingFormat = 3;
    ControlsView view(values, rec.callbacks());
    std::vector<std::int64_t> chosen;
    view.callbacks.onRecordingFormat = [&](std::int64_t f) { chosen.push_back(f); };
    const PanelRect& s = g.recording;
    const ImVec2 next(s.right() - s.h / 2, s.centerY()), previous(s.x + s.h / 2, s.centerY());
    click(view, next);
    click(view, next);
    click(view, previous);
    click(view, previous);
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{4, 0, 4, 3}));
    EXPECT_TRUE(rec.calls.empty()) << "no other control reacted";
}
