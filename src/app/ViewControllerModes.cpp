// The mode side of the view controller: the user's chosen mode (picker, keys M, Shift+M, P, B and R, command
// line), entering it in the particle field once the opening text is released, storing it at once, the colour
// choice that re-selects it, the toast (a new mode's name for 1.5 s, results for longer), the breathing guide
// and the way back from a finished programme, and the hint under the opening text.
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

constexpr std::uint64_t wellDoneMs = 4000;    // "Well done" after a programme, before the field goes back
constexpr std::uint64_t openingHintMs = 8000; // the hint under the opening text
constexpr std::uint64_t explainMs = 3500;     // a toast that says why a key did nothing

// The toast's and the guide's plate: a dark rounded backing that keeps white text readable on any picture.
void drawPlate(ImDrawList* draw, ImVec2 p0, ImVec2 p1, float alpha) {
    draw->AddRectFilled(p0, p1, IM_COL32(0, 0, 0, int(170 * alpha)), (p1.y - p0.y) / 2);
}

} // namespace

void ViewController::loadModeChoice() {
    if (!_pRenderer) return;
    modeList = modeEntries(*_pRenderer);
    drawingStyleList = drawingStyleLabels(*_pRenderer);
    breathProgramList = breathProgramLabels(*_pRenderer);
    guideWords = loadGuideWords(options.assets, languageFromEnvironment());
    openingHint = localizedString(options.assets, languageFromEnvironment(), "opening-hint",
                                  "Click to start · H for help");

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
    if (!_pRenderer || _pRenderer->getModeState() == 1) return;
    // The field starts once the opening text is released, in the remembered or chosen mode (or the one it
    // starts in): say which.
    if (!modePending && startNamed) return;
    const std::string entered = modePending ? enterChosenMode() : std::string();
    startNamed = true;
    showToast(enteredModeName(*_pRenderer, _modeChoice, int(_storedMode.drawingStyle), entered));
}

void ViewController::storeModeChoice() {
    if (!defaults) return;
    defaults->setStoredMode(_storedMode);
    defaults->synchronize();
}

void ViewController::chooseMode(const ModeChoice& choice) {
    if (!_pRenderer) return;
    if (choice.kind == ModeKind::breath && _modeChoice.kind != ModeKind::breath) breathReturn = _modeChoice;
    breathDoneUntilMs.reset();
    _modeChoice = choice;
    _storedMode = storedWith(_storedMode, choice);
    storeModeChoice();
    if (_controlsViewController) _controlsViewController->rootView().modes.chosen = choice;
    // During the opening text the choice waits; the toast names it all the same.
    modePending = true;
    const bool started = _pRenderer->getModeState() != 1;
    startNamed = startNamed || started;
    const std::string entered = started ? enterChosenMode() : std::string();
    const std::string name = enteredModeName(*_pRenderer, choice, int(_storedMode.drawingStyle), entered);
    logging::system.debug("Mode changed to: %s", name.c_str());
    showToast(name);
}

void ViewController::stepMode(int delta) {
    const int i = steppedIndex(int(modeList.size()), modeIndex(modeList, _modeChoice), delta);
    if (i >= 0) chooseMode(modeList[std::size_t(i)].choice);
}

