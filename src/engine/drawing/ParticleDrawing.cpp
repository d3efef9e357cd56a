// The drawing mode's frame (play mode 7) on the particle field: the live stroke written as a neon polyline
// (style 0) or as grainy crayon strands (style 1) into the particle lines, or as soft paint stamps (style 2)
// for the brush pass; the stamp style (3) records samples of the finger's path and hands them to the brush
// pass until their life runs out. Also the canvas reset of the relax presets.
#include "EngineMath.h"
#include "Log.h"
#include "StarVertex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr float4 parkedPosition{-100, -100, 0, 0};
constexpr float4 parkedColor{1, 1, 1, 1};
constexpr int maxDrawnLines = 20000; // the drawing owns the first half of the particle lines
constexpr int parkedLines = StarVertex::particleCapacity;

bool finite2(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

// A number in [0, 1) from three integers: the crayon's and paint's grain without draws from the field's
// generator, so those styles leave the random sequence as the neon stroke does.
float hash01(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// The points of `copy` in drawable pixels: the spline while it is usable, otherwise the live raw points.
// Points with a non-finite value are skipped; `warned` lets the first of them in a frame be logged, and only
// that one, so a bad finger position cannot flood the log or stop the program.
void buildOutline(const NoiseEngine& e, const NoiseEngine::Copy& copy, std::vector<float2>& out,
                  bool& warned) {
    out.clear();
    const double cx = e.centerX, cy = e.centerY;
    const bool splineUsable = e.splineOn && e.strokePoints.size() > 3 && !e.splinePoints.empty();
    if (splineUsable) {
        logging::console.debug("🎨 Using spline rendering: %zu interpolated points", e.splinePoints.size());
        for (const spline::Point& s : e.splinePoints) {
            const double u = copy.mirrored ? -(s.x - cx) : s.x - cx;
            const double v = s.y - cy;
            const auto x = static_cast<float>(cx + copy.scale * (u * copy.cos - v * copy.sin));
            const auto y = static_cast<float>(cy + copy.scale * (u * copy.sin + v * copy.cos));
            if (!finite2(x, y)) {
                if (!std::exchange(warned, true))
                    logging::console.warn("⚠️ Warning: Invalid spline point: x=%f, y=%f", x, y);
                continue;
            }
            out.push_back({x, y});
        }
        return;
    }
    if (!finite2(copy.cos, copy.sin)) {
        if (!std::exchange(warned, true))
            logging::console.warn("⚠️ Warning: Invalid rotation values: cos=%f, sin=%f", copy.cos,
                                  copy.sin);
        return;
    }
    int index = 0;
    for (const NoiseEngine::StrokePoint& p : e.strokePoints) {
        const int k = index++;
        if (p.life <= 0) continue;
        if (!finite2(p.x, p.y)) {
            if (!std::exchange(warned, true))
                logging::console.warn("⚠️ Warning: Invalid particle position detected: [%d] x=%f, y=%f",
                                      k, p.x, p.y);
            continue;
        }
        const double u = p.x - cx, v = p.y - cy;
        const double rx = u * copy.cos - v * copy.sin;
        const double ry = u * copy.sin + v * copy.cos;
        if (!finite2(rx, ry)) {
            if (!std::exchange(warned, true))
                logging::console.warn("⚠️ Warning: Invalid rotation result: rotatedX=%f, rotatedY=%f", rx,
                                      ry);
            continue;
        }
        // Tested as floats: a finite double beyond the float range would reach the buffers as infinity.
        const auto x = static_cast<float>(copy.mirrored ? cx - rx : cx + rx);
        const auto y = static_cast<float>(cy + ry);
        if (!finite2(x, y)) {
            if (!std::exchange(warned, true))
                logging::console.warn("⚠️ Warning: Invalid final position: finalX=%f, finalY=%f", x, y);
            continue;
        }
        out.push_back({x, y});
    }
}

float4 scaled(const std::array<float, 4>& c, float s) {
    return {c[0] * s, c[1] * s, c[2] * s, c[3] * s};
}

float2 unitOr(float2 v, float2 fallback) {
    const float len = length(v);
    return len > 1e-6f ? v / len : fallback;
}

// Palette row colour at a continuous position (entries blended), pulled towards its luma by `saturation`
// and scaled by `brightness`.
float3 paletteColor(int row, double position, float saturation, float brightness) {
    const double wrapped =
        position - NoiseEngine::paletteColumns * std::floor(position / NoiseEngine::paletteColumns);
    const int a = std::clamp(static_cast<int>(wrapped), 0, NoiseEngine::paletteColumns - 1);
    const int b = (a + 1) % NoiseEngine::paletteColumns;
    const auto f = static_cast<float>(wrapped - a);
    const auto& pa = NoiseEngine::palette[static_cast<std::size_t>(row)][static_cast<std::size_t>(a)];
    const auto& pb = NoiseEngine::palette[static_cast<std::size_t>(row)][static_cast<std::size_t>(b)];
    std::array<float, 3> c{};
    for (int ch = 0; ch < 3; ++ch)
        c[ch] = pa[ch] + (pb[ch] - pa[ch]) * f;
    const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    for (float& v : c)
        v = std::clamp((luma + (v - luma) * saturation) * brightness, 0.0f, 1.0f);
    return {c[0], c[1], c[2]};
}

} // namespace

void StarVertex::parkLines(bool stopMotion) {
    for (int i = 0; i < parkedLines; ++i) {
        if (hasBuffers()) {
            positionBuffer[2 * i] = positionBuffer[2 * i + 1] = parkedPosition;
            colorBuffer[2 * i] = colorBuffer[2 * i + 1] = parkedColor;
        }
        if (stopMotion) power[i] = {};
    }
}

// The copy that is drawn: the first one (in copy order) with at least two points. Its points are left in
// `drawingOutline`; false when no copy has two.
bool StarVertex::pickOutline(bool& warned, std::array<float, 4>& color) {
    for (const NoiseEngine::Copy& copy : noiseEngine->copies) {
        buildOutline(*noiseEngine, copy, drawingOutline, warned);
        if (drawingOutline.size() >= 2) {
            color = copy.color;
            return true;
        }
        logging::console.debug("⚠️ Warning: transformed_particles too small: size=%zu",
                               drawingOutline.size());
    }
    return false;
}

// Writes line `index` unless it lies beyond the drawing's half of the lines (logged once per pass).
bool StarVertex::writeDrawnLine(int index, float2 a, float2 b, float4 color, bool& overflowLogged) {
    if (2 * index > 2 * maxDrawnLines - 2) {
        if (!std::exchange(overflowLogged, true))
            logging::console.warn("⚠️ Warning: Array index overflow! index1=%d, index2=%d, max=%d",
                                  2 * index, 2 * index + 1, 2 * maxDrawnLines);
        return false;
    }
    positionBuffer[2 * index] = {a.x, a.y, 0, 0};
    positionBuffer[2 * index + 1] = {b.x, b.y, 0, 0};
    colorBuffer[2 * index] = colorBuffer[2 * index + 1] = color;
    return true;
}

// Style 0: the stroke as one polyline from line 0, in the copy colour at 30 %.
void StarVertex::drawStroke(bool& warned) {
    int count = 0;
    std::array<float, 4> copyColor{};
    if (pickOutline(warned, copyColor)) {
        const float4 color = scaled(copyColor, 0.3f);
        const int n = static_cast<int>(std::min<std::size_t>(drawingOutline.size(), INT32_MAX));
        bool overflowLogged = false;
        for (int k = 0; k + 1 < n; ++k)
            if (!writeDrawnLine(count + k, drawingOutline[k], drawingOutline[k + 1], color, overflowLogged))
                break;
        if (count + (n - 1) <= maxDrawnLines)
            count += n - 1;
        else
            logging::console.warn(
                "⚠️ Warning: instruction_count overflow prevented! current=%d, adding=%d, max=%d", count,
                n - 1, maxDrawnLines);
    }
    instructionCount = count;
}

// Style 1: three thin wax strands side by side along the stroke, each point jittered across the stroke and
// each segment shaded by a grain that changes every frame; a grain below the threshold leaves a gap (a
// zero-length line of no colour: the renderer shows a line at rest as a dot). Lines the previous pass wrote
// beyond this one's are parked, so no strand is left behind when the stroke shortens.
void StarVertex::drawCrayon(bool& warned) {
    constexpr int strands = 3;
    constexpr float gapBelow = 0.3f;
    int count = 0;
    std::array<float, 4> copyColor{};
    if (pickOutline(warned, copyColor)) {
        const float spacing = std::max(minSide * 0.0045f, 1.0f);
        const auto frameSeed = static_cast<std::uint32_t>(noiseEngine->stepCount);
        const int n = static_cast<int>(std::min<std::size_t>(drawingOutline.size(), INT32_MAX));
        bool overflowLogged = false;
        for (int s = 0; s < strands && count < maxDrawnLines; ++s) {
            const float lane = static_cast<float>(s - (strands - 1) / 2) * spacing;
            const auto strand = static_cast<std::uint32_t>(s);
            for (int k = 0; k + 1 < n; ++k) {
                const float2 a = drawingOutline[k], b = drawingOutline[k + 1];
                const float2 dir = unitOr(b - a, {1, 0});
                const float2 normal{-dir.y, dir.x};
                const float ja = lane + (hash01(strand, k, 0) - 0.5f) * spacing * 0.8f;
                const float jb = lane + (hash01(strand, k + 1, 0) - 0.5f) * spacing * 0.8f;
                const float grain = hash01(strand, k, frameSeed + 1);
                const float2 from = a + normal * ja;
                const float2 to = grain < gapBelow ? from : b + normal * jb;
                const float4 color = grain < gapBelow ? float4{} : scaled(copyColor, 0.07f + 0.2f * grain);
                if (!writeDrawnLine(count, from, to, color, overflowLogged)) break;
                ++count;
            }
        }
    }
    for (int i = count; i < std::min(instructionCount, maxDrawnLines); ++i) {
        positionBuffer[2 * i] = positionBuffer[2 * i + 1] = parkedPosition;
        colorBuffer[2 * i] = colorBuffer[2 * i + 1] = parkedColor;
    }
    instructionCount = count;
}

// Style 2: soft round stamps at even steps along the stroke, tapering at both ends, their colour walking
// through the palette row along the stroke and with time; the brush pass blends them where they overlap.
void StarVertex::drawPaint(bool& warned) {
    std::array<float, 4> copyColor{};
    if (!pickOutline(warned, copyColor)) {
        instructionCount = 0;
        return;
    }
    double total = 0;
    for (std::size_t k = 0; k + 1 < drawingOutline.size(); ++k)
        total += length(drawingOutline[k + 1] - drawingOutline[k]);
    const float widest = std::max(minSide * 0.05f, 2.0f);
    const float step = widest * 0.25f;
    const double cycle = noiseEngine->colorSpeed * static_cast<double>(noiseEngine->stepCount) * 0.001;
    const float opacity = std::clamp(copyColor[3], 0.0f, 1.0f); // fades as the stroke's oldest point ages
    double walked = 0, nextStamp = 0;
    std::uint32_t index = 0;
    for (std::size_t k = 0; k + 1 < drawingOutline.size(); ++k) {
        const float2 a = drawingOutline[k], b = drawingOutline[k + 1];
        const double segment = length(b - a);
        const float2 dir = unitOr(b - a, {1, 0});
        const float angle = std::atan2(dir.y, dir.x);
        while (nextStamp <= walked + segment) {
            const double f = total > 0 ? nextStamp / total : 0.5;
            const auto along = static_cast<float>(nextStamp - walked);
            const float2 p = a + dir * along;
            const float taper =
                std::sqrt(static_cast<float>(std::sin(engine_math::pi * std::clamp(f, 0.0, 1.0))));
            const float size = widest * (0.35f + 0.65f * taper);
            const float3 c = paletteColor(noiseEngine->paletteRow, cycle + 3.0 * f, 0.9f, 0.95f);
            const float grain = hash01(index++, 7, 0);
            if (!brushStamps.push({{p.x, p.y, 0, 0},
                                   {c.x, c.y, c.z, opacity},
                                   {size, angle, static_cast<float>(BrushTip::SoftRound), grain}}))
                break;
            nextStamp += step;
        }
        walked += segment;
    }
    instructionCount = static_cast<int>(brushStamps.size());
}

// Style 3: the recorded samples age by the frame time; each still queued is one stamp, white with its
// remaining share of life as opacity.
void StarVertex::drawRecordedStamps() {
    if (drawingInstructions.empty()) return;
    while (!drawingInstructions.empty() && drawingInstructions.front().life <= 0)
        drawingInstructions.pop_front();
    if (drawingInstructions.empty()) {
        instructionCount = 0;
        return;
    }
    for (StrokeSample& s : drawingInstructions) {
        s.life -= deltaMs;
        const float grain = static_cast<float>((engine_math::randMod(rng, 627) + 1) * 0.01);
        const float opacity = std::clamp(s.life / StrokeSample::initialLifeMs, 0.0f, 1.0f);
        brushStamps.push({{s.x, s.y, s.z, s.w},
                          {s.r, s.g, s.b, opacity},
                          {s.size, s.angle, static_cast<float>(s.kind), grain}});
    }
    instructionCount = static_cast<int>(drawingInstructions.size());
}

bool StarVertex::UpdateDrawing() {
    brushStamps.clear();
    if (!hasBuffers()) return true;
    if (!drawingParked) {
        parkLines(false);
        drawingParked = true;
        instructionCount = 0;
    }
    bool warned = false;
    switch (drawingStyle) {
    case 0:
    case 1:
    case 2:
        if (!noiseEngine) break;
        if (drawingStyle == 0) drawStroke(warned);
        if (drawingStyle == 1) drawCrayon(warned);
        if (drawingStyle == 2) drawPaint(warned);
        noiseEngine->Step();
        break;
    case 3:
        drawRecordedStamps();
        break;
    default:
        break;
    }
    return true;
}

bool StarVertex::RecordStroke() {
    if (!touchPoints || !touchPrevPoints) return true;
    const float2 previous = touchPrevPoints[0];
    if (length(previous) < 1) return true; // no previous point yet
    const float2 delta = touchPoints[0] - previous;
    const int e = engine_math::truncToInt(length(delta)); // a non-finite step gives 0 and is dropped below
    if (!(0.005f * diagonal < static_cast<float>(e) && static_cast<float>(e) < 0.05f * diagonal && e >= 3))
        return true;
    const float t = 2.0f / static_cast<float>(e);
    const float eased = t * t * t * (t * (6 * t - 15) + 10);
    StrokeSample sample;
    sample.x = previous.x + delta.x * eased;
    sample.y = previous.y + delta.y * eased;
    sample.size = minSide * static_cast<float>(3 + engine_math::randMod(rng, 3)) * 0.01f;
    sample.angle = static_cast<float>(engine_math::randMod(rng, 628) * 0.01);
    sample.kind = engine_math::randMod(rng, 3);
    drawingInstructions.push_back(sample);
    return true;
}

bool StarVertex::ClearDrawing() {
    parkLines(true);
    drawingParked = true;
    instructionCount = 0;
    drawingInstructions.clear();
    brushStamps.clear();
    if (noiseEngine) noiseEngine->Restart();
    return true;
}
