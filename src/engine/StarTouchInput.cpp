// Touches of the particle field: the per-frame sampling of the touch record (or of the auto-play fingers),
// and the gesture callbacks: leaving the text state, drawing strokes and the bursts on release.
#include "StarVertex.h"

#include "EngineMath.h"
#include "Log.h"

#include <algorithm>
#include <cmath>

using namespace engine_math;

// Finger positions come from outside the field. One that is not finite, or absurdly far off the screen,
// would turn every particle it pulls into NaN for good, so each coordinate is held within one drawable size
// beyond the screen's edges and a NaN one is taken as the centre. The drawing mode skips a non-finite finger
// itself, with a warning, so there only finite coordinates are held: a stroke drawn absurdly far away would
// leave its lines there, and a later mode's distances to them overflow.
void StarVertex::clampTouchRecord() {
    if (!touch) return;
    const bool drawing = inMode(PlayMode::drawing);
    auto clampAxis = [drawing](float v, float size) {
        if (!std::isfinite(v) && drawing) return v;
        return std::isnan(v) ? size / 2 : std::clamp(v, -size, 2 * size);
    };
    for (int k = 0; k < touchSlots; ++k) {
        for (float2* p : {&touch->current[k], &touch->previous[k]}) {
            *p = {clampAxis(p->x, screenSize.x), clampAxis(p->y, screenSize.y)};
        }
    }
}

void StarVertex::sampleTouches() {
    clampTouchRecord();
    if (relaxFingers > 0 && (relaxMode || (touch->count == 0 && !autoPlay))) {
        sampleRelaxFingers();
    } else if (autoPlay && touch->count == 0) {
        autoPlayStep();
        touchPoints = autoFingers.data();
        touchPrevPoints = autoFingersPrev.data();
    } else {
        fingerCount = touch->count;
        touchPoints = touch->current.data();
        touchPrevPoints = touch->previous.data();
    }
}

void StarVertex::autoPlayStep() {
    const int period = autoPlayExtraMs + 4000;
    if (static_cast<long long>(autoPlayElapsedMs) / period != 0) {
        const int d = rng() % 5000;
        autoPlayExtraMs = d;
        fingerCount = inMode(PlayMode::fluid) ? 5 : d % 5 + 1;
        autoPlayElapsedMs = 0;
    }
    const AngleTable& table = angleTable();
    const float w = screenSize.x, h = screenSize.y;
    const int count = fingerCount < 0 ? 0 : (fingerCount > touchSlots ? touchSlots : fingerCount);
    for (int k = 0; k < count; ++k) {
        const int a = rng() % 628;
        float2& vel = autoFingerVelocity[k];
        vel = vel + float2{table.cos[a], table.sin[a]} * (diagonal * 0.001f);
        autoFingersPrev[k] = autoFingerPos[k];
        float2 p = autoFingerPos[k] + vel;
        if (sound.beatStep) p = p + vel * 4.0f; // the virtual fingers step with the beat
        if (inMode(PlayMode::fluid)) {
            // The fluid mode bounces its fingers off the edges.
            if (p.x < 0 || p.x > w) vel.x *= -0.5f;
            if (p.y < 0 || p.y > h) vel.y *= -0.5f;
            p = autoFingerPos[k] + vel;
        } else if (p.x < -edgeMargin || p.x > w + edgeMargin || p.y < -edgeMargin || p.y > h + edgeMargin) {
            // A finger that leaves the margin jumps to a random place on the screen.
            const float x = static_cast<float>(randMod(rng, truncToInt(w)));
            const float y = static_cast<float>(randMod(rng, truncToInt(h)));
            p = {x, y};
        }
        autoFingerPos[k] = p;
        vel = vel * 0.98f;
        autoFingers[k] = p;
    }
    TouchMoved();
}

bool StarVertex::TouchBegan() {
    clampTouchRecord();
    if (relaxMode && modeState == 2) return true;
    if (modeState == 1) {
        if (inMode(PlayMode::nebulo3D) || inMode(PlayMode::nebuloHD)) {
            int scheme = colorMode;
            colorMode = -1;
            setColorMode(scheme);
        }
        // Spread the text's particles in depth before the 3D field takes them over.
        if (inMode(PlayMode::nebulo3D) && hasBuffers())
            for (int j = 0; j < particleCapacity; ++j)
                positionBuffer[2 * j].z = -0.01f * static_cast<float>(j);
        logging::console.debug("Nebulo color set after font rendering done!");
    }
    modeState = 3;
    // Neon, crayon and paint are all drawn from the live stroke.
    if (inMode(PlayMode::drawing) && drawsLiveStroke() && noiseEngine) {
        const float2 p = touchPoints ? touchPoints[0] : touch->current[0];
        noiseEngine->Restart();
        noiseEngine->BeginStroke(p.x, p.y);
    }
    return true;
}

bool StarVertex::TouchMoved() {
    clampTouchRecord();
    if (!inMode(PlayMode::drawing)) return true;
    if (drawingStyle == code(DrawingStyle::stamps)) {
        RecordStroke();
    } else if (drawsLiveStroke() && noiseEngine && touchPoints && touchPrevPoints) {
        const float2 v = (touchPoints[0] - touchPrevPoints[0]) * (deltaMs / 1000);
        noiseEngine->AddPoint(touchPoints[0].x, touchPoints[0].y, v.x, v.y);
    }
    return true;
}

bool StarVertex::TouchEnded() {
    clampTouchRecord();
    const int live = particleNumber;
    if (inMode(PlayMode::nebulo3D)) {
        pinchStart = {};
        if (holdSeconds[0] >= 3) {
            // A long one-finger press bursts the whole field outwards in 3D.
            seedRandom();
            const AngleTable& table = angleTable();
            const int diag = truncToInt(diagonal);
            for (int i = 0; i < live; ++i) {
                const int t = rng() % 628;
                const int f = rng() % 628;
                const float s = static_cast<float>(
                    static_cast<int>(randMod(rng, diag) * 0.04 + static_cast<double>(diagonal) * 0.004));
                power[i] = float3{table.sin[t] * table.cos[f], table.sin[t] * table.sin[f], table.cos[t]} * s;
            }
        }
    } else {
        if (holdSeconds[0] >= 2 && (inMode(PlayMode::particle) || inMode(PlayMode::electric))) {
            if (inMode(PlayMode::electric)) {
                countdowns[1] = holdSeconds[0] * 300.0;
                boltStart = touch->current[0];
            }
            const int h = truncToInt(maxSide) / 20 / 2;
            for (int i = 0; i < live; ++i) {
                const float a = static_cast<float>((rng() % 1000) * 0.001 * 31.4159);
                const float r = static_cast<float>((rng() % 1000) * 0.001);
                const float s = maxSide * r / 20 - static_cast<float>(h);
                power[i].x = std::cos(a) * s;
                power[i].y = std::sin(a) * s;
            }
        } else if (holdSeconds[2] >= 3) {
            for (int k = 0; k < live; ++k) {
                const float f = static_cast<float>(particleNumber + k) / 40000.0f;
                power[k].x *= f;
                power[k].y *= f;
            }
        }
    }
    holdSeconds = {};
    fingerCount = 0;
    return true;
}

bool StarVertex::TouchCancelled(int) {
    return true;
}
