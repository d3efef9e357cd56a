// StarVertex: the particle field. Owns the state of up to 40000 particles (each a line from head to tail),
// advances them once per frame by the play mode and the fingers, and writes heads, tails and colours into
// two float4 buffers handed in by the renderer. Also computes the view-projection matrix the renderer uses.
// Knows nothing of GL or SDL: the buffers are plain memory (persistently mapped in the app, arrays in tests).
//
// Contract with the renderer and the view controller:
// - setParticleBuffers() hands in the position and colour buffers: two float4 per line, element 2i the
//   head and 2i + 1 the tail, room for lineCapacity lines. Until then nothing is written to them.
// - After UpdateVertex(), lines 0 .. particleNumber + extraLineCount - 1 are current; viewProjection
//   (row-major, column vectors) projects them; particleSize, particleLength and inverse are draw settings.
// - The velocity array is the public member `power` (particleCapacity float3), shared with the text
//   steering kernel; `touch` is the touch record the input layer writes.
// - In text state (modeState 1) UpdateVertex moves nothing; the text pipeline writes the buffers instead.
// - The frame timer reads a replaceable millisecond clock (setClock); its three process-wide values start
//   at 0, so the first tick reports a huge elapsed time, which OnFrame ignores.
// - Every random draw comes from `rng`, the field's own replica of the C library's rand() sequence.
//   setRandomSeed() makes the size reset and the long-press burst seed it with a fixed value instead of
//   the time.
// Log lines go to standard output, one extra newline after each formatted line.
#pragma once

#include "EngineRandom.h"
#include "FrameTimer.h"
#include "ModeTable.h"
#include "StarSphere.h"
#include "StarTouch.h"
#include "VecMath.h"
#include "VertexCore.h"
#include "drawing/BrushStamp.h"
#include "drawing/NoiseEngine.h"
#include "fluid/FluidMode.h"
#include "modes/BreathProgram.h"
#include "modes/HDFigure.h"
#include "modes/VectorPath.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace modes {
struct ModeFrame;
}

// The preset codes of relax group 0 .. relaxGroupCount - 1 in stepping order (names in
// StarVertex::modeNames); empty for any other group.
std::span<const int> relaxPresetCodes(int group);

class StarVertex : public VertexCore, public FluidCore, public StarTouchDelegate, public StarTimerDelegate {
  public:
    static constexpr int particleCapacity = 40000, extraLineCapacity = 3000;
    static constexpr int lineCapacity = particleCapacity + extraLineCapacity;
    static constexpr int touchSlots = StarTouch::slots;
    static constexpr int paletteSize = 20;
    static constexpr int figureCount = 29;

    StarVertex();
    StarVertex(const StarVertex&) = delete;
    StarVertex& operator=(const StarVertex&) = delete;

    // ---- VertexCore ----
    bool ResetVertex(float width, float height) override;
    // What a new size does, at the size the field has: the current mode's particles laid out afresh.
    void relayOut();
    bool UpdateVertex() override;
    bool UpdateWave(int i) override;
    bool UpdateGrav(int i) override;
    bool UpdateBoom(int i) override;
    bool UpdateLightning(int i) override;
    bool UpdateLinear(int i) override;
    bool UpdateHD(int i) override;
    bool Update3D(int i) final; // final: the per-frame loop calls it directly for every particle
    bool UpdateBreath(int i) override;
    bool StartBreath() override;
    bool RecordStroke() override;
    bool ClearDrawing() override;
    bool UpdateDrawing() override;
    bool UpdateIdle(int i) override;
    ~StarVertex() override;
    // ---- FluidCore ----
    bool UpdateFluid() override;
    // ---- StarTouchDelegate ----
    bool TouchEnded() override;
    bool TouchBegan() override;
    bool TouchMoved() override;
    bool TouchCancelled(int code) override;
    // ---- StarTimerDelegate ----
    bool OnSecond(int frames) override;
    bool OnFrame(double deltaMs) override;
    // ---- the renderer's hook, called by every size reset ----
    virtual void UpdateGpuComputePreps() = 0;

    // ---- buffers, clock, seed ----
    // Each span needs at least 2 * lineCapacity elements; shorter ones are refused (logged, false).
    bool setParticleBuffers(std::span<float4> positions, std::span<float4> colors);
    void setClock(std::function<std::uint64_t()> nowMs);
    void setRandomSeed(std::optional<unsigned> seed);

