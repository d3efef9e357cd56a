// Play mode 5, the fluid: the four behaviours the presets choose by `fluidVariant`, and the per-field state
// of the mode (the grid, each particle's home position, the finger positions the fluid saw last frame).
// The per-frame rule itself is StarVertex::UpdateFluid (FluidMode.cpp).
#pragma once

#include "FluidGrid.h"
#include "VecMath.h"

#include <array>
#include <memory>

namespace fluid {

inline constexpr int cellsOnLongerSide = 128;

struct FluidBehaviour {
    const char* name;
    FluidSettings settings;
    float homeSpring; // per second: how fast a particle is pulled back to its home position (0: never)
};

// Behaviour of variant 0 "Fluid", 1 "Hooke's Law", 2 "Oily", 3 "Wavy"; other values read as 0.
const FluidBehaviour& behaviourOf(int variant);

// How fingers stir the fluid, as fractions of the drawable's diagonal.
inline constexpr float splatRadiusPerDiagonal = 0.025f; // radius of one splat
inline constexpr float maxStirSpeedPerDiagonal = 4.0f;  // fastest injected velocity, per second
inline constexpr float splatStrength = 0.6f;            // how far one splat pulls the fluid to the finger
inline constexpr int maxSplatsPerFinger = 8;            // splats along one finger's path per frame

struct FluidState {
    FluidGrid grid;
    std::unique_ptr<float2[]> home;       // one per particle, set when the fluid starts
    std::array<float2, 10> lastFingers{}; // where the fingers were last frame
    int lastFingerCount = 0;
    bool running = false; // cleared by every frame of another mode
    int variant = -1;
    float2 size{};
};

} // namespace fluid
