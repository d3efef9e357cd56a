// The settings panel side of the view controller: building the panel through SettingsHandler, showing and
// hiding it with 0.5 s fades, closing it (which stores the four preferences), the callbacks through which it
// changes the particle field, the pushes of music and switch state into a live panel, and drawing it with
// ImGui inside the container each frame.
#include "ViewController.h"

#include "FontMatch.h"
#include "ImGuiLayer.h"
#include "Log.h"
#include "PanelController.h"
#include "PanelLayout.h"
#include "Preferences.h"
#include "SettingsHandler.h"
#include "StarRenderer.h"
#include "Texture.h"
#include "UiImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <imgui.h>
#include <imgui_internal.h>

// The panel's fonts and close image, loaded once per interface idiom.
struct PanelResources {
    ImFont* text = nullptr;
    ImFont* bold = nullptr;
    bool fontsTried = false;
    std::shared_ptr<gpu::Texture> closeImage;
    bool closeImageTablet = false;
    bool closeImageTried = false;
    ImVector<ImWchar> extraGlyphs; // held while the atlas may be rebuilt: ImGui keeps the pointer
};

namespace {

constexpr double fadeSeconds = 0.5;

const char* onOff(bool b) {
    return b ? "ON" : "OFF";
}

std::string trackName(std::uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%ld.mp3", static_cast<long>(index) + 1);
    return name;
}

// The panel's two faces, DejaVu Sans and its bold (fonts-dejavu-core) or fontconfig's nearest, at the sizes
// it draws (rasterised for the display's pixels); ImGui's built-in font stands in when there is no font.
// Characters of `text` beyond Latin-1 (the translated guide in Japanese, Korean or Chinese) come from Noto
// Sans CJK, merged into the text face with only those glyphs, so the atlas stays small.
void mergeExtraGlyphs(PanelResources& r, const std::filesystem::path& assets, const std::string& text,
                      float size) {
    ImFontGlyphRangesBuilder builder;
    builder.AddText(text.c_str());
    bool beyondLatin1 = false;
    for (ImWchar c = 0x100; c < IM_UNICODE_CODEPOINT_MAX && !beyondLatin1; ++c)
        beyondLatin1 = builder.GetBit(c);
    if (!beyondLatin1) return;
    std::error_code ec;
    for (const std::filesystem::path& font :
         {assets / "fonts/NotoSansCJK-Regular.ttc",
          std::filesystem::path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")}) {
        if (!std::filesystem::exists(font, ec)) continue;
        builder.BuildRanges(&r.extraGlyphs);
        ImFontConfig config;
        config.MergeMode = true;
        ImGui::GetIO().Fonts->AddFontFromFileTTF(font.c_str(), size, &config, r.extraGlyphs.Data);
        return;
    }
    logging::system.debug("Warning: no font with the guide's characters (Noto Sans CJK); they show as boxes");
}

void loadPanelFonts(PanelResources& r, double pixelsPerPoint, const std::filesystem::path& assets,
                    const std::string& extraText) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    if (io.Fonts->Locked) return; // inside a frame: the next build outside one adds them
    r.fontsTried = true;
    const float scale = static_cast<float>(std::clamp(pixelsPerPoint, 1.0, 8.0));
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault(); // keep ImGui's own font the default one
    const auto face = [&io](const char* pattern, float size) -> ImFont* {
        const std::string file = fontconfigMatch(pattern);
        std::error_code ec;
        if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return nullptr;
        return io.Fonts->AddFontFromFileTTF(file.c_str(), size);
    };
    r.text = face("DejaVu Sans", 15.0f * scale);
    if (r.text) mergeExtraGlyphs(r, assets, extraText, 15.0f * scale);
    r.bold = face("DejaVu Sans:bold", 20.0f * scale);
    if (!r.text || !r.bold)
        logging::system.warn(
            "Warning: fontconfig found no font for the settings panel; it uses the built-in font");
    ImGuiLayer::reloadFontAtlas();
}

} // namespace

// ---- building the panel ----

ViewController::ProviderQueueBinding::~ProviderQueueBinding() {
    if (lent && SettingsViewProvider::mainQueue == lent) SettingsViewProvider::mainQueue = nullptr;
}

