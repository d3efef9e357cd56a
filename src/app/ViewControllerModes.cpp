// The mode side of the view controller: the user's chosen mode (picker, keys M, Shift+M, P and B, command
// line), entering it in the particle field once the opening text is released, storing it at once, the colour
// choice that re-selects it, and the name of a new mode shown at the top of the window for 1.5 s.
#include "ViewController.h"

#include "Localization.h"
#include "Log.h"
#include "ModeCatalogue.h"
#include "PanelController.h"
#include "StarRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

namespace {

constexpr std::uint64_t toastMs = 1500;

} // namespace

void ViewController::loadModeChoice() {
    if (!_pRenderer) return;
    modeList = modeEntries(*_pRenderer);
    drawingStyleList = drawingStyleLabels(*_pRenderer);
    breathProgramList = breathProgramLabels(*_pRenderer);
    guideWords = loadGuideWords(options.assets, languageFromEnvironment());

    if (options.startMode) {
        _storedMode = *options.startMode;
    } else {
        _storedMode = defaults ? defaults->storedMode() : StoredMode{};
        if (modeIndex(modeList, choiceOf(_storedMode)) < 0) {
            logging::system.debug(
                "Preferences: the stored mode %ld is not offered here; starting in the 3D field",
                long(_storedMode.playMode));
            _storedMode.playMode = StoredMode{}.playMode;
        }
    }
    _modeChoice = choiceOf(_storedMode);
    // The field starts in the 3D mode under the opening text; another choice waits until the text is
    // released.
    modePending = _modeChoice != startChoice;
    enterPendingMode();
}

std::string ViewController::enterChosenMode() {
    modePending = false;
    const bool wasRelaxing = _pRenderer->inRelax();
    std::string name = applyModeChoice(*_pRenderer, _modeChoice, int(_storedMode.drawingStyle),
                                       int(_storedMode.breathProgram));
    if (wasRelaxing && !_pRenderer->inRelax()) {
        // The relax sequences set their own count, length and size; the user's come back with the other
        // modes.
        _pRenderer->setParticleNumber(
            int(std::clamp<std::int64_t>(_particleNumber, 0, Preferences::maxParticleNumber)));
        _pRenderer->setParticleLength(float(_particleLength));
        _pRenderer->setParticleSize(float(_particleWidth));
    }
    return name;
}

void ViewController::enterPendingMode() {
    if (modePending && _pRenderer && _pRenderer->getModeState() != 1) enterChosenMode();
}

void ViewController::storeModeChoice() {
    if (!defaults) return;
    defaults->setStoredMode(_storedMode);
    defaults->synchronize();
}

void ViewController::chooseMode(const ModeChoice& choice) {
    if (!_pRenderer) return;
    _modeChoice = choice;
    _storedMode = storedWith(_storedMode, choice);
    storeModeChoice();
    if (_controlsViewController) _controlsViewController->rootView().modes.chosen = choice;
    // During the opening text the choice waits; the toast names it all the same.
    modePending = true;
    std::string name = _pRenderer->getModeState() == 1 ? std::string() : enterChosenMode();
    if (name.empty()) name = choiceName(*_pRenderer, choice, int(_storedMode.drawingStyle));
    logging::system.debug("Mode changed to: %s", name.c_str());
    showToast(name);
}

void ViewController::stepMode(int delta) {
    const int i = steppedIndex(int(modeList.size()), modeIndex(modeList, _modeChoice), delta);
    if (i >= 0) chooseMode(modeList[std::size_t(i)].choice);
}

void ViewController::nextRelaxPreset() {
    if (_modeChoice.kind != ModeKind::relax) return;
    chooseMode(_modeChoice); // a relax group steps to its next preset each time it is entered
}

void ViewController::startBreathing() {
    chooseMode(breathChoice);
}

void ViewController::chooseDrawingStyle(int style) {
    _storedMode.drawingStyle = style;
    if (_modeChoice == drawingChoice)
        chooseMode(_modeChoice);
    else
        storeModeChoice();
}

void ViewController::chooseBreathProgram(int programme) {
    _storedMode.breathProgram = programme;
    if (_modeChoice.kind == ModeKind::breath)
        chooseMode(_modeChoice); // starts again with the new programme
    else
        storeModeChoice();
}

