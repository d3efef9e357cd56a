// NoiseEngine: stroke life, noise-driven Verlet motion, springs, spline rebuild, copies and their colour.
#include "NoiseEngine.h"

#include "PerlinNoise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
// Capacities reserved once in the constructor, so the per-frame pushes of a typical stroke and
// spline do not reallocate; larger strokes still grow the vectors.
constexpr std::size_t splineReserve = 512;
constexpr std::size_t strokeReserve = 1024;

} // namespace

// Two rows of eight RGB entries: setPaletteRow picks the row (clamped to 0..1), and the colour
// cycle picks the column.
const std::array<std::array<NoiseEngine::Rgb, NoiseEngine::paletteColumns>, NoiseEngine::paletteRows>
    NoiseEngine::palette = {{
        {{{1, 0.2f, 0.3f},
          {1, 0.5f, 0},
          {1, 0.9f, 0},
          {0, 0.8f, 0.2f},
          {0, 0.4f, 1},
          {0.6f, 0, 1},
          {1, 0, 0.5f},
          {0, 0.8f, 0.8f}}},
        {{{1, 0.7f, 0.7f},
          {1, 0.9f, 0.6f},
          {1, 1, 0.6f},
          {0.7f, 1, 0.7f},
          {0.7f, 0.8f, 1},
          {0.9f, 0.7f, 1},
          {1, 0.7f, 0.9f},
          {0.7f, 1, 1}}},
    }};

// rebuildCopies runs here so the copies exist before any stroke; with the defaults (1 x 1, mirror
// on) that makes two copies, and updateColors returns at once because there are no points yet.
NoiseEngine::NoiseEngine() {
    strokePoints.reserve(strokeReserve);
    controls.reserve(strokeReserve);
    splinePoints.reserve(splineReserve);
    rebuildCopies();
}

// The centre is the pivot of the copies' rotation and the point the swirl angle in movePoints is
// measured from.
void NoiseEngine::SetSize(float width, float height) {
    centerX = width / 2.0;
    centerY = height / 2.0;
}

// Clears the stroke and the spline but keeps every parameter and the copies.
void NoiseEngine::Restart() {
    strokePoints.clear();
    splinePoints.clear();
    penDown = false;
    stepCount = 0;
    splineDirty = true;
}

// The first point has px = x and py = y and no impulse, so it starts at rest; any earlier stroke
// is dropped.
void NoiseEngine::BeginStroke(double x, double y) {
    penDown = true;
    strokePoints.clear();
    strokePoints.push_back({x, y, x, y, 0, 0, pointLife});
    splineDirty = true;
}

void NoiseEngine::AddPoint(double x, double y, double vx, double vy) {
    if (!penDown) return;
    strokePoints.push_back({x, y, x, y, vx, vy, pointLife});
    splineDirty = true;
}

// Points are appended in order and each loses one life per step, so dead points gather at the
// front; a dead point behind a live one stays until those in front of it are erased.
void NoiseEngine::Step() {
    ++stepCount;
    const auto firstLive = std::find_if(strokePoints.begin(), strokePoints.end(),
                                        [](const StrokePoint& p) { return p.life > 0; });
    strokePoints.erase(strokePoints.begin(), firstLive); // only dead points at the front go
    const bool hadPoints = !strokePoints.empty();
    movePoints();
    pullSprings();
    // Any surviving point moves each step, so the spline is stale whenever points remain; it is
    // rebuilt only with more than three.
    if (splineOn && hadPoints) splineDirty = true;
    if (splineOn && splineDirty && strokePoints.size() > 3) rebuildSpline();
    if (colorCycle) updateColors();
}

void NoiseEngine::movePoints() {
    for (StrokePoint& p : strokePoints) {
        // The centre's x pairs with the point's y and the centre's y with the point's x: the field's own
        // swirl, not a mistake to straighten.
        const double a = centerAngle ? std::atan2(centerX - p.y, centerY - p.x) : 0.0;
        const double n = perlin::fractal(
            p.x * noiseScale + noiseOffset + 1000000, p.y * noiseScale + noiseOffset + 1000000,
            noiseTimeScale * static_cast<double>(stepCount) + noiseOffset, octaves, persistence);
        // The noise's time axis advances noiseTimeScale per step: at 0.002, one unit every 500
        // steps.
        const double theta = a + angleGain * n;
        double fx = noiseForce * std::cos(theta) + impulseWeight * p.vx;
        double fy = noiseForce * std::sin(theta) + impulseWeight * p.vy;
        // The impulse decays geometrically: at 0.98, after 35 steps about 0.49 of it is left.
        if (p.vx != 0 || p.vy != 0) {
            p.vx *= impulseDecay;
            p.vy *= impulseDecay;
        }
        // Verlet step: x = 100, px = 99, damping 0.98 and fx = 0.5 give 100 + 0.98 + 0.5 = 101.48.
        const double nx = p.x + (p.x - p.px) * damping + fx;
        const double ny = p.y + (p.y - p.py) * damping + fy;
        p.px = p.x;
        p.py = p.y;
        p.x = nx;
        p.y = ny;
        p.life -= 1;
    }
}

