// StarVertex core: construction, the size reset, the per-frame update with its dispatch to the play-mode
// rules (by the mode table's frame rule), the drifts without fingers, the still mode's rule, the frame-timer
// callbacks and the simple setters. Mode switching and colour schemes live in PlayModeSwitch.cpp, figures in
// LayoutShape.cpp, touches and auto play in StarTouchInput.cpp, the 3D field in Particle3D.cpp.
#include "StarVertex.h"

#include "EngineMath.h"
#include "Log.h"
#include "modes/BlockSize.h"
#include "modes/ColourStep.h"
#include "modes/FlatModes.h"
#include "modes/ModeFrame.h"
#include "modes/RuleLoop.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace engine_math;

namespace {

// Standard sector conversion; hue in degrees (360 and above read as 0).
float3 hsvToRgb(float hue, float s, float v) {
    if (hue >= 360) hue = 0;
    int sector = static_cast<int>(std::floor(hue / 60));
    float f = hue / 60 - sector;
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

} // namespace

StarVertex::StarVertex()
    : powerStore(std::make_unique<float3[]>(particleCapacity)),
      shapeTargetStore(std::make_unique<float3[]>(particleCapacity)),
      boomTargetStore(std::make_unique<float3[]>(particleCapacity)),
      particleKindStore(std::make_unique<std::uint32_t[]>(particleCapacity)),
      boomArmedStore(std::make_unique<std::uint8_t[]>(particleCapacity)),
      spherePoints(std::make_unique<float3[]>(particleCapacity)),
      indexAngles(std::make_unique<float2[]>(particleCapacity)),
      halfTurns(std::make_unique<float2[]>(particleCapacity)) {
    power = powerStore.get();
    shapeTargets = shapeTargetStore.get();
    boomTargets = boomTargetStore.get();
    particleKind = particleKindStore.get();
    boomArmed = boomArmedStore.get();

    // The names of the modes a user chooses directly come from the mode table; the presets' names (variant x
    // 100 + mode) are their own.
    for (const ModeInfo& mode : modeTable)
        if (mode.reach == ModeReach::direct) modeNames.emplace(code(mode.mode), std::string(mode.name));
    modeNames.insert({{101, "Boom"},
                      {501, "TripleA"},
                      {105, "Hooke's Law"},
                      {302, "Sorcerer"},
                      {205, "Oily"},
                      {106, "Atom"},
                      {305, "Wavy"},
                      {400, "Flow"},
                      {500, "Schooling"},
                      {107, "Crayon"},
                      {306, "R"},
                      {207, "Paint"},
                      {406, "Chakra"},
                      {307, "R.T.C"}});

    for (int i = 0; i < paletteSize; ++i)
        palette[i] = hsvToRgb(i * 18.0f, 0.75f, 0.5f);
    baseColor = {1, 1, 1};

    frameTimer = std::make_unique<FrameTimer>(this);
    touch = std::make_shared<StarTouch>(this);
    sphere = std::make_unique<StarSphere>();

    // The five-finger sphere depends on the particle index only: lay its points out once.
    for (int i = 0; i < particleCapacity; ++i) {
        float theta = static_cast<float>(2 * pi * ((i + 1) % 200) / 200.0);
        float phi = static_cast<float>(2 * pi * (i + 1) / 40000.0);
        spherePoints[i] = sphere->point(theta, phi, 500);
        const float a = static_cast<float>(i) * 0.01f;
        indexAngles[i] = {std::cos(a), std::sin(a)};
    }
}

StarVertex::~StarVertex() = default;

bool StarVertex::setParticleBuffers(std::span<float4> positions, std::span<float4> colors) {
    constexpr std::size_t needed = 2 * static_cast<std::size_t>(lineCapacity);
    if (positions.size() < needed || colors.size() < needed) {
        logging::console.error("particle buffers too small: %zu and %zu elements, need %zu each",
                               positions.size(), colors.size(), needed);
        return false;
    }
    positionBuffer = positions;
    colorBuffer = colors;
    return true;
}

void StarVertex::setClock(std::function<std::uint64_t()> nowMs) {
    clock = std::move(nowMs);
    if (frameTimer) frameTimer->setClock(clock);
}

void StarVertex::setRandomSeed(std::optional<unsigned> seed) {
    randomSeed = seed;
}

void StarVertex::seedRandom() {
    rng.seed(randomSeed ? *randomSeed : static_cast<unsigned>(std::time(nullptr)));
}

// ---- setters -------------------------------------------------------------------------------------------

void StarVertex::setParticleNumber(int n) {
    // The per-particle arrays and buffers hold particleCapacity entries: a count beyond them is refused.
    if (n < 0 || n > particleCapacity) {
        int clamped = n < 0 ? 0 : particleCapacity;
        logging::console.warn("particle number %d out of range 0..%d, using %d", n, particleCapacity,
                              clamped);
        n = clamped;
    }
    if (n == particleNumber) return;
    logging::console.debug("particle number : %d\n", n);
    particleNumber = n;
}

void StarVertex::setParticleLength(float v) {
    if (v == particleLength) return;
    logging::console.debug("particle long: %f\n", v);
    particleLength = v;
}

void StarVertex::setParticleSize(float v) {
    if (v == particleSize) return;
    logging::console.debug("particle size : %f\n", v);
    particleSize = v;
}

void StarVertex::setModeState(int s) {
    logging::console.debug("setModeState %d\n", s);
    modeState = s;
}

void StarVertex::setAutoPlay(bool on) {
    autoPlay = on;
}
void StarVertex::setInverse(bool on) {
    inverse = on;
}

// ---- size reset ------------------------------------------------------------------------------------------

bool StarVertex::ResetVertex(float width, float height) {
    logging::console.debug("\nReset Vertex : %f %f\n", width, height);
    if (width == screenSize.x && height == screenSize.y) {
        if (modeState != 1) modeState = 3;
        return true;
    }
    return layOut(width, height);
}

void StarVertex::relayOut() {
    layOut(screenSize.x, screenSize.y);
}

bool StarVertex::layOut(float width, float height) {
    resetDone = false;
    screenSize = {width, height};
    screenCenter = {width / 2, height / 2};
    diagonalSquared = width * width + height * height;
    diagonal = std::sqrt(diagonalSquared);
    minSide = std::fmin(width, height);
    maxSide = std::fmax(width, height);
    screenPerimeter = 2 * width + 2 * height;
    edgeMargin = diagonal * 0.05f;
    speedScale = 1.0f;
    figureAngleSpan = twoPiF;
    figureAngleOffset = 0;

    // With a fixed seed the speed factors are drawn from it as well, so a reset never depends on what was
    // drawn before it; otherwise they continue the running sequence and the time seeds the draws below.
    if (randomSeed) rng.seed(*randomSeed);
    for (int i = 0; i < particleCapacity; ++i)
        speedFactor[i] = static_cast<float>((rng() % 91) * 0.01 + 0.1);
    ++speedFactorVersion;

    rotation = Quat{};
    dragRotation = Quat{};
    zoom = pinchStartZoom = 1;
    pinchStart = {};
    dragStart = dragCurrent = dragMomentum = {};
    arcStart = arcCurrent = {};
    drawingStyle = 0;

    UpdateGpuComputePreps();

    for (int i = 0; i < paletteSize; ++i)
        palette[i] = hsvToRgb(i * 18.0f, 0.65f, 0.4f);
    baseColor = {1, 1, 1};
    deltaMs = 0;
    if (!frameTimer) frameTimer = std::make_unique<FrameTimer>(this);
    if (!touch) touch = std::make_shared<StarTouch>(this);
    frameTimer->setClock(clock);
    touch->screenSize = {width, height};
    autoFingers = {};
    autoFingersPrev = {};

    seedRandom();
    for (int i = 0; i < particleCapacity; ++i) {
        particleKind[i] = static_cast<std::uint32_t>(rng() % 3);
        if (hasBuffers()) colorBuffer[2 * i] = {baseColor.x, baseColor.y, baseColor.z, 1.0f};
        power[i] = {};
    }

    if (!noiseEngine) {
        noiseEngine = makeFieldNoiseEngine();
        logging::console.debug("✅ NoiseEngine initialized in ResetVertex");
    }
    noiseEngine->SetSize(width, height);

    lastShapeIndex = figureCount;

    if (relaxMode) {
        LayoutRelax();
    } else {
        setPlayMode(playMode);
    }

    if (inMode(PlayMode::nebulo3D) || inMode(PlayMode::nebuloHD)) {
        int scheme = colorMode;
        colorMode = -1;
        setColorMode(scheme);
    }

    const double d = diagonal;
    scaleTableD = {d / 200000, d / 1500, d / 1000, d / 100, d / 800,
                   d / 4000,   d / 6000, d / 3000, d / 700, d / 480};
    const float f = diagonal;
    scaleTableF = {f / 48000, f / 9600,      f / 2400,     f / 480,      f / 640,      f / 640,
                   f / 3200,  f / 192000000, f / 48000000, f / 48000000, f / 96000000, f / 3640};
    phase = 0;
    resetDone = true;
    return true;
}

// ---- per-frame update
// ---------------------------------------------------------------------------------------

bool StarVertex::UpdateVertex() {
    frameTimer->Tick();
    sampleTouches();
    tick += 0.0001f;

    // Touch summary over the first n points (at most the record's ten slots).
    const int n = fingerCount < 0 ? 0 : (fingerCount > touchSlots ? touchSlots : fingerCount);
    float2 centroid{};
    for (int k = 0; k < n; ++k)
        centroid = centroid + touchPoints[k];
    if (n > 0) centroid = centroid / static_cast<float>(n);
    for (int k = 0; k < touchSlots; ++k)
        sortedTouches[k] = &touchPoints[k];
    auto angleOf = [&](const float2* p) { return std::atan2(centroid.y - p->y, centroid.x - p->x); };
    for (int pass = 0; pass < n - 1; ++pass)
        for (int k = 0; k + 1 < n; ++k)
            if (angleOf(sortedTouches[k]) < angleOf(sortedTouches[k + 1]))
                std::swap(sortedTouches[k], sortedTouches[k + 1]);
    float perimeter = 0, angleSum = 0;
    if (n > 1) {
        for (int k = 0; k < n; ++k) {
            perimeter += length(*sortedTouches[(k + 1) % n] - *sortedTouches[k]);
            angleSum += angleOf(sortedTouches[k]);
        }
        angleSum /= static_cast<float>(n);
    }
    touchPerimeter = perimeter;

    stepFactor = deltaMs * 0.0625f * speedScale;

    prevTouchCentroid = touchCentroidInt;
    touchCentroidInt = {truncToInt(centroid.x), truncToInt(centroid.y)};
    touchCentroid = centroid;
    touchAngle = angleSum;
    touchAngleInt = truncToInt(angleSum);

    extraLineCount = 0;

    // A number outside the mode table has no rule of its own (see the dispatch below).
    const std::optional<PlayMode> mode = playModeOf(playMode);
    const FrameRule frameRule = mode ? modeInfo(*mode).frame : FrameRule::none;
    const bool wholeFrameMode = frameRule == FrameRule::wholeFrame;
    if (inMode(PlayMode::fluid))
        UpdateFluid();
    else
        fluidState.running = false; // the next fluid frame starts afresh
    if (inMode(PlayMode::drawing)) UpdateDrawing();
    if (inMode(PlayMode::breath)) prepareBreathFrame();
    if (inMode(PlayMode::nebuloHD) && fingerCount == 9) modes::sortAlongLongerAxis(*this);

    if (!wholeFrameMode && hasBuffers() && modeState != 1 && particleNumber > 0) {
        // Every rule and drift below works on a range of particles: the result is the one of the rules run
        // particle by particle, in index order, each followed by its colour step.
        const int fingers = fingerCount;
        const bool ruleFingers = fingers >= 1 && fingers <= touchSlots; // else the drift without fingers
        if (modeState == 2 && relaxMode) {
            relaxMove(0, particleNumber); // the relax step, with its colour
        } else if (modeState == 0 && !autoPlay) {
            // The idle drift, then the mode's colour step, a block at a time (still in the first-level
            // cache for the colour step).
            const ColourStep colour = modes::colourStepOfField(*this);
            if (colour == ColourStep::None) {
                idleDrift(0, particleNumber);
            } else {
                const modes::ModeFrame frame(*this);
                for (int b = 0; b < particleNumber; b += modes::blockSize) {
                    const int e = std::min(b + modes::blockSize, particleNumber);
                    idleDrift(b, e);
                    modes::colourStep(*this, frame, colour, b, e);
                }
            }
        } else if (!mode) {
            // Only a rule of one to five fingers asks for the mode: then it is a programming error.
            if (fingers >= 1 && fingers <= 5) {
                logging::console.debug("play mode erro : %d", playMode);
                char text[64];
                std::snprintf(text, sizeof text, "mode error : not selected any PLAY mode %d", playMode);
                logging::fatal("UpdateVertex", "StarVertex", text);
            }
            if (!ruleFingers) drift2D(0, particleNumber);
        } else if (frameRule == FrameRule::none) {
            // Still and relax entry: the drift without fingers, nothing with them. Relax entry works per
            // frame (like the fluid and drawing modes the line names, which never come here): fingers on it
            // are reported once per frame.
            if (*mode == PlayMode::relaxEntry && fingers >= 1 && fingers <= 5)
                logging::console.debug("Focus/Fluid/Drawing Catch : %d", playMode);
            if (!ruleFingers) drift2D(0, particleNumber);
        } else if (*mode == PlayMode::nebulo3D) {
            if (ruleFingers) {
                prepareFrame3D();
                run3D(0, particleNumber); // one loop per finger count; the 3D field writes no colour
            } else {
                drift3D(0, particleNumber);
            }
        } else if (*mode == PlayMode::breath) {
            breathMove(0, particleNumber); // whatever the finger count
        } else {
            // The flat modes: their rule (the 2D drift without fingers) and colour step, one loop per count.
            modes::runFlatMode(*this, 0, particleNumber);
        }
    }

    if (!wholeFrameMode) {
        if (phase >= FLT_MAX)
            phase = 0;
        else
            phase += stepFactor * 0.1f;
        if (inMode(PlayMode::nebuloHD) && fingerCount == 5)
            for (int k = 0; k < 5; ++k)
                touchPrevPoints[k] = touchPoints[k];
    }

    prevTouchCentroid = touchCentroidInt;

    if (inMode(PlayMode::nebulo3D) && modeState != 1) {
        updateCamera3D();
    } else {
        // Flat projection: drawable pixels around the screen centre, depth -2000..2000.
        const float nearZ = -2000, farZ = 2000;
        Mat4 ortho{};
        ortho[0] = 2 / screenSize.x;
        ortho[5] = 2 / screenSize.y;
        ortho[10] = -2 / (farZ - nearZ);
        ortho[11] = -(farZ + nearZ) / (farZ - nearZ);
        ortho[15] = 1;
        viewProjection = ortho * mat4Translate(-screenCenter.x, -screenCenter.y, 0);
    }
    return true;
}

// The frame's constants and the buffers are read into locals once: stores through the particle buffers
// could otherwise alias the float members, which the compiler would then reload for every particle.
void StarVertex::idleDrift(int begin, int end) {
    float4* const pos = positionBuffer.data();
    float3* const pw = power;
    const float* const speed = speedFactor.data();
    const float k = diagonal / 200000, step = stepFactor;
    for (int i = begin; i < end; ++i) {
        float4& head = pos[2 * i];
        pos[2 * i + 1] = head;
        const float r1 = static_cast<float>(rng() % 10001 - 5000);
        const float r2 = static_cast<float>(rng() % 10001 - 5000);
        const float2 dir = normalizeSmall({r1, r2});
        float3& p = pw[i];
        p.x += dir.x * -k * step;
        p.y += dir.y * -k * step;
        head.x += p.x * speed[i];
        head.y += p.y * speed[i];
        p.x *= 0.98f;
        p.y *= 0.98f;
    }
}

void StarVertex::drift3D(int begin, int end) {
    const AngleTable& table = angleTable();
    float4* const pos = positionBuffer.data();
    float3* const pw = power;
    const float s = diagonal * 0.00001f * stepFactor;
    for (int i = begin; i < end; ++i) {
        float4& head = pos[2 * i];
        pos[2 * i + 1] = head;
        const int t = rng() % 628;
        const int f = rng() % 628;
        const float3 d{table.sin[t] * table.cos[f], table.sin[t] * table.sin[f], table.cos[t]};
        float3& p = pw[i];
        p = p - d * s;
        head.x += p.x;
        head.y += p.y;
        head.z += p.z;
        p = p * 0.98f;
    }
}

namespace {
// The rule of a mode without a flat rule of its own: the zero-finger loop's drift and damping, nothing else,
// and no colour copied in and out.
struct DriftAlone {
    static constexpr ColourStep colour = ColourStep::None;
    static constexpr bool stepsUseColour = false;
    template <int Fingers> void step(modes::ModeParticle&) const {}
};
} // namespace

// The flat drift of particles begin..end-1 in a mode without a zero-finger rule of its own that sets no
// colour (still, relax entry; the wave and electric modes add theirs in their own loops): the flat modes'
// zero-finger loop with a rule that adds nothing.
void StarVertex::drift2D(int begin, int end) {
    const modes::ModeFrame frame(*this);
    modes::ruleLoop<DriftAlone, 0>(*this, frame, DriftAlone{}, begin, end);
}

// Play mode 8 holds the particles still: with fingers its rule does nothing (without, they drift).
bool StarVertex::UpdateIdle(int) {
    return true;
}

// ---- frame timer callbacks
// -----------------------------------------------------------------------------------

bool StarVertex::OnSecond(int frames) {
    logging::console.debug("FPS :: %d", frames);
    const int n = fingerCount;
    if (n > 0) holdSeconds[(n - 1) % 5] += 1;
    for (int k = 0; k < 10; ++k)
        if (k != n - 1) holdSeconds[k] = 0;
    int c = paletteCursor;
    if (c < 0)
        c = paletteSize - 1;
    else if (c > paletteSize - 1)
        c = 0;
    paletteCursor = c - 1;
    baseColor = palette[c];
    return true;
}

bool StarVertex::OnFrame(double elapsedMs) {
    // A frame of a second or more (the first one, a pause) is ignored, and so is a clock that stepped back:
    // a negative time would run the motion backwards and let the countdowns grow.
    if (!(elapsedMs >= 0 && elapsedMs < 1000)) return true;
    autoPlayElapsedMs += elapsedMs;
    breathElapsedMs += elapsedMs;
    breathPhaseMs += static_cast<float>(elapsedMs);
    deltaMs = static_cast<float>(elapsedMs);
    for (double& c : countdowns)
        if (c > 0) c -= elapsedMs;
    return true;
}