    // ---- settings (view controller, settings panel) ----
    void setParticleNumber(int n); // clamped into 0..particleCapacity (logged)
    void setParticleLength(float v);
    void setParticleSize(float v);
    void setModeState(int s);
    int getModeState() const { return modeState; }
    bool inMode(PlayMode mode) const { return playMode == code(mode); }
    void clearModeState() { modeState = 0; }
    void setAutoPlay(bool on);
    void setInverse(bool on);
    // Outside relax mode: selects play mode `mode`. In relax mode `mode` is a relax group (the next of its
    // presets), PlayMode::relaxEntry or PlayMode::breath. Returns the display name of a relax preset,
    // otherwise
    // "".
    std::string setPlayMode(int mode);
    std::string setPlayMode(PlayMode mode) { return setPlayMode(code(mode)); }
    // Relax mode on (true when it was off). The particles stay where they are; LayoutRelax lays them out.
    bool enterRelax() { return !std::exchange(relaxMode, true); }
    // Relax mode off, and the virtual fingers of its presets with it (they would keep driving the field).
    // Nothing changes outside relax mode.
    void leaveRelax() {
        if (!std::exchange(relaxMode, false)) return;
        relaxFingers = 0;
    }
    bool inRelax() const { return relaxMode; }
    // The drawing mode's style 0 .. drawingStyleCount - 1; the next frame of the drawing mode draws with it.
    void setDrawingStyle(int style) { drawingStyle = style; }
    void setColorMode(int mode); // 0, 1, 2: the three schemes; other values write no colour
    std::string parsePlayMode(int code);
    // Breath programme 0..7 of the breathing exercise; a key with no entry is refused (logged, false).
    bool setBreathProgram(int key);
    // Relax layout: a spiral around the centre, flying outwards at speeds shaped by value noise. The size
    // reset uses it in relax mode; callers that switch relax mode on afterwards call it themselves.
    void LayoutRelax();

    // Lays the live particles out on one of the 29 figures and returns to the idle state.
    void LayoutShape();
    // Offset of figure `figure` from the screen centre for particle i of n (v: the layout's random draw).
    float2 figureOffset(int figure, int i, int n, int v) const;

    // ---- settings and state ----
    int particleNumber = particleCapacity;
    float particleSize = 3.0f;    // line half-width
    float particleLength = 0.93f; // trail persistence
    int playMode = 0;             // 0..11, a PlayMode of the mode table
    int modeState = 0;            // 0 idle, 1 text, 2 relax, 3 interactive
    int colorMode = -1;           // -1 until the first choice
    bool autoPlay = false;
    bool inverse = false;
    bool relaxMode = false;
    bool resetDone = true;
    int extraLineCount = 0;

    // ---- timing ----
    float tick = 0;
    float deltaMs = 0;
    float stepFactor = 0;
    float speedScale = 1.0f;
    float phase = 0;
    std::array<double, 12> countdowns{};
    double autoPlayElapsedMs = 0;
    double breathElapsedMs = 0;
    float breathPhaseMs = 0;
    int autoPlayExtraMs = 0;

    // ---- geometry (set by ResetVertex) ----
    float2 screenSize{};
    float2 screenCenter{};
    float minSide = 0, maxSide = 0;
    float diagonal = 0, diagonalSquared = 0;
    float screenPerimeter = 0;
    float edgeMargin = 0;
    std::array<double, 10> scaleTableD{}; // D/200000, D/1500, D/1000, D/100, D/800, D/4000, D/6000, ...
    std::array<float, 12> scaleTableF{};  // D/48000, D/9600, D/2400, D/480, D/640, D/640, D/3200, ...
    float figureAngleSpan = 6.2831855f;
    float figureAngleOffset = 0;

    // ---- touch summary (refreshed by every UpdateVertex) ----
    int fingerCount = 0;
    float2* touchPoints = nullptr;
    float2* touchPrevPoints = nullptr;
    std::array<float2*, touchSlots> sortedTouches{};
    float2 touchCentroid{};
    int2 touchCentroidInt{};
    int2 prevTouchCentroid{};
    float touchAngle = 0;
    int touchAngleInt = 0;
    float touchPerimeter = 0;
    std::array<int, 10> holdSeconds{};

