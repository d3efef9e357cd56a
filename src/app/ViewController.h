// The application's only screen: owns the GPU device and the one StarRenderer, draws a frame per display
// refresh, forwards drawable-size changes and touches to the particle field, restores and applies the stored
// preferences, owns the settings button, the panel's container and the loading indicator, follows rotation
// and saves screenshots. The settings panel's content and the music player hang off this class too; their
// methods live in ViewControllerPanel.cpp and ViewControllerMusic.cpp.
#pragma once

#include "BreathGuide.h"
#include "DrawableView.h"
#include "InputMapping.h"
#include "MainQueue.h"
#include "ModePicker.h"
#include "Preferences.h"
#include "Screenshot.h"
#include "ViewElements.h"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gpu {
class Device;
}
class StarRenderer;
class MusicPlayer;
class TextParticleCoordinator;

// What differs between the window, the headless renderer and tests.
struct ViewControllerOptions {
    std::filesystem::path assets;                         // resources (images, music, i18n)
    std::optional<std::filesystem::path> preferencesFile; // none: nothing is read or stored
    StoredSettings settings;                              // applied when there is no preferences file
    std::filesystem::path picturesFolder;                 // where screenshots go
    bool withInterface = true;                            // settings button, panel, loading indicator
    bool withMusic = true;
    bool openingText = true;              // start in the text state with the application's name
    std::optional<std::string> text;      // UTF-8; replaces the localised "app-name"
    std::optional<unsigned> randomSeed;   // fixed seed for reproducible runs
    std::function<std::uint64_t()> clock; // the field's clock in ms; the system's if empty
    std::optional<StoredMode> startMode;  // the command line's mode instead of the stored one
    std::optional<std::int64_t> colorMode, particleNumber; // the command line's, over the stored ones
    std::optional<std::string> react; // --react: the sound source instead of the stored one
    bool flashLimit = true;           // false: --no-flash-limit
    // The trails' look where there is no preferences file (the headless renderer, tests): the classic one;
    // and the command line's choices over the stored look for this run (never stored).
    StoredLook look{false, 1.0};
    std::optional<bool> hdr;
    std::optional<float> renderScale;
};

// Device orientations, numbered as the orientation notification reports them.
enum DeviceOrientation : std::int64_t {
    OrientationUnknown = 0,
    OrientationPortrait = 1,
    OrientationPortraitUpsideDown = 2,
    OrientationLandscapeLeft = 3,
    OrientationLandscapeRight = 4,
};

class ViewController {
  public:
    // `view` must outlive the controller. The GL context must be current on this thread.
    ViewController(DrawableView& view, ViewControllerOptions options);
    ~ViewController(); // dealloc
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // ---- set-up ----
    void viewDidLoad();
    void viewDidLayoutSubviews();
    void loadUserPreferences();
    void setupInterface();
    void setupCommonInterface();

    // ---- frame loop ----
    // Once per display refresh: the renderer's DrawFrame into the view's drawable.
    void drawInMTKView();
    // Every change of the drawable's size, in pixels.
    void drawableSizeWillChange(double width, double height);
    // The text box of the opening text for a drawable of w x h pixels.
    void setFontOpeningBox(double width, double height);
    // Draws the button, the panel and the loading indicator with ImGui, inside the caller's ImGui frame.
    void drawInterface();
    // After the whole picture (field and interface) is in the drawable, before it is shown: takes a pending
    // screenshot, runs due main-queue work at `nowMs`, and collects a finished screenshot write.
    void didComposite(std::uint64_t nowMs);

    // ---- loading indicator ----
    void setupLoadingView();
    void startLoading();
    void stopLoading();
    void setLoadingTitle(const std::string& title);

    // ---- rotation, screenshots, UI elements ----
    void didRotate(std::int64_t orientation);
    void takeScreenshot();
    void saveToPhotoAlbum();
    void hideUIElements();
    void showUIElements();
    bool prefersHomeIndicatorAutoHidden() const { return true; }

    // ---- touches: all touches of the event, in window points with the origin at the top left ----
    void touchesBegan(const TouchFrame& touches);
    void touchesMoved(const TouchFrame& touches);
    void touchesEnded(const TouchFrame& touches);
    void touchesCancelled(const TouchFrame& touches);
    void handleTouches(const TouchFrame& touches); // dispatches by phase

    // ---- settings panel (ViewControllerPanel.cpp) ----
    void setupSettingsControls();
    void toggleOptionView();
    void hideOptionView();
    void closeOptionView();
    void updateParticleTail(float value);
    void updateParticleNum(std::int64_t value);
    void updateParticleThickness(float value);
    void toggleAutoPlay(bool enabled);
    void toggleInverse(bool enabled);
    void updateColorMode(std::int64_t mode);
    // The look section: HDR trails and the render scale, stored when the panel closes.
    void toggleHdrTrails(bool enabled);
    void updateRenderScale(float scale);
    // Pushes the auto-play and inverse states into the live panel (after a rotation re-applied them).
    void updateControlStates();
    // Draws the open (or fading) panel inside the container; called by drawInterface each frame.
    void drawSettingsPanel();

