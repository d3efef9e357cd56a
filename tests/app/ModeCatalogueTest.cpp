// The window's mode list and its entry routine on a particle field with plain arrays as buffers: every mode
// the picker lists moves the particles, the labels, and the command line's start mode.
#include "ModeCatalogue.h"
#include "FrameTimer.h"
#include "ModeCommandLine.h"
#include "StarVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Field : public StarVertex {
  public:
    void UpdateGpuComputePreps() override {}
};

// The field as the window leaves it after the opening text, with a fixed seed and a clock moved by hand.
struct FieldRig {
    std::unique_ptr<Field> field = std::make_unique<Field>();
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 10'000'000;

    FieldRig() {
        FrameTimer::resetProcessMarks();
        field->setParticleBuffers(positions, colors);
        field->setRandomSeed(7u);
        field->setClock([this] { return nowMs; });
        field->setParticleNumber(StarVertex::particleCapacity);
        field->ResetVertex(1280, 720);
        field->setPlayMode(11);
        field->setColorMode(0);
        field->setModeState(3);
        frame();
    }
    void frame() {
        nowMs += 16;
        field->UpdateVertex();
    }
    // One finger dragged across the field, a step per frame: a mode's rule acts on it. (Without a finger
    // every mode drifts idly, so drift alone does not show that a rule exists.) A step of 13 px is a slow
    // real drag, and above the 0.5 % of the diagonal the stamp brush needs between two samples.
    void drag(int frames) {
        StarTouch& t = *field->touch;
        t.count = 1;
        t.ended = false;
        t.current[0] = t.previous[0] = {500, 300};
        t.delegate->TouchBegan();
        for (int k = 0; k < frames; ++k) {
            t.previous[0] = t.current[0];
            t.current[0] = {500 + 12.0f * float(k + 1), 300 + 6.0f * float(k + 1)};
            t.delegate->TouchMoved();
            frame();
        }
    }
};

// A relax group is listed when every one of its presets moves: the test steps through all of them.
TEST(ModeCatalogue, EveryListedModeMovesTheParticles) {
    for (const ModeChoice& choice : pickerOrder) {
        FieldRig rig;
        std::string name = applyModeChoice(*rig.field, choice, 0, 0);
        const std::size_t presets = choice.kind == ModeKind::relax ? relaxPresetCodes(choice.code).size() : 1;
        for (std::size_t p = 0; p < presets; ++p) {
            if (p > 0) name = applyModeChoice(*rig.field, choice, 0, 0); // the group's next preset
            SCOPED_TRACE(name);
            rig.drag(3);
            const std::vector<float4> before = rig.positions;
            rig.drag(10);
            int moved = 0;
            for (int i = 0; i < rig.field->particleNumber; ++i) {
                const float4 a = before[2 * i], b = rig.positions[2 * i];
                moved += std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) > 1e-3f;
            }
            if (rig.field->inMode(PlayMode::drawing)) {
                // The drawing mode moves no field: it draws the finger's stroke, as a few hundred lines or
                // as brush stamps.
                EXPECT_GT(moved + 10 * int(rig.field->frameBrushStamps().size()), 50)
                    << "a listed drawing style must draw the stroke";
                continue;
            }
            EXPECT_GT(moved, rig.field->particleNumber / 10) << "a listed mode must move the particles";
        }
    }
}

TEST(ModeCatalogue, EntriesAreLabelledFromTheFieldsNameTable) {
    FieldRig rig;
    const std::vector<ModeEntry> entries = modeEntries(*rig.field);
    ASSERT_EQ(entries.size(), pickerOrder.size());
    EXPECT_EQ(entries.front().label, "Nebulo3D");
    EXPECT_EQ(drawingStyleLabels(*rig.field),
              (std::vector<std::string>{"Style: Neon", "Style: Crayon", "Style: Paint", "Style: R.T.C"}));
    EXPECT_EQ(choiceName(*rig.field, drawingChoice, 2), "Drawing · Paint");
    EXPECT_EQ(choiceName(*rig.field, {ModeKind::breath, 0}, 0), "Breathe");
    // The drawing mode, its first style and the first colour scheme all used to read "Neon".
    const auto labelOf = [&](ModeChoice c) { return entries[std::size_t(modeIndex(entries, c))].label; };
    EXPECT_EQ(labelOf(drawingChoice), "Drawing");
    EXPECT_EQ(labelOf(relaxChoice(0)), "Relax: Boom · TripleA · Sorcerer · Atom");
}

