// Play mode 5: fingers (real, auto play or relax fingers) stir a fluid over the drawable; the particles are
// carried by it as streaks, in the colours of the current scheme. The variant chooses plain, springy,
// oily or eddying behaviour.
#include "FluidMode.h"
#include "DenormalGuard.h"
#include "StarVertex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace fluid {

const FluidBehaviour& behaviourOf(int variant) {
    //                                      viscosity vorticity half-life  home spring
    static constexpr std::array<FluidBehaviour, 4> behaviours = {{
        {"Fluid", {0.0f, 0.0f, 1.5f}, 0.0f},
        {"Hooke's Law", {0.0f, 0.0f, 1.0f}, 3.0f},
        {"Oily", {60.0f, 0.0f, 6.0f}, 0.0f},
        {"Wavy", {0.0f, 12.0f, 2.0f}, 0.0f},
    }};
    return behaviours[variant >= 0 && variant < 4 ? variant : 0];
}

} // namespace fluid

void StarVertex::startFluid(int variant) {
    fluid::FluidState& f = fluidState;
    if (!(f.size == screenSize) || f.grid.columns() == 0)
        f.grid.resize(screenSize.x, screenSize.y, fluid::cellsOnLongerSide);
    else
        f.grid.clear();
    if (!f.home) f.home = std::make_unique<float2[]>(particleCapacity);
    // The fluid is flat and walled: every line starts in the drawing plane and on the screen (one that is at
    // no number starts at the wall), and its home is where it starts.
    const float w = screenSize.x, h = screenSize.y;
    for (int i = 0; i < particleCapacity; ++i) {
        float4& head = positionBuffer[2 * i];
        head = {fluid::holdWithin(head.x, 0, w), fluid::holdWithin(head.y, 0, h), 0, 0};
        positionBuffer[2 * i + 1].z = 0;
        f.home[i] = {head.x, head.y};
    }
    applyScheme(colorMode >= 0 && colorMode <= 2 ? colorMode : 0);
    f.lastFingerCount = 0;
    f.running = true;
    f.variant = variant;
    f.size = screenSize;
}

bool StarVertex::UpdateFluid() {
    // In the text state the text pipeline owns the particles.
    if (!hasBuffers() || modeState == 1) return true;
    fluid::FluidState& f = fluidState;
    const int variant = fluidVariant >= 0 && fluidVariant < 4 ? fluidVariant : 0;
    if (!f.running || !(f.size == screenSize) || variant != f.variant) startFluid(variant);
    const fluid::FluidBehaviour& behaviour = fluid::behaviourOf(variant);
    const float dt = std::min(deltaMs / 1000, fluid::FluidGrid::maxStepSeconds);

    // Each finger drags the fluid along the path it moved since the last frame.
    const int n = std::clamp(fingerCount, 0, touchSlots);
    const float radius = diagonal * fluid::splatRadiusPerDiagonal;
    // A drawable of no size (0 x 0) has nothing to stir, and no splat spacing to divide by.
    if (dt > 0 && touchPoints && radius > 0) {
        const float maxSpeed = diagonal * fluid::maxStirSpeedPerDiagonal;
        for (int k = 0; k < n && k < f.lastFingerCount; ++k) {
            const float2 from = f.lastFingers[k], motion = touchPoints[k] - from;
            const float distance = length(motion);
            if (!(distance > 0) || !std::isfinite(distance)) continue;
            float2 velocity = motion / dt;
            if (distance / dt > maxSpeed) velocity = velocity * (maxSpeed * dt / distance);
            // Clamped as a float: a zero-size field (radius 0) gives an infinite count, which no int holds.
            const float count = std::ceil(distance / (0.5f * radius));
            const int splats = count < float(fluid::maxSplatsPerFinger) ? std::max(1, static_cast<int>(count))
                                                                        : fluid::maxSplatsPerFinger;
            for (int s = 1; s <= splats; ++s)
                f.grid.splat(from + motion * (static_cast<float>(s) / splats), velocity, radius,
                             fluid::splatStrength);
        }
    }
    for (int k = 0; k < n; ++k)
        f.lastFingers[k] = touchPoints[k];
    f.lastFingerCount = touchPoints ? n : 0;

    f.grid.step(dt, behaviour.settings, f.lastFingerCount > 0);

    // A fluid left alone decays towards rest through the denormal range, where every operation of the
    // particle pass would take a microcode assist; flushed, the fluid simply reaches zero.
    const engine_math::DenormalGuard flushDenormals;

    // Particles ride the fluid; the tail is the previous head. A block of particles at a time: their
    // positions are copied out so that the grid samples the whole block at once.
    const float pull = behaviour.homeSpring > 0 ? 1 - std::exp(-behaviour.homeSpring * dt) : 0;
    const float w = screenSize.x, h = screenSize.y;
    constexpr int block = fluid::FluidGrid::sampleBlockSize;
    std::array<float, block> xs, ys;
    std::array<float2, block> velocity;
    for (int first = 0; first < particleNumber; first += block) {
        const int count = std::min(block, particleNumber - first);
        float4* lines = &positionBuffer[2 * first];
        for (int k = 0; k < count; ++k) {
            xs[k] = lines[2 * k].x;
            ys[k] = lines[2 * k].y;
        }
        f.grid.velocitiesAt(std::span(xs).first(count), std::span(ys).first(count), velocity);
        const float2* home = &f.home[first];
        for (int k = 0; k < count; ++k) {
            float4& head = lines[2 * k];
            lines[2 * k + 1] = head;
            float x = head.x + velocity[k].x * dt, y = head.y + velocity[k].y * dt;
            if (pull > 0) {
                x += (home[k].x - x) * pull;
                y += (home[k].y - y) * pull;
            }
            // A large step can overshoot the wall; the walls hold the particles as they hold the fluid.
            head.x = fluid::holdWithin(x, 0, w);
            head.y = fluid::holdWithin(y, 0, h);
        }
    }
    return true;
}
