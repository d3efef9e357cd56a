// The table of play modes: for every mode its number, the name a user sees, the file that holds its rule,
// how a user reaches it, how a frame moves its particles and what the colour step does after its rule.
// Everything that needs to know something of a mode asks this table; no other file writes a mode number.
#pragma once

#include <array>
#include <optional>
#include <string_view>

// The play modes by the number the field, the stored preferences and the command line use.
enum class PlayMode : int {
    wave = 0,
    particle = 1,
    gravity = 2,
    electric = 3,
    linear = 4,
    fluid = 5,
    nebuloHD = 6,
    drawing = 7,
    still = 8,
    relaxEntry = 9,
    breath = 10,
    nebulo3D = 11,
};

inline constexpr int playModeCount = 12;

constexpr int code(PlayMode mode) {
    return static_cast<int>(mode);
}

// How a user reaches a mode.
enum class ModeReach : unsigned char {
    direct,    // chosen by itself: the panel's Mode section, M, --play-mode
    relax,     // only as a preset of a relax group, or a relax group's entry
    breathing, // the breathing exercise, with one of its programmes
    byNumber,  // only by its number (--play-mode); no picker entry
};

// How a frame moves the particles.
enum class FrameRule : unsigned char {
    perParticle, // the mode's rule for every live particle
    wholeFrame,  // one pass for the whole frame (a grid, a stroke)
    none,        // no rule of its own: the drift without fingers only
};

// What the frame's colour step does after a particle's rule.
enum class ColourStep : unsigned char {
    None,       // the mode sets colours itself, or keeps them
    Blend,      // head towards baseColor by deltaMs / 1000, tail colour = head colour
    BlendLinear // head blended, tail colour cleared, the tail placed as a ray from the centre
};

struct ModeInfo {
    PlayMode mode;
    std::string_view name;   // the name a user sees
    std::string_view source; // the file of its rule, under src/engine/
    ModeReach reach;
    FrameRule frame;
    ColourStep colour;
};

inline constexpr std::array<ModeInfo, playModeCount> modeTable{{
    {PlayMode::wave, "Wave", "modes/Wave.cpp", ModeReach::direct, FrameRule::perParticle, ColourStep::Blend},
    {PlayMode::particle, "Particle", "modes/Boom.cpp", ModeReach::direct, FrameRule::perParticle,
     ColourStep::Blend},
    {PlayMode::gravity, "Gravity", "modes/Gravity.cpp", ModeReach::direct, FrameRule::perParticle,
     ColourStep::Blend},
    {PlayMode::electric, "Electric", "modes/Lightning.cpp", ModeReach::direct, FrameRule::perParticle,
     ColourStep::None},
    {PlayMode::linear, "Linear", "modes/Linear.cpp", ModeReach::direct, FrameRule::perParticle,
     ColourStep::BlendLinear},
    {PlayMode::fluid, "Fluid", "fluid/FluidMode.cpp", ModeReach::direct, FrameRule::wholeFrame,
     ColourStep::None},
    {PlayMode::nebuloHD, "NebuloHD", "modes/HDField.cpp", ModeReach::direct, FrameRule::perParticle,
     ColourStep::None},
    {PlayMode::drawing, "Neon", "drawing/ParticleDrawing.cpp", ModeReach::direct, FrameRule::wholeFrame,
     ColourStep::None},
    {PlayMode::still, "Still", "StarVertex.cpp", ModeReach::byNumber, FrameRule::none, ColourStep::None},
    {PlayMode::relaxEntry, "Relax", "Relax.cpp", ModeReach::relax, FrameRule::none, ColourStep::None},
    {PlayMode::breath, "Breathe", "modes/Breath.cpp", ModeReach::breathing, FrameRule::perParticle,
     ColourStep::None},
    {PlayMode::nebulo3D, "Nebulo3D", "Particle3D.cpp", ModeReach::direct, FrameRule::perParticle,
     ColourStep::None},
}};

static_assert([] {
    for (int k = 0; k < playModeCount; ++k)
        if (code(modeTable[static_cast<std::size_t>(k)].mode) != k) return false;
    return true;
}());

constexpr const ModeInfo& modeInfo(PlayMode mode) {
    return modeTable[static_cast<std::size_t>(code(mode))];
}

// The mode with number `number`, or none for a number no mode has.
constexpr std::optional<PlayMode> playModeOf(long long number) {
    if (number < 0 || number >= playModeCount) return std::nullopt;
    return static_cast<PlayMode>(number);
}

constexpr ColourStep colourStepOf(PlayMode mode) {
    return modeInfo(mode).colour;
}