void ViewController::nextRelaxPreset() {
    if (_modeChoice.kind != ModeKind::relax) {
        showToast("P steps through a relax group's presets: choose a Relax mode first (M or the panel)",
                  explainMs);
        return;
    }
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

void ViewController::resetField() {
    // The opening text has nothing to lay out again; the click releases it.
    if (!_pRenderer || _pRenderer->getModeState() == 1) return;
    _pRenderer->RelayOutField();
    // The size reset starts the drawing mode at its first style: the chosen one stays.
    if (_modeChoice == drawingChoice && !_pRenderer->inRelax())
        _pRenderer->setDrawingStyle(int(_storedMode.drawingStyle));
    showToast("Laid out again: " +
              enteredModeName(*_pRenderer, _modeChoice, int(_storedMode.drawingStyle), {}));
}

// ---- toast ----

void ViewController::showToast(const std::string& text, std::uint64_t forMs) {
    logging::system.debug("Toast: %s", text.c_str());
    toast.text = text;
    toast.untilMs = queue.nowMs() + forMs;
}

void ViewController::drawToast() {
    const std::uint64_t now = queue.nowMs();
    ImFont* font = interfaceFont();
    if (toast.text.empty() || now >= toast.untilMs || !font) return;
    const float size = 20.0f * interfaceScale;
    const float2 frame = _view->frameSize();
    const float pad = 6.0f * interfaceScale;
    // A long line (a file's path) wraps inside the window rather than running off it.
    const float wrap = std::max(1.0f, frame.x - 8 * pad);
    const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, wrap, toast.text.c_str());
    const ImVec2 p0(frame.x / 2 - text.x / 2 - 2 * pad, 6.0f * interfaceScale);
    const ImVec2 p1(frame.x / 2 + text.x / 2 + 2 * pad, p0.y + text.y + 2 * pad);
    // Fades out over its last 300 ms.
    const float alpha = std::min(1.0f, float(toast.untilMs - now) / 300.0f);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    drawPlate(draw, p0, p1, alpha);
    draw->AddText(font, size, ImVec2(p0.x + 2 * pad, p0.y + pad), IM_COL32(255, 255, 255, int(255 * alpha)),
                  toast.text.c_str(), nullptr, wrap);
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
        guideText = {now.code, seconds, now.breath,
                     now.code == breathFinishedCode ? guideWords[GuideWord::wellDone]
                                                    : guideLine(guideWords, *program, now)};
    }
    if (guideText.line.empty()) return;
    const float size = 22.0f * interfaceScale;
    const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, guideText.line.c_str());
    const float2 frame = _view->frameSize();
    // Above the settings card's top edge, on the toast's plate and over a faint shadow: the white ring of
    // the exercise lies right behind it.
    const float pad = 6.0f * interfaceScale;
    const ImVec2 at(frame.x / 2 - text.x / 2, 8.0f * interfaceScale + pad);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    drawPlate(draw, ImVec2(at.x - 2 * pad, at.y - pad), ImVec2(at.x + text.x + 2 * pad, at.y + text.y + pad),
              1.0f);
    draw->AddText(font, size, ImVec2(at.x + 1, at.y + 1), IM_COL32(0, 0, 0, 160), guideText.line.c_str());
    draw->AddText(font, size, at, IM_COL32(255, 255, 255, 235), guideText.line.c_str());
}

void ViewController::followBreathing() {
    if (!_pRenderer || _modeChoice.kind != ModeKind::breath || modePending ||
        !_pRenderer->inMode(PlayMode::breath) || _pRenderer->breathNow.code != breathFinishedCode) {
        breathDoneUntilMs.reset();
        return;
    }
    const std::uint64_t now = queue.nowMs();
    if (!breathDoneUntilMs) {
        logging::system.debug("Breathing programme finished: %s", guideWords[GuideWord::wellDone].c_str());
        breathDoneUntilMs = now + wellDoneMs;
    } else if (now >= *breathDoneUntilMs) {
        chooseMode(breathReturn);
    }
}

// ---- opening hint ----

void ViewController::drawOpeningHint() {
    ImFont* font = interfaceFont();
    if (!font || !_pRenderer || _pRenderer->getModeState() != 1 || openingHint.empty() || _isOptionVisible ||
        !_optionContainer.hidden)
        return;
    const std::uint64_t now = queue.nowMs();
    if (!openingHintFromMs) openingHintFromMs = now;
    const std::uint64_t shown = now - *openingHintFromMs;
    if (shown >= openingHintMs) return;
    // Fades in over its first half second and out over its last.
    const float alpha = std::min({1.0f, float(shown) / 500.0f, float(openingHintMs - shown) / 500.0f});
    const float size = 16.0f * interfaceScale;
    const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, openingHint.c_str());
    const float2 frame = _view->frameSize();
    // Under the name, which the opening text centres in the window; on a fainter plate than the toast's (the
    // particles of the text can make the whole window white).
    const float pad = 5.0f * interfaceScale;
    const ImVec2 at(frame.x / 2 - text.x / 2, frame.y * 0.72f);
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    drawPlate(draw, ImVec2(at.x - 2 * pad, at.y - pad), ImVec2(at.x + text.x + 2 * pad, at.y + text.y + pad),
              0.7f * alpha);
    draw->AddText(font, size, at, IM_COL32(225, 225, 225, int(220 * alpha)), openingHint.c_str());
}
