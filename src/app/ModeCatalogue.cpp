// See ModeCatalogue.h.
#include "ModeCatalogue.h"

#include "StarVertex.h"

#include <cmath>
#include <cstdio>

namespace {

// Looks the code up in the field's modeNames; a code with no entry reads as "Mode " and its
// number, so an unnamed code 7 gives "Mode 7".
std::string nameOf(const StarVertex& field, int code) {
    auto it = field.modeNames.find(code);
    return it != field.modeNames.end() ? it->second : "Mode " + std::to_string(code);
}

} // namespace

// A play choice other than the drawing mode takes the built-in name of its PlayMode when
// playModeOf knows the code, and the field's name otherwise. A relax choice lists every preset of
// its group. The breath choice ignores its code. Only the drawing mode reads drawingStyle, so
// other callers may pass any style.
std::string choiceName(const StarVertex& field, const ModeChoice& choice, int drawingStyle) {
    switch (choice.kind) {
    case ModeKind::play:
        // The drawing mode is named by the preset that presetCode gives for its style: "Drawing",
        // the separator, then that preset's name.
        if (choice == drawingChoice)
            return std::string(drawingModeLabel) + std::string(labelSeparator) +
                   nameOf(field, presetCode(drawingStyle, PlayMode::drawing));
        if (const std::optional<PlayMode> mode = playModeOf(choice.code)) return std::string(modeName(*mode));
        return nameOf(field, choice.code);
    case ModeKind::relax: {
        std::string label;
        // For a group whose presets have codes p and q this builds relaxPrefix + name(p) +
        // separator + name(q). A group with no presets gives an empty label.
        for (int code : relaxPresetCodes(choice.code))
            label += (label.empty() ? std::string(relaxPrefix) : std::string(labelSeparator)) +
                     nameOf(field, code);
        return label;
    }
    case ModeKind::breath:
        return std::string(modeName(PlayMode::breath));
    }
    return {};
}

std::vector<ModeEntry> modeEntries(const StarVertex& field) {
    std::vector<ModeEntry> entries;
    entries.reserve(pickerOrder.size());
    for (const ModeChoice& choice : pickerOrder) {
        // The detail tells which extra control an entry carries: the style stepper, the programme
        // choice, or none. The drawing entry shows the plain label because its style is shown
        // apart. Every other entry passes style 0, which choiceName never reads for them.
        const ModeDetail detail = choice == drawingChoice  ? ModeDetail::drawingStyle
                                  : choice == breathChoice ? ModeDetail::breathProgram
                                                           : ModeDetail::none;
        // The drawing mode's style has a stepper of its own under the entry.
        entries.push_back(
            {choice, choice == drawingChoice ? std::string(drawingModeLabel) : choiceName(field, choice, 0),
             detail});
    }
    return entries;
}

std::vector<std::string> drawingStyleLabels(const StarVertex& field) {
    // The drawing presets are the drawing mode with the style as their variant.
    std::vector<std::string> labels;
    // There is one label per style number from 0 to drawingStyleCount - 1, so a label's index is
    // its style.
    for (int style = 0; style < drawingStyleCount; ++style)
        labels.push_back(std::string(drawingStylePrefix) +
                         nameOf(field, presetCode(style, PlayMode::drawing)));
    return labels;
}

std::string relaxGroupName(const StarVertex& field, int group) {
    const std::span<const int> presets = relaxPresetCodes(group);
    // A group without presets falls back to "Mode " and its group number, as nameOf does for an
    // unnamed code.
    return presets.empty() ? "Mode " + std::to_string(group) : nameOf(field, presets.front());
}

std::string enteredModeName(const StarVertex& field, const ModeChoice& choice, int drawingStyle,
                            const std::string& entered) {
    if (choice.kind != ModeKind::relax) return choiceName(field, choice, drawingStyle);
    const std::string group = relaxGroupName(field, choice.code);
    std::string name = std::string(relaxPrefix) + group;
    // The entered preset is added only when it is known and differs from the group's name. With
    // group "Flow", entered "Schooling" gives "Relax: Flow", the separator, then "Schooling".
    // Entered "Flow" or empty gives just "Relax: Flow".
    if (!entered.empty() && entered != group) name += std::string(labelSeparator) + entered;
    return name;
}

