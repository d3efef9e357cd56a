// See ViewController.h. Set-up, frame loop, preferences, the interface elements, rotation, screenshots and
// touches; the panel and music methods are in ViewControllerPanel.cpp and ViewControllerMusic.cpp.
#include "ViewController.h"

#include "LiveSound.h"

#include "Localization.h"
#include "Log.h"
#include "OpeningTextBox.h"
#include "ReadBack.h"
#include "StarRenderer.h"
#include "TextParticleCoordinator.h"
#include "Texture.h"
#include "TouchInput.h"
#include "UiImage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <imgui.h>

namespace {

// The display time of the screenshot result toasts, in milliseconds.
constexpr std::uint64_t resultToastMs = 4000; // long enough to read a file's path

// UTF-8 to UTF-16, as the platform string the localised name would be; malformed bytes become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        // The length comes from the lead byte (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4); a
        // stray continuation byte or a sequence cut off at the end yields one U+FFFD and skips one
        // byte.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            ++i;
        } else {
            // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for
            // 4.
            cp = len == 1 ? b : b & (0x7F >> len);
            bool ok = true;
            for (std::size_t k = 1; k < len; ++k) {
                auto c = static_cast<unsigned char>(text[i + k]);
                if ((c & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (c & 0x3F);
            }
            static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            // This rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF
            // and surrogates; only the lead byte is then consumed, so the bytes after it are read
            // again as starts of their own.
            if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD, len = 1;
            i += len;
        }
        // Above the BMP a pair is written: U+1F600 minus 0x10000 is 0xF600, giving D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Truncation to an unsigned size; negative or non-finite sizes count as 0.
std::uint32_t pixelCount(double v) {
    // !(v > 0) also catches NaN; values at or above the uint32 maximum saturate, and fractions
    // truncate, so 1919.7 becomes 1919.
    if (!(v > 0)) return 0;
    return v >= double(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                  : std::uint32_t(v);
}

} // namespace

ViewController::ViewController(DrawableView& view, ViewControllerOptions opts) : options(std::move(opts)) {
    _view = &view;
    // Without a preferences file, loadUserPreferences falls back to options.settings and
    // options.look.
    if (options.preferencesFile) defaults = std::make_unique<Preferences>(*options.preferencesFile);
}

ViewController::~ViewController() {
    teardownSound();
    teardownMusic();
    // The renderer's GPU objects go before the device they were made on.
    _pRenderer.reset();
    // The button's texture was made on the device too, so it is released before _pDevice.
    _settingButton.image.reset();
    _pDevice.reset();
}

TextParticleCoordinator* ViewController::textCoordinator() const {
    // This stays null until viewDidLoad has made the renderer, so every caller checks it.
    return _pRenderer ? _pRenderer->textCoordinator.get() : nullptr;
}

void ViewController::viewDidLoad() {
    // The device wraps the view's current GL context; the renderer compiles its programs on it.
    _pDevice = std::make_unique<gpu::Device>();
    _pRenderer.reset();
    _pRenderer = std::make_unique<StarRenderer>(*_pDevice, options.assets);
    // A zero seed or an empty clock leaves the renderer's own.
    if (options.randomSeed) _pRenderer->setRandomSeed(options.randomSeed);
    if (options.clock) _pRenderer->setClock(options.clock);

    _view->clearColor = {0, 0, 0, 1};
    float2 frame = _view->frameSize();
    double scale = _view->contentScaleFactor();
    // Drawable pixels are frame points × scale, truncated: an 800×600 frame at scale 2 gives
    // 1600×1200; w and h are then read back from the view.
    _view->setDrawableSize({int(frame.x * scale), int(frame.y * scale)});
    int2 drawable = _view->drawableSize();
    double w = drawable.x, h = drawable.y;

    // The opening text: the application's name written in particles until the first touch. (Headless renders
    // may start interactive instead.)
    if (!options.openingText) {
        // State 1, set in the other branch, is the only state in which drawableSizeWillChange
        // re-fits the opening text.
        _pRenderer->setModeState(3);
    } else {
        _pRenderer->setModeState(1);
        setFontOpeningBox(w, h);
        if (TextParticleCoordinator* text = textCoordinator()) {
            text->SetArrangeMode(2);
            // An explicit text wins over the localised name; it is converted through UTF-16
            // because that is what ToWideString takes.
            std::string name = options.text ? *options.text : localizedAppName(options.assets);
            text->SetText(TextParticleCoordinator::ToWideString(utf8ToUtf16(name)));
            text->SetOutwardBackground(0);
            text->SetOutwardForeground(1);
            text->SetOutwardCharWidth(20.0f);
        }
    }
    // The renderer learns its size only after the opening box and text are set.
    _pRenderer->DrawableSizeChanged({pixelCount(w), pixelCount(h), 0});

    _view->multipleTouchEnabled = true;
    setupLoadingView();
    if (options.withMusic) setupMusic();

    // These music and toggle states are reset after setupMusic and before playMusic runs.
    _currentMusicTrack = 0;
    _musicTrackNumber = 0;
    _appMusicPlaying = false;
    _isMusicPlaying = true;
    _lastMusicState = true;
    MusicTotalNum = 10;
    _currentAutoPlayState = false;
    _currentInverseState = false;

    // The preferences are loaded before the interface and its controls are built.
    loadUserPreferences();
    if (options.withInterface) setupInterface();
    setupCommonInterface();
    if (options.withMusic) playMusic();
    setupSound();
}

void ViewController::loadUserPreferences() {
    // A preferences file wins over options.settings, and a colour mode or particle number from the
    // options overrides both.
    StoredSettings s = defaults ? defaults->settings() : options.settings;
    if (options.colorMode) s.playMode = *options.colorMode;
    if (options.particleNumber) s.particleNumber = *options.particleNumber;
    _playMode = s.playMode;
    _particleNumber = s.particleNumber;
    _particleLength = s.particleLength;
    _particleWidth = s.particleWidth;

    if (_pRenderer) {
        _pRenderer->setParticleNumber(
            int(std::clamp<std::int64_t>(_particleNumber, 0, Preferences::maxParticleNumber)));
        _pRenderer->setPlayMode(PlayMode::nebulo3D); // the mode the field starts in, under the opening text
        _pRenderer->setColorMode(int(_playMode));
        _pRenderer->setParticleLength(float(_particleLength));
        _pRenderer->setParticleSize(float(_particleWidth));
    }
    // The look follows the same order: file, else options, then the hdr and renderScale overrides.
    _look = defaults ? defaults->look() : options.look;
    if (options.hdr) _look.hdrTrails = *options.hdr;
    if (options.renderScale) _look.renderScale = *options.renderScale;
    if (_pRenderer) {
        _pRenderer->setHdr(_look.hdrTrails);
        _pRenderer->setRenderScale(float(_look.renderScale));
    }

    if (defaults) {
        // The first run records 0 and stores 1; later runs read n and store n + 1, stopping at the
        // int64 maximum; synchronize writes the change.
        if (defaults->hasKey(prefkeys::visitNumber)) {
            _visitNumber = defaults->visitNumber();
            defaults->setVisitNumber(
                _visitNumber < std::numeric_limits<std::int64_t>::max() ? _visitNumber + 1 : _visitNumber);
        } else {
            _visitNumber = 0;
            defaults->setVisitNumber(1);
        }
        defaults->synchronize();
    }
    _maxParticleNumber = Preferences::maxParticleNumber;
    logging::system.debug("Visit Number %ld", long(_visitNumber));
    loadModeChoice();
}

void ViewController::setupInterface() {
    float2 frame = _view->frameSize();
    // A tablet is a window whose shorter side is at least 600 interface points.
    _isIPhoneDevice = std::min(frame.x, frame.y) / interfaceScale < 600.0f;
    logging::system.debug("%s Interface (OpenGL)", _isIPhoneDevice ? "Phone" : "Tablet");

    _settingButton.frame = settingButtonFrame(frame);
    const char* name = _isIPhoneDevice ? "images/phone/settingbt.png" : "images/tablet/settingbt2.png";
    std::shared_ptr<gpu::Texture> image = _pDevice ? loadUiImage(*_pDevice, options.assets / name) : nullptr;
    // Without the image the button and panel stay out of view, and drawSettingButton also returns
    // early when there is no image.
    if (!image) {
        logging::system.warn("Warning: Could not find image %s", name);
        return;
    }
    _settingButton.image = std::move(image);
    _settingButton.shadowOffsetY = 2;
    _settingButton.shadowRadius = 5;
    _settingButton.shadowOpacity = 0.8f;
    _settingButton.inView = true;

    _optionContainer.frame = {0, 0, frame.x, frame.y};
    _optionContainer.inView = true;
    _optionContainer.hidden = true;
    // The panel starts hidden and fully transparent until it is opened.
    _optionContainer.alpha = 0;

    setupSettingsControls();
}

Rect ViewController::settingButtonFrame(float2 frame) const {
    const float s = interfaceScale;
    // A 70-point square whose edges sit 10 points from the right and bottom: a 1280×720 frame at
    // scale 1 gives (1200, 640, 70, 70).
    return {frame.x - 80 * s, frame.y - 80 * s, 70 * s, 70 * s};
}

void ViewController::setupCommonInterface() {
    _isOptionVisible = false;
}

void ViewController::viewDidLayoutSubviews() {
    float2 frame = _view->frameSize();
    _settingButton.frame = settingButtonFrame(frame);
    // Layout always shows the button again, including after hideUIElements.
    _settingButton.hidden = false;
    _settingButton.alpha = 1.0f;
    _optionContainer.frame = {0, 0, frame.x, frame.y};
}

void ViewController::drawInMTKView() {
    if (!_pRenderer) return;
    enterPendingMode();
    followBreathing();
    hearSound();
    std::optional<gpu::ColorTarget> drawable = _view->currentDrawable();
    // Without a drawable the renderer still runs the frame, with a null target.
    _pRenderer->DrawFrame(_view->paused, drawable ? &*drawable : nullptr);
    _view->needsDisplay = false;
}

void ViewController::drawableSizeWillChange(double width, double height) {
    // Standard output, as the renderer's lines; %g prints the sizes as a stream would.
    logging::console.debug("drawableSizeWillChange%g & %g", width, height);
    if (!_pRenderer) return;
    _pRenderer->DrawableSizeChanged({pixelCount(width), pixelCount(height), 0});
    if (_pRenderer->getModeState() == 1) {
        setFontOpeningBox(width, height);
        if (TextParticleCoordinator* text = textCoordinator()) text->SetArrangeMode(2);
    }
    // A paused view redraws only on request, so it is asked for one frame at the new size.
    if (_view->paused) _view->setNeedsDisplay();
}

void ViewController::setFontOpeningBox(double w, double h) {
    TextParticleCoordinator* text = textCoordinator();
    if (!text) return;
    // The box is computed from the drawable's pixel size, as viewDidLoad and
    // drawableSizeWillChange pass it.
    TextBox box = openingTextBox(w, h);
    text->SetTextPosition(box.position.x, box.position.y);
    text->SetTextBounds(box.bounds.x, box.bounds.y);
}

// ---- loading indicator ----

void ViewController::setupLoadingView() {
    _loadingView = {};
    _loadingLabel = {};
}

void ViewController::startLoading() {
    if (!_loadingView.inView) {
        _loadingView.inView = true;
        _loadingLabel.inView = true;
    }
    // stopLoading clears only animating, and drawLoadingIndicator needs both flags, so the spinner
    // and label disappear together.
    _loadingView.animating = true;
}

void ViewController::stopLoading() {
    _loadingView.animating = false;
}

void ViewController::setLoadingTitle(const std::string& title) {
    _loadingLabel.text = title;
}

// ---- rotation ----

void ViewController::didRotate(std::int64_t orientation) {
    _currentOrientation = orientation;
    viewDidLayoutSubviews();
    // The controls are rebuilt only while the panel is open; the toggles are re-applied 0.1 s
    // later, on the first queue.run in didComposite after that time.
    if (!_isOptionVisible) return;
    setupSettingsControls();
    float2 frame = _view->frameSize();
    _optionContainer.frame = {0, 0, frame.x, frame.y};
    _optionContainer.hidden = false;
    _optionContainer.alpha = 1.0f;
    queue.after(0.1, [this] {
        if (_currentAutoPlayState) toggleAutoPlay(true);
        if (_currentInverseState) toggleInverse(true);
        updateControlStates();
    });
}

// ---- screenshots and UI elements ----

void ViewController::saveToPhotoAlbum() {
    // The picture is taken once the frame is complete (didComposite), then written on a background thread.
    if (photoWriter.busy() || screenshotPending) return;
    // Only a flag is set here; didComposite captures the image after the frame is complete.
    screenshotPending = true;
}

void ViewController::takeScreenshot() {
    std::optional<gpu::ColorTarget> drawable = _view->currentDrawable();
    if (!drawable || !_pDevice) {
        // An empty image is rejected by start(), which leads to the "nothing to save" toast.
        _photoImage = {};
        return;
    }
    CapturedImage image{drawable->width(), drawable->height(), {}};
    image.rgba.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    // The GPU must finish the frame before readback; the rows arrive bottom-up, as CapturedImage
    // expects.
    _pDevice->waitUntilCompleted();
    gpu::readColorTarget(*drawable, std::as_writable_bytes(std::span(image.rgba)));
    _photoImage = std::move(image);
}

void ViewController::didComposite(std::uint64_t nowMs) {
    if (screenshotPending) {
        screenshotPending = false;
        takeScreenshot();
        // _photoImage is an lvalue, so start() receives a copy and the member keeps the last
        // capture.
        if (photoWriter.start(_photoImage, options.picturesFolder)) {
            setLoadingTitle("Saving to photolibrary");
            startLoading();
        } else {
            logging::system.warn("Screenshot: nothing to save (no drawable)");
            showToast("Screenshot: nothing to save", resultToastMs);
        }
    }
    // poll yields each result once; lastPhotoResult keeps it after the toast.
    if (auto done = photoWriter.poll()) {
        // The window says where the picture went, or why it did not, as the terminal does.
        if (done->ok) {
            logging::system.info("Screenshot saved to %s", done->file.c_str());
            showToast("Screenshot saved to " + done->file.string(), resultToastMs);
        } else {
            logging::system.error("Screenshot not saved: %s", done->error.c_str());
            showToast("Screenshot not saved: " + done->error, resultToastMs);
        }
        lastPhotoResult = std::move(done);
        stopLoading();
    }
    // Deferred tasks such as the rotation re-apply run here, once per composite, with that frame's
    // time.
    queue.run(nowMs);
}

void ViewController::hideUIElements() {
    _settingButton.hidden = true;
    // Hiding also closes an open panel, but showUIElements restores only the button, so the panel
    // stays closed.
    if (!_optionContainer.hidden) {
        _optionContainer.hidden = true;
        _optionContainer.alpha = 0;
        _isOptionVisible = false;
    }
}

void ViewController::showUIElements() {
    _settingButton.hidden = false;
}

// ---- interface pass ----

bool ViewController::interfaceWantsPointer(float2 p) const {
    const ButtonElement& b = _settingButton;
    // A half-open test: x from frame.x up to, but not including, frame.x + width.
    bool onButton = b.inView && !b.hidden && p.x >= b.frame.x && p.x < b.frame.x + b.frame.width &&
                    p.y >= b.frame.y && p.y < b.frame.y + b.frame.height;
    // ImGui learns where a touch went only at its next frame, so the known elements are checked directly.
    return onButton || _isOptionVisible || (ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse);
}

void ViewController::drawInterface() {
    drawSettingButton();
    if (_optionContainer.inView) drawSettingsPanel();
    drawLoadingIndicator();
    // The toast and the breathing guide go with the rest of the interface (key U).
    if (!_settingButton.hidden) {
        drawOpeningHint();
        drawBreathingGuide();
        drawToast();
    }
}

void ViewController::drawSettingButton() {
    const ButtonElement& b = _settingButton;
    if (!b.inView || b.hidden || !b.image || b.alpha <= 0) return;
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    ImVec2 p0(b.frame.x, b.frame.y), p1(b.frame.x + b.frame.width, b.frame.y + b.frame.height);
    // A soft shadow: stacked translucent discs below the image, widening with the radius.
    ImVec2 centre((p0.x + p1.x) / 2, (p0.y + p1.y) / 2 + b.shadowOffsetY);
    for (int k = 0; k < 5; ++k) {
        // For width 70 and radius 5 the discs have radii 31, 32.25, 33.5, 34.75 and 36, each at
        // alpha 255 × 0.8 / 6 ≈ 34, so the overlap darkens toward the centre.
        float r = b.frame.width / 2 - 4 + b.shadowRadius * float(k) / 4.0f;
        draw->AddCircleFilled(centre, r, IM_COL32(0, 0, 0, int(255 * b.shadowOpacity * b.alpha / 6)), 48);
    }
    // The UV range 0,0 to 1,1 relies on loadUiImage putting the top row in row 0.
    draw->AddImage(imguiTexture(*b.image), p0, p1, ImVec2(0, 0), ImVec2(1, 1),
                   IM_COL32(255, 255, 255, int(255 * b.alpha)));

    // An invisible window over the button takes the click, so the field does not see it.
    ImGui::SetNextWindowPos(p0);
    ImGui::SetNextWindowSize(ImVec2(b.frame.width, b.frame.height));
    ImGui::SetNextWindowBgAlpha(0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // The "##" prefix gives the window an ID without a visible title, and NoSavedSettings keeps it
    // out of ImGui's ini state.
    ImGui::Begin("##settingButton", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
    if (ImGui::InvisibleButton("settings", ImVec2(b.frame.width, b.frame.height))) toggleOptionView();
    ImGui::End();
    // This pops the two style vars pushed above, after End.
    ImGui::PopStyleVar(2);
}

void ViewController::drawLoadingIndicator() {
    // The label goes with the spinner: a finished save leaves nothing on screen.
    if (!_loadingView.inView || !_loadingView.animating) return;
    float2 frame = _view->frameSize();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const float radius = 18.0f;
    ImVec2 centre(frame.x / 2, frame.y / 2 - 20);
    // Twelve spokes, the brightest one turning once a second.
    double t = ImGui::GetTime();
    for (int k = 0; k < 12; ++k) {
        float a = float(k) * 6.2831853f / 12.0f;
        // Spoke k is brightest when t × 12 is k mod 12, moving twelve spokes per second; the +12
        // keeps the fmod argument positive for k up to 11, and alpha runs from 255 down to about
        // 80.
        float phase = float(std::fmod(t * 12.0 - k + 12.0, 12.0)) / 12.0f;
        int alpha = int(255 * (0.25f + 0.75f * (1.0f - phase)));
        ImVec2 inner(centre.x + std::cos(a) * radius * 0.45f, centre.y + std::sin(a) * radius * 0.45f);
        ImVec2 outer(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius);
        draw->AddLine(inner, outer, IM_COL32(255, 255, 255, alpha), 3.0f);
    }
    if (!_loadingLabel.text.empty()) {
        float width = frame.x * 0.8f;
        ImFont* font = ImGui::GetFont();
        ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, width, _loadingLabel.text.c_str());
        // The label is centred under the spinner and wrapped at 80% of the frame width.
        ImVec2 pos(centre.x - std::min(size.x, width) / 2, centre.y + radius + 10);
        draw->AddText(font, font->FontSize, pos, IM_COL32_WHITE, _loadingLabel.text.c_str(), nullptr, width);
    }
}

// ---- touches ----

void ViewController::handleTouches(const TouchFrame& t) {
    switch (t.phase) {
    case TouchPhase::Began:
        return touchesBegan(t);
    case TouchPhase::Moved:
        return touchesMoved(t);
    case TouchPhase::Ended:
        return touchesEnded(t);
    case TouchPhase::Cancelled:
        return touchesCancelled(t);
    }
}

void ViewController::touchesBegan(const TouchFrame& t) {
    writeTouchRecord(t, TouchPhase::Began);
}
void ViewController::touchesMoved(const TouchFrame& t) {
    writeTouchRecord(t, TouchPhase::Moved);
}
void ViewController::touchesEnded(const TouchFrame& t) {
    writeTouchRecord(t, TouchPhase::Ended);
}
void ViewController::touchesCancelled(const TouchFrame& t) {
    writeTouchRecord(t, TouchPhase::Cancelled);
}

void ViewController::writeTouchRecord(const TouchFrame& t, TouchPhase phase) {
    if (!_pRenderer || !_pRenderer->touch) return;
    // The copy takes its phase from the method called, not from the event's own phase.
    TouchFrame event = t;
    event.phase = phase;
    // The view height is in points and the scale in pixels per point, matching deliverTouches'
    // conversion; with no renderer or touch record the event is dropped.
    deliverTouches(*_pRenderer->touch, event, _view->frameSize().y, float(_view->contentScaleFactor()));
}