void NoiseEngine::pullSprings() {
    // Pairs are taken in order, so a point moved as q of one pair enters the next pair as p at its
    // new position.
    for (std::size_t k = 0; k + 1 < strokePoints.size(); ++k) {
        StrokePoint& p = strokePoints[k];
        StrokePoint& q = strokePoints[k + 1];
        const double dx = p.x - q.x, dy = p.y - q.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!(d > restLength + 0.01)) continue; // only stretched pairs; a NaN distance pulls nothing
        // Example: d = 4, restLength 2, stiffness 0.2 give g = 0.1, so each point moves 0.4 and
        // the gap shrinks to 3.2.
        const double g = stiffness * (d - restLength) / d;
        // Both from the old positions: each point moves stiffness x (d - restLength) towards the other.
        q.x += dx * g;
        q.y += dy * g;
        p.x -= dx * g;
        p.y -= dy * g;
    }
}

void NoiseEngine::rebuildSpline() {
    controls.clear();
    for (const StrokePoint& p : strokePoints)
        if (p.life > 0) controls.push_back({p.x, p.y, 0});
    // splineDirty stays set here, so the rebuild is tried again on the next step.
    if (controls.size() <= 3) return; // too few live points: the last spline stays
    spline::build(controls, splineSettings, splinePoints);
    splineDirty = false;
}

void NoiseEngine::updateColors() {
    if (strokePoints.empty()) return;
    // At colorSpeed 1 the column advances every 1000 steps: step 2500 gives column 2. With the
    // cycle off, the column is 0.
    const int column =
        colorCycle ? static_cast<int>(static_cast<std::uint64_t>(
                                          std::floor(colorSpeed * static_cast<double>(stepCount) * 0.001)) %
                                      paletteColumns)
                   : 0;
    const Rgb& c = palette[static_cast<std::size_t>(paletteRow)][static_cast<std::size_t>(column)];
    const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    const double life = pointLife != 0 ? static_cast<double>(strokePoints.front().life) / pointLife : 0.0;
    // Alpha follows the oldest point's life share, floored at 0.3: life 30 of 60 gives 0.15, and
    // the range is 0.09..0.3.
    const float alpha = static_cast<float>(0.3 * std::max(life, 0.3));
    std::array<float, 4> color{};
    for (int ch = 0; ch < 3; ++ch) {
        const double v = (luma + (c[ch] - luma) * saturation) * brightness;
        color[ch] = static_cast<float>(std::clamp(v, 0.0, 1.0));
    }
    color[3] = alpha;
    for (Copy& copy : copies)
        copy.color = color;
}

void NoiseEngine::rebuildCopies() {
    copies.clear();
    for (int i = 0; i < rotationCopies; ++i) {
        for (int j = 0; j < subCopies; ++j) {
            // Example: 4 rotations and 2 sub-copies give i = 1, j = 1 an angle of 3pi/8 + pi/2 =
            // 7pi/8.
            const double angle = subCopySpread * j / subCopies + 2 * pi / rotationCopies * i;
            Copy copy;
            copy.i = i;
            copy.j = j;
            copy.cos = std::cos(angle);
            copy.sin = std::sin(angle);
            copy.primary = i == 0 && j == 0;
            copies.push_back(copy);
            if (mirror) {
                // The mirrored twin reuses the copy, so it keeps the same angle and the same
                // primary flag.
                copy.mirrored = true;
                copies.push_back(copy);
            }
        }
    }
    // New copies carry the default colour until this call gives them the current one.
    updateColors();
}

void NoiseEngine::setRotationCopies(int n) {
    // At least 1, which keeps the division in the copy angle away from zero.
    rotationCopies = std::max(n, 1);
    rebuildCopies();
}

void NoiseEngine::setSubCopies(int n) {
    subCopies = std::max(n, 1);
    rebuildCopies();
}

void NoiseEngine::setMirror(bool on) {
    mirror = on;
    rebuildCopies();
}

void NoiseEngine::setSplineOn(bool on) {
    splineOn = on;
    splineDirty = true;
}

void NoiseEngine::setPaletteRow(int row) {
    paletteRow = std::clamp(row, 0, paletteRows - 1);
    updateColors();
}

void NoiseEngine::setColorCycle(bool on) {
    colorCycle = on;
    updateColors();
}

// Each copy setter rebuilds the copies; the engine ends with two copies at angle 0, one plain and
// one mirrored.
std::unique_ptr<NoiseEngine> makeFieldNoiseEngine() {
    auto engine = std::make_unique<NoiseEngine>();
    engine->setPointLife(60);
    engine->setNoiseForce(0.5);
    engine->setNoiseScale(0.01);
    engine->setDamping(0.98);
    engine->setStiffness(0.2);
    engine->setRotationCopies(1);
    engine->setSplineOn(true);
    engine->setSubCopies(1);
    engine->setMirror(true);
    engine->setPaletteRow(0);
    engine->setColorCycle(true);
    return engine;
}