    // ---- auto play ----
    std::array<float2, touchSlots> autoFingerPos{};
    std::array<float2, touchSlots> autoFingerVelocity{};
    std::array<float2, touchSlots> autoFingers{};
    std::array<float2, touchSlots> autoFingersPrev{};
    // Virtual fingers of the relax presets: they follow the first real finger (or auto play's first).
    std::array<float2, touchSlots> relaxFingerPos{}, relaxFingerPrev{}, relaxFingerVelocity{};

    // ---- colour ----
    float3 baseColor{1, 1, 1};
    std::array<float3, paletteSize> palette{};
    int paletteCursor = 0;

    // ---- figures ----
    int shapeIndex = 0;
    int lastShapeIndex = figureCount;

    // ---- 3D camera ----
    float zoom = 1, pinchStartZoom = 1;
    std::array<float2, 2> pinchStart{};
    Quat rotation{};
    float2 dragStart{}, dragCurrent{}, dragMomentum{};
    float3 arcStart{}, arcCurrent{};
    Quat dragRotation{};
    Mat4 viewProjection = mat4Identity();

    // ---- later modes' state (drawing, relax, breathing) ----
    int drawingStyle = 0;
    int instructionCount = 0;
    int relaxGroup = 0;
    int relaxCode = -1;
    int relaxFingers = 0;
    int fluidVariant = 0;
    int breathProgram = 0;
    int breathSeq = 0;
    int current_idx = -1; // position of relaxCode in its group's list; -1 before the first preset
    // The breathing exercise as a guide shows it, refreshed every frame of the breathing mode:
    //   breathNow.code is breathSeq (the phase code 0..28, see BreathProgram.h), breathNow.secondsLeft the
    //   time until the phase changes, breathNow.breath / breathNow.breaths the breath within the cycle
    //   (1-based, 0 outside the breaths) and the cycle's total, breathNow.cycle the 1-based cycle.
    BreathPhase breathNow{};
    fluid::FluidState fluidState; // the fluid mode: grid, homes, last finger positions
    float2 boltStart{};

    // ---- owned objects ----
    EngineRandom rng; // every draw of the rules, in the order they fix
    std::shared_ptr<StarTouch> touch;
    std::unique_ptr<FrameTimer> frameTimer;
    std::unique_ptr<StarSphere> sphere;
    std::unique_ptr<NoiseEngine> noiseEngine;
    std::deque<StrokeSample> drawingInstructions; // the stamp style's recorded samples, oldest first
    BrushStampList brushStamps;                   // refilled by every drawing pass (paint and stamp styles)
    // The stamps the brush pass draws this frame: the drawing pass's, none in any other mode.
    std::span<const BrushStamp> frameBrushStamps() const {
        return inMode(PlayMode::drawing) ? brushStamps.view() : std::span<const BrushStamp>{};
    }
    std::unordered_map<int, std::string> modeNames; // play modes (< 100) and presets (variant * 100 + mode)

    // ---- buffers handed in by the renderer (empty until setParticleBuffers) ----
    std::span<float4> positionBuffer;
    std::span<float4> colorBuffer;

    // Speed factor of the idle drift, 0.10 .. 1.00 per particle.
    std::array<float, particleCapacity> speedFactor{};
    // The HD field's block scratch (six and ten fingers); allocated once.
    std::unique_ptr<modes::HDFigure> hdFigure = std::make_unique<modes::HDFigure>();
    // The vector path of the block passes: the process's choice; a test sets it to run each path.
    modes::VectorPath vectorPath = modes::processVectorPath();

  protected:
    // 3D field camera, computed after the particle loop in the 3D field (Nebulo3D) outside the text state.
    void updateCamera3D();
    // Arcball point on the unit sphere for a drag position relative to the screen centre.
    float3 arcball(float2 p) const;
    // Touch sampling at the start of every frame (real fingers or auto play).
    void sampleTouches();
    // Keeps every finger of the touch record within a drawable's size of the screen (NaN to the centre).
    void clampTouchRecord();
    void autoPlayStep();
    // Random draw for the size reset and the burst: the fixed seed when one is set, else the time.
    void seedRandom();
    bool hasBuffers() const { return !positionBuffer.empty(); }
    // Relax mode (Relax.cpp): the per-particle relax step and the virtual fingers.
    void relaxMove(int begin, int end);
    void sampleRelaxFingers();
    void placeRelaxFingers();
    void moveRelaxFingers(float2 lead, float2 leadPrev);
    // Breathing (modes/Breath.cpp): the programme look-up and phase before the particle loop.
    void prepareBreathFrame();
    // The breathing rule over particles begin..end-1 in the frame's phase (one loop per phase kind).
    void breathMove(int begin, int end);
    // Fluid (fluid/FluidMode.cpp): a fresh fluid with the particles' current places as their homes.
    void startFluid(int variant);
    // Drawing mode: every line to (-100, -100) in white (and at rest when `stopMotion`).
    void parkLines(bool stopMotion);
    // Drawing mode: neon, crayon and paint draw the live stroke; the stamps draw recorded samples.
    bool drawsLiveStroke() const {
        return drawingStyle >= code(DrawingStyle::neon) && drawingStyle <= code(DrawingStyle::paint);
    }

