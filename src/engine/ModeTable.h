// The table of play modes: for every mode its number, the name a user sees, the file that holds its rule,
// how a user reaches it, how a frame moves its particles and what the colour step does after its rule.
// Also the other choices a mode carries: the relax groups and their presets, the drawing styles, the number
// of breathing programmes. Everything that needs to know something of a mode asks this file; no other file
// writes a mode number.
#pragma once

#include <array>
#include <optional>
#include <span>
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

constexpr std::string_view modeName(PlayMode mode) {
    return modeInfo(mode).name;
}

// ---- the drawing mode's styles (its brushes) ----

enum class DrawingStyle : int { neon = 0, crayon = 1, paint = 2, stamps = 3 };
inline constexpr int drawingStyleCount = 4;
// How the command line's help names them, by number.
inline constexpr std::array<std::string_view, drawingStyleCount> drawingStyleWords{"neon", "crayon", "paint",
                                                                                   "stamps"};

constexpr int code(DrawingStyle style) {
    return static_cast<int>(style);
}

// ---- relax presets and groups ----

// A relax preset is a play mode with a variant (relax fingers, fluid behaviour or drawing style), coded as
// variant x 100 + mode: the code the field's name table and the relax sequence use.
constexpr int presetCode(int variant, PlayMode mode) {
    return variant * 100 + code(mode);
}
constexpr int presetVariant(int preset) {
    return preset / 100;
}
// The play mode of a preset code (the mode itself for a code below 100).
constexpr int presetPlayMode(int preset) {
    return preset % 100;
}

// The presets of each relax group in stepping order. The variant is the relax fingers in groups 0 and 1, the
// fluid's behaviour in group 2 and the drawing style in group 3.
struct RelaxGroup {
    int size;
    std::array<int, 7> codes;
    constexpr std::span<const int> presets() const { return {codes.data(), static_cast<std::size_t>(size)}; }
};
inline constexpr int relaxGroupCount = 5;
inline constexpr std::array<RelaxGroup, relaxGroupCount> relaxGroups{{
    {4,
     {presetCode(1, PlayMode::particle), presetCode(5, PlayMode::particle), presetCode(3, PlayMode::gravity),
      presetCode(1, PlayMode::nebuloHD)}},
    {4,
     {presetCode(4, PlayMode::wave), presetCode(5, PlayMode::wave), presetCode(3, PlayMode::nebuloHD),
      presetCode(4, PlayMode::nebuloHD)}},
    {4,
     {presetCode(0, PlayMode::fluid), presetCode(1, PlayMode::fluid), presetCode(2, PlayMode::fluid),
      presetCode(3, PlayMode::fluid)}},
    {4,
     {presetCode(code(DrawingStyle::neon), PlayMode::drawing),
      presetCode(code(DrawingStyle::crayon), PlayMode::drawing),
      presetCode(code(DrawingStyle::paint), PlayMode::drawing),
      presetCode(code(DrawingStyle::stamps), PlayMode::drawing)}},
    {7,
     {code(PlayMode::nebuloHD), code(PlayMode::nebulo3D), code(PlayMode::wave), code(PlayMode::particle),
      code(PlayMode::gravity), code(PlayMode::electric), code(PlayMode::linear)}},
}};
// Which relax group varies what.
inline constexpr int fingerGroupCount = 2; // groups 0 and 1: the variant is the number of relax fingers
inline constexpr int fluidGroup = 2, drawingGroup = 3;