    // ---- music (ViewControllerMusic.cpp) ----
    void setupMusic();    // creates the player; viewDidLoad calls it before the first playMusic
    void teardownMusic(); // stops and drops the player; the destructor calls it
    void playMusic();
    void applicationDidBecomeActive();

    // ---- sound (ViewControllerSound.cpp) ----
    void setupSound();    // the command line's or the stored source; viewDidLoad calls it after the music
    void teardownSound(); // stops listening; the destructor calls it before the music goes
    // Listens to `source` (off: stops); `store`: the user chose it, so it becomes the stored preference.
    void chooseSoundSource(std::string_view source, bool store);
    void setSoundSensitivity(double value, bool store);
    void setFlashLimit(bool on);
    // Once per frame before the field's update: what was heard since the last frame goes to the field.
    void hearSound();
    // The panel's Sound section, at the container's top left (window points), while the panel is open.
    void drawSoundSection(ImVec2 origin, float alpha, bool enabled);

    // ---- state the application loop and tests read ----
    StarRenderer* renderer() const { return _pRenderer.get(); }
    gpu::Device* device() const { return _pDevice.get(); }
    Preferences* userDefaults() const { return defaults.get(); }
    MainQueue& mainQueue() { return queue; }
    bool isTablet() const { return !_isIPhoneDevice; }
    // The last screenshot (rows bottom-up, as read back) and the last write's outcome.
    const CapturedImage& photoImage() const { return _photoImage; }
    const std::optional<ScreenshotWriter::Result>& lastSavedPhoto() const { return lastPhotoResult; }
    // True when a pointer or finger at `point` (window points, origin top left) belongs to the interface: the
    // settings button, the open panel (which covers the view), or an ImGui window. The field then gets no new
    // gesture from it.
    bool interfaceWantsPointer(float2 point) const;

  private:
    TextParticleCoordinator* textCoordinator() const;
    // Converts one touch event into the field's touch record (positions in drawable pixels, lower-left
    // origin).
    void writeTouchRecord(const TouchFrame& touches, TouchPhase phase);
    void drawSettingButton();
    // The settings button's frame in window points: 70 interface points, 10 from the lower right corner.
    Rect settingButtonFrame(float2 frame) const;
    void drawLoadingIndicator();
    void readDrawable();

    ViewControllerOptions options;
    MainQueue queue;
    std::unique_ptr<Preferences> defaults;
    ScreenshotWriter photoWriter;
    std::optional<ScreenshotWriter::Result> lastPhotoResult;
    bool screenshotPending = false;

  public:
    // The controller's own fields, as the class has always named them. Public so the panel and music code in
    // the other two source files and the tests can reach them, as instance variables of one class would.
    DrawableView* _view = nullptr;         // weak: the controller's view
    std::unique_ptr<gpu::Device> _pDevice; // released after the renderer
    std::unique_ptr<StarRenderer> _pRenderer;
    ButtonElement _settingButton;      // lower right
    ContainerElement _optionContainer; // full-screen holder of the settings panel
    ActivityIndicatorElement _loadingView;
    LabelElement _loadingLabel;
    bool _isOptionVisible = false;
    bool _isIPhoneDevice = true;
    std::int64_t _playMode = 0; // the colour scheme, stored under "particleModeKey"
    std::int64_t _particleNumber = 40000;
    std::int64_t _maxParticleNumber = 40000;
    double _particleLength = 0.93;
    double _particleWidth = 3.0;
    std::int64_t _visitNumber = 0;
    std::int64_t _currentOrientation = OrientationUnknown;
    CapturedImage _photoImage; // the last screenshot
    bool _currentAutoPlayState = false;
    bool _currentInverseState = false;
    StoredLook _look{false, 1.0}; // what the renderer draws with
    bool _lookChanged = false;    // by the panel: stored when it closes

    // ======== settings panel and music: fields owned by ViewControllerPanel.cpp / ViewControllerMusic.cpp
    // ======== Add members for the panel and the music player here (and only here), so the two source files
    // can grow without touching the rest of this class.
    std::shared_ptr<class PanelController> _controlsViewController; // the current panel; none when dropped
    std::shared_ptr<MusicPlayer> _audioPlayer;
    bool _appMusicPlaying = false;
    std::uint32_t _currentMusicTrack = 0;
    std::uint32_t MusicTotalNum = 10;
    bool _isMusicPlaying = true;
    bool _lastMusicState = true;
    std::int64_t _musicTrackNumber = 0;

    // The sound the field reacts to (ViewControllerSound.cpp).
    std::unique_ptr<class LiveSound> _liveSound;  // none while the reaction is off
    std::shared_ptr<struct MixerFeed> _mixerFeed; // the music's samples, while the music source is on
    std::string _soundSource = "off";
    double _soundSensitivity = 1.0;
    bool _flashLimit = true;
    std::uint64_t _soundReportDueMs = 0;