  private:
    // The size reset itself (ResetVertex skips it for the size the field already has).
    bool layOut(float width, float height);
    // Drawing mode: the copy's points of this frame (capacity kept) and whether the lines were parked yet.
    std::vector<float2> drawingOutline;
    bool drawingParked = false;
    bool pickOutline(bool& warned, std::array<float, 4>& color);
    bool writeDrawnLine(int index, float2 a, float2 b, float4 color, bool& overflowLogged);
    void drawStroke(bool& warned);
    void drawCrayon(bool& warned);
    void drawPaint(bool& warned);
    void drawRecordedStamps();

    // Per-particle heap storage behind the VertexCore pointers; allocated once.
    std::unique_ptr<float3[]> powerStore, shapeTargetStore, boomTargetStore;
    std::unique_ptr<std::uint32_t[]> particleKindStore;
    std::unique_ptr<std::uint8_t[]> boomArmedStore;
    // Five-finger sphere points, fixed per particle index; filled once from `sphere`.
    std::unique_ptr<float3[]> spherePoints;
    std::optional<unsigned> randomSeed;
    std::function<std::uint64_t()> clock;

    // Per-frame constants of Update3D, prepared once before the particle loop.
    struct Frame3D {
        float r = 0;                               // touch perimeter / screen perimeter
        float2 centroid{};                         // integer centroid as floats
        std::array<float, 4> turnCos{}, turnSin{}; // six-finger arm turns
        float2 swing500{}, swing1000{};            // (cos, sin) of tick x 500 and tick x 1000
        int petalDepthSpan = 0;                    // (int)(diagonal x 0.1): the petals' random depth range
    } frame3D;
    // (cos, sin) of i x 0.01 per particle index: with the frame's swing it gives the angles of the
    // six- to eight-finger figures by the angle sum, without trigonometry per particle.
    std::unique_ptr<float2[]> indexAngles;
    // (cos, sin) of the half turn pi i / N for the particle count halfTurnCount (-1: not yet computed).
    std::unique_ptr<float2[]> halfTurns;
    int halfTurnCount = -1;
    void prepareFrame3D();
    // Update3D over particles begin..end-1 with the current finger count.
    void run3D(int begin, int end);
    template <int Fingers> void loop3D(int begin, int end);
    template <int Fingers> void step3D(int i, float2 turn);
    template <int Fingers> float angle3D(int i) const;
    void orbits3D(int begin, int end); // four fingers, in blocks
    void arms3D(int begin, int end);   // six fingers, in blocks
    void loops3D(int begin, int end);  // eight fingers, in blocks

    // The drifts without fingers over a range of particles.
    void idleDrift(int begin, int end);
    void drift3D(int begin, int end);
    void drift2D(int begin, int end);
    void applyScheme(int scheme);

    // Breathing: the phase code the last UpdateBreath saw, a programme refused once, per-frame constants.
    int breathSeqSeen = 0;
    int refusedBreathProgram = -1;
    struct BreathFrame {
        float inSeconds = 1, outSeconds = 1; // the programme's breath halves
        float2 tickTurn{1, 0};               // (cos, sin) of tick
        float ringWave = 0;                  // cos (in) or sin (out) of the breath half's progress
        float ringPhaseMs = -1;              // breathPhaseMs and code ringWave was computed for
        int ringCode = -1;
    } breathFrame;
    // Relax step: the swell of its strength, computed once per value of autoPlayElapsedMs.
    double relaxSwellAtMs = -1;
    float relaxSwell = 0;
    // (cos, sin) of every speed factor, for the speed factors of version relaxTurnVersion; the version
    // advances whenever the speed factors are drawn anew.
    std::unique_ptr<float2[]> relaxTurns = std::make_unique<float2[]>(particleCapacity);
    int speedFactorVersion = 0, relaxTurnVersion = -1;
};
