// CPU mirrors of the text pipeline's std140 uniform blocks (glyph pass, distance-field passes, noise and
// steering kernels). Each is padded to the block size the driver reports, the least range it accepts.
#pragma once

#include "VecMath.h"

#include <array>
#include <cstdint>

// Uniforms of glyph_vertex.glsl and glyph_fragment.glsl: projection (column-major), text colour, draw index.
struct GlyphUniforms {
    std::array<float, 16> projectionMatrix{};
    float4 textColor{};
    std::uint32_t characterN = 0;
    std::array<std::uint32_t, 3> padding{};
};
static_assert(sizeof(GlyphUniforms) == 96);

// Uniforms of the sdf_*_fragment.glsl passes.
struct SdfUniforms {
    float2 screen_size;
    std::int32_t step_size = 0;
    std::int32_t max_distance = 0;
    std::uint32_t is_char_evasion_grad = 0;
    std::array<std::uint32_t, 3> padding{};
};
static_assert(sizeof(SdfUniforms) == 32);

// NoiseParams of compute_noise_simplex.glsl.
struct NoiseParams {
    float2 noise_options;
    float2 resolution;
    float timer = 0;
    std::array<float, 3> padding{};
};
static_assert(sizeof(NoiseParams) == 32);

// MoveParams of compute_particle_move.glsl: the steering kernel's per-frame values.
struct MoveParams {
    float2 star_rect;
    float star_hypo = 0;
    float now_tick = 0;
    float total_tick = 0;
    std::uint32_t rt_num = 0;
    std::uint32_t rt_is_text_updated = 0;
    std::uint32_t p_num = 0;
    float noise_scale_factor = 1;
    std::uint32_t is_first_frame = 0;
    std::uint32_t is_outward_background = 0;
    std::uint32_t is_outward_foreground = 0;
    float4 now_color{1, 1, 1, 1};
    float outward_char_width = 20;
    std::array<float, 3> padding{};
};
static_assert(sizeof(MoveParams) == 80);