std::vector<std::string> breathProgramLabels(const StarVertex&) {
    std::vector<std::string> labels;
    for (int key = 0; key < breathProgramCount; ++key) {
        const BreathProgram* p = findBreathProgram(key);
        // The loop stops at the first number with no programme, so each label's index is its
        // programme number and the list may be shorter than breathProgramCount.
        if (!p) break;
        int breaths = 0;
        // Intro and closing count once. Each counted cycle k adds breaths[k] × (breatheIn +
        // breatheOut), plus segmentD, segmentE[k], segmentF and the pause. Cycles beyond the
        // breaths list add nothing.
        double seconds = p->intro + p->closing;
        for (int k = 0; k < p->cycles && k < int(p->breaths.size()); ++k) {
            breaths += p->breaths[std::size_t(k)];
            seconds += p->breaths[std::size_t(k)] * double(p->breatheIn + p->breatheOut) + p->segmentD +
                       p->segmentE[std::size_t(k)] + p->segmentF + p->pause;
        }
        labels.push_back(breathProgramLabel(breaths, p->cycles, seconds));
    }
    return labels;
}

std::string breathProgramLabel(int breaths, int cycles, double seconds) {
    char text[48];
    // A single cycle shows only its breath count. More cycles show the minutes rounded to the
    // nearest, so 3 cycles over 830 s read "3 cycles · 14 min".
    if (cycles <= 1)
        std::snprintf(text, sizeof text, "%d breaths", breaths);
    else
        std::snprintf(text, sizeof text, "%d cycles · %d min", cycles, int(std::lround(seconds / 60.0)));
    return text;
}

std::string applyModeChoice(StarVertex& field, const ModeChoice& choice, int drawingStyle,
                            int breathProgram) {
    switch (choice.kind) {
    case ModeKind::play:
        // Out of any relax sequence: its virtual fingers would otherwise keep driving the field.
        field.leaveRelax();
        // The style is set before the mode is selected, so the drawing mode is entered with it
        // already in place.
        if (choice == drawingChoice) field.setDrawingStyle(drawingStyle);
        field.setPlayMode(choice.code);
        // A fresh canvas: cleared after the mode's figure is laid out, so none of its lines stays.
        if (choice == drawingChoice) field.ClearDrawing();
        return choiceName(field, choice, drawingStyle);
    case ModeKind::relax:
        // Into the relax sequences: the particles start from the relax layout, as after a size change.
        if (field.enterRelax() && field.getModeState() != 1) field.LayoutRelax();
        // The returned name is setPlayMode's own, and enteredModeName compares it with the group
        // name.
        return field.setPlayMode(choice.code);
    case ModeKind::breath:
        // The exercise starts at once, without waiting for a touch.
        field.enterRelax();
        field.setBreathProgram(breathProgram);
        field.setModeState(3);
        field.setPlayMode(PlayMode::breath);
        return choiceName(field, choice, drawingStyle);
    }
    return {};
}

std::string enterStoredMode(StarVertex& field, const StoredMode& mode) {
    return applyModeChoice(field, choiceOf(mode), int(mode.drawingStyle), int(mode.breathProgram));
}

// The two sentinel play-mode values stand for a relax group (taken from relaxGroup) and for the
// breathing exercise. Any other value is a play mode with that code.
ModeChoice choiceOf(const StoredMode& stored) {
    switch (stored.playMode) {
    case StoredMode::relaxPlayMode:
        return {ModeKind::relax, int(stored.relaxGroup)};
    case StoredMode::breathPlayMode:
        return breathChoice;
    default:
        return {ModeKind::play, int(stored.playMode)};
    }
}

// Only the fields the choice governs change on the copy. Choosing a play mode keeps the stored
// relax group, and choosing breath keeps the stored programme, so switching back finds them as
// they were.
StoredMode storedWith(StoredMode stored, const ModeChoice& choice) {
    switch (choice.kind) {
    case ModeKind::play:
        stored.playMode = choice.code;
        break;
    case ModeKind::relax:
        stored.playMode = StoredMode::relaxPlayMode;
        stored.relaxGroup = choice.code;
        break;
    case ModeKind::breath:
        stored.playMode = StoredMode::breathPlayMode;
        break;
    }
    return stored;
}