void ViewController::setupSettingsControls() {
    if (!panelResources) panelResources = std::make_shared<PanelResources>();
    if (!panelResources->fontsTried) {
        std::string guideText;
        for (const std::string& word : guideWords.text)
            guideText += word;
        loadPanelFonts(*panelResources, _view->contentScaleFactor() * interfaceScale, options.assets,
                       guideText);
    }
    if (!callbackTarget) callbackTarget = std::make_shared<ViewController*>(this);
    SettingsViewProvider::mainQueue = providerQueue.lent = &queue;

    // 1. Eleven callbacks, each holding the controller weakly: once it is gone they do nothing.
    std::weak_ptr<ViewController*> weak = callbackTarget;
    auto with = [weak](auto action) {
        return [weak, action](auto... args) {
            if (auto self = weak.lock()) action(**self, args...);
        };
    };
    ControlsCallbacks callbacks{
        with([](ViewController& vc, float v) { vc.updateParticleTail(v); }),
        with([](ViewController& vc, std::int64_t n) { vc.updateParticleNum(n); }),
        with([](ViewController& vc, float v) { vc.updateParticleThickness(v); }),
        with([](ViewController& vc, bool b) { vc.toggleAutoPlay(b); }),
        with([](ViewController& vc, bool b) { vc.toggleInverse(b); }),
        with([](ViewController& vc, std::int64_t m) { vc.updateColorMode(m); }),
        with([](ViewController& vc) { vc.playMusic(); }),
        with([](ViewController& vc) { vc.stopMusic(); }),
        with([](ViewController& vc) { vc.previousTrack(); }),
        with([](ViewController& vc) { vc.nextTrack(); }),
        with([](ViewController& vc) { vc.closeOptionView(); }),
        modeCallbacks(),
        // The format F9 records in: stored at once, read by the next recording.
        with([](ViewController& vc, std::int64_t format) {
            if (Preferences* stored = vc.userDefaults()) {
                stored->setRecordingFormat(format);
                stored->synchronize();
            }
        }),
        LookCallbacks{with([](ViewController& vc, bool b) { vc.toggleHdrTrails(b); }),
                      with([](ViewController& vc, float f) { vc.updateRenderScale(f); })},
    };

    // 2-3. A new panel from the controller's fields.
    ControlsValues values;
    values.playMode = _playMode;
    values.particleLength = static_cast<float>(_particleLength);
    values.particleNumber = _particleNumber;
    values.maxParticleNumber = _maxParticleNumber;
    values.particleWidth = static_cast<float>(_particleWidth);
    values.musicTrack = _musicTrackNumber;
    values.isAutoPlayEnabled = _currentAutoPlayState;
    values.isInverseEnabled = _currentInverseState;
    values.isPlaying = _appMusicPlaying;
    values.modes = modeOptions();
    values.recordingFormat = defaults ? defaults->recordingFormat() : 0;
    values.isHdrEnabled = _look.hdrTrails;
    values.renderScale = static_cast<float>(_look.renderScale);
    _controlsViewController = SettingsHandler::createSettingsController(values, std::move(callbacks));

    // 4-5. The new panel fills the container, replacing whatever was in it.
    const Rect& c = _optionContainer.frame;
    _controlsViewController->frame = {0, 0, c.width, c.height};
    if (containerSubview) containerSubview->inContainer = false;
    containerSubview = _controlsViewController;
    containerSubview->inContainer = true;

    // 7. The switch values reach the field again (each logs its line).
    toggleAutoPlay(_currentAutoPlayState);
    toggleInverse(_currentInverseState);
}

// ---- showing, hiding, closing ----

void ViewController::fadeContainer(float to, std::function<void()> completion) {
    ContainerFade& f = containerFade;
    f.from = _optionContainer.alpha;
    f.to = to;
    f.startMs = queue.nowMs();
    f.active = true;
    const std::uint64_t generation = ++f.generation;
    queue.after(fadeSeconds, [this, generation, completion = std::move(completion)] {
        // A fade started meanwhile owns the container now; this one's ending no longer applies.
        if (generation != containerFade.generation) return;
        containerFade.active = false;
        _optionContainer.alpha = containerFade.to;
        if (completion) completion();
        // Logged once the fade has ended, so a script driving the window can tell the panel stands still.
        logging::system.debug("Settings panel %s", containerFade.to > 0.0f ? "shown" : "hidden");
    });
}