    // Music operations (ViewControllerMusic.cpp); the state machine behind them works on the fields above.
    void stopMusic();
    void previousTrack();
    void nextTrack();
    void syncMusicState();
    void audioPlayerDidFinishPlaying();
    // The SDL event loop hands every event here first: true if it was the player's end-of-track event.
    bool handleMusicEvent(const union SDL_Event& event);
    // Pushes the track and switch states into the live panel; rebuilds a visible panel in place
    // (ViewControllerPanel.cpp).
    void updateMusicTitle();
    void rebuildVisiblePanel();

    std::shared_ptr<class MusicController> musicStateMachine; // none without music
    class SdlMixerPlayer* mixerPlayer = nullptr;              // _audioPlayer when it is SDL2_mixer's
    std::shared_ptr<class PanelController> containerSubview;  // the panel view inside _optionContainer
    std::shared_ptr<struct PanelResources> panelResources;    // the panel's fonts and close image
    std::shared_ptr<ViewController*> callbackTarget;          // the panel callbacks hold it weakly
    // The container's 0.5 s alpha fade; a newer fade supersedes an older one and its completion.
    struct ContainerFade {
        float from = 0, to = 0;
        std::uint64_t startMs = 0;
        bool active = false;
        std::uint64_t generation = 0;
    } containerFade;
    void fadeContainer(float to, std::function<void()> completion);
    // The panel's text face (ImGui's own font when it could not be loaded): the toast, the breathing guide
    // and the help overlay use it too. Null outside an ImGui context.
    struct ImFont* interfaceFont() const;
    // Lends `queue` to the panel bridge's deferred pushes and takes it back when the controller goes.
    struct ProviderQueueBinding {
        MainQueue* lent = nullptr;
        ~ProviderQueueBinding();
    } providerQueue;
    // ======== end of the panel and music section ========

    // ======== modes: the chosen mode, its keys, toast and breathing guide (ViewControllerModes.cpp) ========
    ModeChoice _modeChoice;          // the user's mode: the 3D field unless another was chosen
    StoredMode _storedMode;          // its stored form, with the group, programme and style last chosen
    std::vector<ModeEntry> modeList; // the picker's entries, labelled from the field's name tables
    std::vector<std::string> drawingStyleList, breathProgramList;
    bool modePending = false;    // chosen during the opening text: entered once the text is released
    bool startNamed = false;     // the toast named the mode the field started in
    float interfaceScale = 1.0f; // interface points per window point (the display's DPI / 96)
    struct Toast {
        std::string text;
        std::uint64_t untilMs = 0;
    } toast; // a line at the top of the window: a new mode's name, a result, why a key did nothing
    GuideWords guideWords; // the breathing guide's words in the user's language
    struct GuideText {
        int code = -1, seconds = -1, breath = -1;
        std::string line;
    } guideText; // rebuilt only when what it shows changes

    // Reads the stored (or command-line) mode and labels the picker; loadUserPreferences calls it.
    void loadModeChoice();
    // The picker's and the keys' way in: enters the mode (or defers it past the opening text), stores it
    // and shows its name.
    void chooseMode(const ModeChoice& choice);
    void stepMode(int delta); // M, Shift+M: the next or previous entry of the picker
    void nextRelaxPreset();   // P: the next preset of the chosen relax group
    void startBreathing();    // B: the breathing exercise with the chosen programme
    void chooseDrawingStyle(int style);
    void chooseBreathProgram(int programme);
    // The colour choice re-selects the chosen mode (the 3D field when none was chosen).
    void reselectChosenMode();
    // Enters a deferred choice once the opening text has been released; drawInMTKView calls it.
    void enterPendingMode();
    // Puts the field into _modeChoice now; the name to show (empty: the entry's label).
    std::string enterChosenMode();
    void storeModeChoice(); // writes the four mode keys at once
    // The Mode section's content and callbacks for a new panel.
    ModeOptions modeOptions() const;
    ModeCallbacks modeCallbacks();
    // The toast for `forMs` ms (a mode's name: 1.5 s; a result to read, such as where a file went: longer).
    // With --verbose it is logged too.
    void showToast(const std::string& text, std::uint64_t forMs = 1500);
    void drawToast();
    void drawBreathingGuide();
    // Once a frame: a breathing programme that ran to its end shows "Well done" for a few seconds, then the
    // field goes back to the mode the exercise was started from.
    void followBreathing();
    ModeChoice breathReturn;                        // where the exercise was started from (3D field first)
    std::optional<std::uint64_t> breathDoneUntilMs; // set once the programme has finished
    // Lays the field of the current mode out again, as a change of the drawable's size does (key R).
    void resetField();
    // The music keys: pause or resume, and the next track; each says in the toast what it did.
    void toggleMusicByKey();
    void nextTrackByKey();
    // The quiet line under the opening text for its first seconds ("Click to start · H for help").
    void drawOpeningHint();
    std::string openingHint;
    std::optional<std::uint64_t> openingHintFromMs; // when it was first drawn
    // ======== end of the modes section ========
};