// What the toast says after a mode was entered: a relax group by its group and the preset it stepped to, so
// that no relax preset reads like a play mode (group 4 steps through NebuloHD, Nebulo3D and the flat modes).
TEST(ModeCatalogue, TheToastNamesARelaxGroupAndItsPreset) {
    FieldRig rig;
    std::vector<std::string> group4;
    for (std::size_t p = 0; p < relaxPresetCodes(4).size(); ++p) {
        const std::string entered = applyModeChoice(*rig.field, relaxChoice(4), 0, 0);
        group4.push_back(enteredModeName(*rig.field, relaxChoice(4), 0, entered));
    }
    // One full turn of the group, from whichever preset it starts at.
    std::sort(group4.begin(), group4.end());
    EXPECT_TRUE(std::binary_search(group4.begin(), group4.end(), "Relax: NebuloHD"))
        << "its own first preset is not said twice";
    EXPECT_TRUE(std::binary_search(group4.begin(), group4.end(), "Relax: NebuloHD · Nebulo3D"));
    for (const ModeChoice& choice : pickerOrder) {
        if (choice.kind != ModeKind::play) continue;
        const std::string play =
            enteredModeName(*rig.field, choice, 0, applyModeChoice(*rig.field, choice, 0, 0));
        EXPECT_FALSE(std::binary_search(group4.begin(), group4.end(), play)) << play;
    }
    struct Case {
        ModeChoice choice;
        int style;
        std::string entered, toast;
    };
    for (const Case& c :
         {Case{relaxChoice(1), 0, "Schooling", "Relax: Flow · Schooling"},
          Case{relaxChoice(1), 0, "", "Relax: Flow"}, // waiting for the opening text
          Case{relaxChoice(3), 0, "Crayon", "Relax: Neon · Crayon"},
          Case{drawingChoice, 3, "", "Drawing · R.T.C"},
          Case{playChoice(PlayMode::nebulo3D), 0, "", "Nebulo3D"}, Case{breathChoice, 0, "", "Breathe"}})
        EXPECT_EQ(enteredModeName(*rig.field, c.choice, c.style, c.entered), c.toast);
}

TEST(ModeCatalogue, ABreathingProgrammeIsLabelledByItsLength) {
    EXPECT_EQ(breathProgramLabel(12, 1, 65), "12 breaths");
    EXPECT_EQ(breathProgramLabel(60, 1, 305), "60 breaths");
    EXPECT_EQ(breathProgramLabel(120, 3, 863), "3 cycles · 14 min");
    EXPECT_EQ(breathProgramLabel(160, 5, 1188), "5 cycles · 20 min");
}

TEST(ModeCatalogue, StoredModeAndChoiceConvertBothWays) {
    for (const ModeChoice& c : {ModeChoice{ModeKind::play, 0}, ModeChoice{ModeKind::play, 11},
                                ModeChoice{ModeKind::relax, 3}, ModeChoice{ModeKind::breath, 0}})
        EXPECT_EQ(choiceOf(storedWith(StoredMode{}, c)), c);
    const StoredMode breathing = storedWith({11, 2, 5, 1}, {ModeKind::breath, 0});
    EXPECT_EQ(breathing, (StoredMode{10, 2, 5, 1})) << "the group, programme and style stay";
}

TEST(ModeCommandLine, TheCommandLineChoosesTheStartMode) {
    struct Case {
        std::vector<std::string> args;
        std::optional<StoredMode> expected;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"--play-mode", "4"}, StoredMode{4, 0, 0, 0}},
        {{"--relax", "2"}, StoredMode{9, 2, 0, 0}},
        {{"--breath", "6"}, StoredMode{10, 0, 6, 0}},
        {{"--drawing-style", "3"}, StoredMode{7, 0, 0, 3}},
        {{"--play-mode", "11", "--drawing-style", "1"}, StoredMode{11, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        CLI::App app;
        ModeArgs args;
        addModeOptions(app, args);
        std::vector<std::string> argv(c.args.rbegin(), c.args.rend()); // CLI11 takes them last first
        ASSERT_NO_THROW(app.parse(argv));
        EXPECT_EQ(startModeOf(args), c.expected);
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--play-mode", "12"}, {"--relax", "5"}, {"--breath", "8"}, {"--relax", "1", "--breath", "2"}}) {
        CLI::App app;
        ModeArgs args;
        addModeOptions(app, args);
        std::vector<std::string> argv(bad.rbegin(), bad.rend());
        EXPECT_THROW(app.parse(argv), CLI::ParseError) << bad[0];
    }
}

// docs/modes.md maps every name of the mode table to its number and the file of its rule.
TEST(ModeTable, TheModesPageListsEveryModeByNameNumberAndFile) {
    std::ifstream in(std::string(STARLOOM_SOURCE_ASSETS) + "/../docs/modes.md");
    ASSERT_TRUE(in) << "docs/modes.md";
    std::stringstream page;
    page << in.rdbuf();
    for (const ModeInfo& m : modeTable) {
        const std::string row = "| " + std::string(m.name) + " | " + std::to_string(code(m.mode)) + " | `" +
                                std::string(m.source) + "` |";
        EXPECT_NE(page.str().find(row), std::string::npos) << "docs/modes.md lacks the row " << row;
    }
}

} // namespace