void ViewController::toggleOptionView() {
    if (_isOptionVisible) {
        _isOptionVisible = false;
        fadeContainer(0.0f, [this] { hideOptionView(); });
        return;
    }
    syncMusicState();
    _isOptionVisible = true;
    _optionContainer.hidden = false;
    const float2 frame = _view->frameSize();
    _optionContainer.frame = {0, 0, frame.x, frame.y};
    setupSettingsControls();
    _controlsViewController->frame = {0, 0, _optionContainer.frame.width, _optionContainer.frame.height};
    _controlsViewController->setNeedsLayout();
    _controlsViewController->layoutIfNeeded();
    SettingsHandler::updateMusicInfo(trackName(_currentMusicTrack), _isMusicPlaying);
    fadeContainer(1.0f, {});
    // Where the first slider lies, in window points: a pointer driven from outside (a window test, a remote
    // desktop script) finds it from this line.
    const PanelRect s =
        arrangePanel(frame.x / interfaceScale, frame.y / interfaceScale, !_isIPhoneDevice).sliders[0];
    logging::system.debug("Settings panel open; its first slider runs from x %.0f to %.0f at y %.0f",
                          double(s.x * interfaceScale), double(s.right() * interfaceScale),
                          double((s.bottom() - PanelMetrics::sliderTrack / 2) * interfaceScale));
}

void ViewController::hideOptionView() {
    _settingButton.hidden = false;
    _optionContainer.hidden = true;
}

void ViewController::closeOptionView() {
    if (defaults) {
        // Length and width are stored as 32-bit floats.
        StoredSettings s;
        s.playMode = _playMode;
        s.particleNumber = _particleNumber;
        s.particleLength = static_cast<float>(_particleLength);
        s.particleWidth = static_cast<float>(_particleWidth);
        defaults->setSettings(s);
        if (_lookChanged) defaults->setLook(_look);
        defaults->synchronize();
    }
    if (_controlsViewController) {
        if (containerSubview == _controlsViewController) {
            containerSubview->inContainer = false;
            containerSubview.reset();
        }
        _controlsViewController.reset();
    }
    // Only an open panel can be closed: a close arriving while the panel fades out must not reopen it.
    if (_isOptionVisible) toggleOptionView();
}

void ViewController::rebuildVisiblePanel() {
    if (!_isOptionVisible || !_controlsViewController) return;
    _controlsViewController->inContainer = false;
    setupSettingsControls();
    const Rect& c = _optionContainer.frame;
    _controlsViewController->frame = {0, 0, c.width, c.height};
    containerSubview = _controlsViewController;
    containerSubview->inContainer = true;
    _controlsViewController->setNeedsLayout();
    _controlsViewController->layoutIfNeeded();
}

// ---- callbacks ----

void ViewController::updateParticleTail(float value) {
    _particleLength = value;
    if (_pRenderer) _pRenderer->setParticleLength(value);
    logging::system.debug("Particle Tail Length: %f", double(value));
}

void ViewController::updateParticleNum(std::int64_t value) {
    _particleNumber = value;
    const auto count = std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max());
    if (_pRenderer) _pRenderer->setParticleNumber(static_cast<int>(count));
    logging::system.debug("Particle Number: %ld", static_cast<long>(value));
}

void ViewController::updateParticleThickness(float value) {
    _particleWidth = value;
    if (_pRenderer) _pRenderer->setParticleSize(value);
    logging::system.debug("Particle Thickness: %f", double(value));
}

void ViewController::toggleAutoPlay(bool enabled) {
    if (_pRenderer) _pRenderer->setAutoPlay(enabled);
    _currentAutoPlayState = enabled;
    logging::system.debug("Auto play: %s", onOff(enabled));
}

void ViewController::toggleInverse(bool enabled) {
    if (_pRenderer) _pRenderer->setInverse(enabled);
    _currentInverseState = enabled;
    logging::system.debug("Inverse color: %s", onOff(enabled));
}