void ViewController::reselectChosenMode() {
    if (!_pRenderer || _pRenderer->inRelax()) return; // a relax sequence or breathing keeps running as it is
    // A choice still waiting for the opening text to go is not in the field yet: the field is in the mode it
    // starts in.
    const ModeChoice inField = modePending || _modeChoice.kind != ModeKind::play ? startChoice : _modeChoice;
    (void)_pRenderer->setPlayMode(inField.code);
}

ModeOptions ViewController::modeOptions() const {
    ModeOptions o;
    o.entries = modeList;
    o.drawingStyles = drawingStyleList;
    o.breathPrograms = breathProgramList;
    o.chosen = _modeChoice;
    o.drawingStyle = int(_storedMode.drawingStyle);
    o.breathProgram = int(_storedMode.breathProgram);
    return o;
}

ModeCallbacks ViewController::modeCallbacks() {
    std::weak_ptr<ViewController*> weak = callbackTarget;
    return ModeCallbacks{
        [weak](ModeChoice c) {
            if (auto self = weak.lock()) (*self)->chooseMode(c);
        },
        [weak](int style) {
            if (auto self = weak.lock()) (*self)->chooseDrawingStyle(style);
        },
        [weak](int programme) {
            if (auto self = weak.lock()) (*self)->chooseBreathProgram(programme);
        },
    };
}

// ---- toast ----

void ViewController::showToast(const std::string& text) {
    toast.text = text;
    toast.untilMs = queue.nowMs() + toastMs;
}

void ViewController::drawToast() {
    const std::uint64_t now = queue.nowMs();
    ImFont* font = interfaceFont();
    if (toast.text.empty() || now >= toast.untilMs || !font) return;
    const float size = 20.0f * interfaceScale;
    const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, toast.text.c_str());
    const float2 frame = _view->frameSize();
    const float pad = 6.0f * interfaceScale;
    const ImVec2 p0(frame.x / 2 - text.x / 2 - 2 * pad, 6.0f * interfaceScale);
    const ImVec2 p1(frame.x / 2 + text.x / 2 + 2 * pad, p0.y + text.y + 2 * pad);
    // Fades out over its last 300 ms.
    const float alpha = std::min(1.0f, float(toast.untilMs - now) / 300.0f);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(p0, p1, IM_COL32(0, 0, 0, int(140 * alpha)), (p1.y - p0.y) / 2);
    draw->AddText(font, size, ImVec2(p0.x + 2 * pad, p0.y + pad), IM_COL32(255, 255, 255, int(255 * alpha)),
                  toast.text.c_str());
}

// ---- breathing guide ----

void ViewController::drawBreathingGuide() {
    ImFont* font = interfaceFont();
    if (!font || !_pRenderer || _modeChoice.kind != ModeKind::breath || modePending ||
        !_pRenderer->inMode(PlayMode::breath))
        return;
    if (queue.nowMs() < toast.untilMs) return; // the toast takes the line for its 1.5 s
    const BreathProgram* program = findBreathProgram(_pRenderer->breathProgram);
    if (!program) return;
    const BreathPhase& now = _pRenderer->breathNow;
    const int seconds = int(std::ceil(std::max(0.0f, now.secondsLeft)));
    if (now.code != guideText.code || seconds != guideText.seconds || now.breath != guideText.breath) {
        guideText = {now.code, seconds, now.breath, guideLine(guideWords, *program, now)};
    }
    if (guideText.line.empty()) return;
    const float size = 22.0f * interfaceScale;
    const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, guideText.line.c_str());
    const float2 frame = _view->frameSize();
    // Above the settings card's top edge; soft white over a faint shadow so it reads on any picture.
    const ImVec2 at(frame.x / 2 - text.x / 2, 8.0f * interfaceScale);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddText(font, size, ImVec2(at.x + 1, at.y + 1), IM_COL32(0, 0, 0, 160), guideText.line.c_str());
    draw->AddText(font, size, at, IM_COL32(255, 255, 255, 220), guideText.line.c_str());
}
