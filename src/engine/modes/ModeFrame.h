// The constants of one frame of the flat play modes, read from the field once before the particle loop:
// the drawable's lengths, the step factor, the fingers, the colours and the vector path of the block passes.
#pragma once

#include "EngineMath.h"
#include "StarVertex.h"
#include "VectorPath.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace modes {

// a / b, or 0 when b is 0: ratios of the drawable's lengths (the touch perimeter over the screen perimeter,
// a distance over the diagonal) are 0 on a drawable of size zero instead of NaN.
inline float ratio(float a, float b) {
    return b != 0 ? a / b : 0.0f;
}

// Length of the rays of the linear mode: longer for thicker lines; 0 (no ray) for a half-width of 0.
inline float rayLength(float diagonal, float particleSize) {
    const float L = diagonal / (80 / ((10 - (11 / particleSize * 0.5f + 0.5f)) * 0.5f));
    return std::isfinite(L) ? L : 0.0f;
}

// m mod 20 in 0..19 for any m (the palette cursor may be -1).
inline int paletteIndex(int m) {
    const int r = m % StarVertex::paletteSize;
    return r < 0 ? r + StarVertex::paletteSize : r;
}

struct ModeFrame {
    float k = 0;                       // stepFactor
    float D = 0, W = 0, H = 0;         // diagonal, width, height
    float M = 0, m = 0;                // longer and shorter side
    float E = 0;                       // edgeMargin
    float S = 0;                       // screenPerimeter
    float P = 0;                       // touchPerimeter
    float PS = 0;                      // P / S (0 on a drawable of size zero)
    float dt = 0;                      // deltaMs
    float fade = 0;                    // deltaMs / 1000: the colour step's blend towards the base
    float tick = 0, phase = 0;         // tick, phase
    float2 c{};                        // screenCenter
    float2 C{}, Cp{};                  // the integer centroid and the previous one, as floats
    engine_math::Divisor Di, Wi, Hi;   // (int)D, (int)W, (int)H for the random remainders
    int halfD = 0;                     // (int)(D / 2)
    engine_math::Divisor launchSpread; // (int)(D / 100), the random part of a launch speed
    int fingers = 0, N = 0;            // fingerCount, particleNumber
    const float2* t = nullptr;         // touchPoints
    const float2* p = nullptr;         // touchPrevPoints
    std::array<float2, StarVertex::touchSlots> s{}; // the positions sortedTouches point to
    float3 base{};                                  // baseColor
    const std::array<float3, StarVertex::paletteSize>* palette = nullptr;
    int paletteCursor = 0;
    float rayLength = 0;                   // linear mode: the rays' length, by the lines' half-width
    VectorPath vectors = VectorPath::sse2; // the copies of the block passes this frame runs

    explicit ModeFrame(const StarVertex& f)
        : k(f.stepFactor), D(f.diagonal), W(f.screenSize.x), H(f.screenSize.y), M(f.maxSide), m(f.minSide),
          E(f.edgeMargin), S(f.screenPerimeter), P(f.touchPerimeter),
          PS(ratio(f.touchPerimeter, f.screenPerimeter)), dt(f.deltaMs), fade(f.deltaMs / 1000), tick(f.tick),
          phase(f.phase), c(f.screenCenter), C{static_cast<float>(f.touchCentroidInt.x),
                                               static_cast<float>(f.touchCentroidInt.y)},
          Cp{static_cast<float>(f.prevTouchCentroid.x), static_cast<float>(f.prevTouchCentroid.y)},
          Di(engine_math::truncToInt(f.diagonal)), Wi(engine_math::truncToInt(f.screenSize.x)),
          Hi(engine_math::truncToInt(f.screenSize.y)), halfD(engine_math::truncToInt(f.diagonal / 2)),
          launchSpread(engine_math::truncToInt(f.diagonal / 100)), fingers(f.fingerCount),
          N(f.particleNumber), t(f.touchPoints ? f.touchPoints : f.touch->current.data()),
          p(f.touchPrevPoints ? f.touchPrevPoints : f.touch->previous.data()), base(f.baseColor),
          palette(&f.palette), paletteCursor(f.paletteCursor),
          rayLength(modes::rayLength(f.diagonal, f.particleSize)), vectors(f.vectorPath) {
        for (int j = 0; j < StarVertex::touchSlots; ++j)
            s[j] = f.sortedTouches[j] ? *f.sortedTouches[j] : t[j];
    }

    // Finger j of a particle's own index (particleKind); a value no rule of the flat modes leaves (10 and
    // more) reads finger 0 rather than past the ten slots.
    float2 sorted(std::uint32_t j) const { return s[j < StarVertex::touchSlots ? j : 0]; }
    float2 finger(std::uint32_t j) const { return t[j < StarVertex::touchSlots ? j : 0]; }
    float3 colour(int j) const { return (*palette)[paletteIndex(j)]; }
};

} // namespace modes