void ViewController::toggleHdrTrails(bool enabled) {
    if (_pRenderer) _pRenderer->setHdr(enabled);
    _look.hdrTrails = enabled;
    _lookChanged = true;
    logging::system.debug("HDR trails: %s", onOff(enabled));
}

void ViewController::updateRenderScale(float scale) {
    const float clamped = std::isfinite(scale)
                              ? std::clamp(scale, StarRenderer::minRenderScale, StarRenderer::maxRenderScale)
                              : 1.0f;
    if (_pRenderer) _pRenderer->setRenderScale(clamped);
    _look.renderScale = clamped;
    _lookChanged = true;
    logging::system.debug("Render scale: %.2f", double(clamped));
}

void ViewController::updateColorMode(std::int64_t mode) {
    _playMode = mode;
    if (_pRenderer) {
        reselectChosenMode();
        _pRenderer->setColorMode(static_cast<int>(mode));
    }
    logging::system.debug("Color mode changed to: %ld", static_cast<long>(mode));
    closeOptionView();
}

// ---- pushes into the live panel ----

void ViewController::updateMusicTitle() {
    SettingsHandler::updateMusicInfo(trackName(_currentMusicTrack), _isMusicPlaying);
    if (_controlsViewController)
        SettingsHandler::updateControlStates(_controlsViewController, _currentAutoPlayState,
                                             _currentInverseState);
}

void ViewController::updateControlStates() {
    SettingsHandler::updateControlStates(_controlsViewController, _currentAutoPlayState,
                                         _currentInverseState);
}

// ---- drawing ----

ImFont* ViewController::interfaceFont() const {
    if (!ImGui::GetCurrentContext()) return nullptr;
    return panelResources && panelResources->text ? panelResources->text : ImGui::GetFont();
}

void ViewController::drawSettingsPanel() {
    ContainerFade& f = containerFade;
    if (f.active) {
        const double t = std::clamp(
            double(queue.nowMs() - std::min(queue.nowMs(), f.startMs)) / (fadeSeconds * 1000.0), 0.0, 1.0);
        _optionContainer.alpha = float(f.from + (f.to - f.from) * t);
    }
    // Held here so that a callback closing the panel mid-draw cannot free the view being drawn.
    std::shared_ptr<PanelController> panel = containerSubview;
    if (!panel || _optionContainer.hidden || _optionContainer.alpha <= 0.0f || !ImGui::GetCurrentContext())
        return;

    // The panel view resizes with its container (flexible width and height), so it always fills it.
    // The card is laid out in interface points and drawn at the display's scale.
    const Rect& c = _optionContainer.frame;
    const ImVec2 size(c.width / interfaceScale, c.height / interfaceScale);
    PanelCanvas canvas;
    canvas.origin = ImVec2(c.x, c.y);
    canvas.unitsPerPoint = interfaceScale; // ImGui works in window points here
    if (panelResources) {
        canvas.text = panelResources->text;
        canvas.bold = panelResources->bold;
        const bool tablet = !_isIPhoneDevice;
        if (_pDevice && (!panelResources->closeImageTried || panelResources->closeImageTablet != tablet)) {
            const char* name = tablet ? "images/tablet/hahaclose2.png" : "images/phone/hahaclose.png";
            panelResources->closeImage = loadUiImage(*_pDevice, options.assets / name);
            panelResources->closeImageTried = true;
            panelResources->closeImageTablet = tablet;
        }
        if (const auto& image = panelResources->closeImage) {
            canvas.closeImage = imguiTexture(*image);
            canvas.closeImageSize = ImVec2(float(image->width()), float(image->height()));
        }
    }

    ImGui::SetNextWindowPos(canvas.origin);
    ImGui::SetNextWindowSize(ImVec2(c.width, c.height));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, _optionContainer.alpha);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
    ImGui::Begin("##settingsPanel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse);
    // Behind every other window, so the settings button stays in front and takes its clicks.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    // As with the platform's view animations, the panel takes no input while it fades.
    ImGui::BeginDisabled(containerFade.active);
    panel->rootView().draw(size, !_isIPhoneDevice, canvas);
    ImGui::EndDisabled();
    ImGui::End();
    ImGui::PopStyleVar(4);
    drawSoundSection(canvas.origin, _optionContainer.alpha, !containerFade.active);
}
