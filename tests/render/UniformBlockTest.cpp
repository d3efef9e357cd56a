// Every program of the renderer and the text pipeline against the driver: each active uniform block must be
// listed with the C++ block the code binds at its binding point, and that block must be at least the size
// the driver reports (GL_UNIFORM_BLOCK_DATA_SIZE). A smaller range is undefined in OpenGL and rejected by
// stricter drivers than llvmpipe.
#include "GpuTestContext.h"
#include "RenderBindings.h"
#include "StarRenderer.h"
#include "TextBindings.h"
#include "TextUniforms.h"

#include <string_view>

#include "RenderShaders.h"
#include "text_compute_shaders.h"
#include "text_glyph_shaders.h"
#include "text_sdf_shaders.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

using gputest::GpuTest;

namespace {

struct Bound {
    unsigned binding;
    std::size_t size;
};

// A program as the code builds it; an empty fragment source means a compute program.
struct ProgramCase {
    std::string name;
    std::string_view first;
    std::string_view fragment;
    std::vector<Bound> bound; // what the code binds for each uniform block
};

std::vector<ProgramCase> programs() {
    using namespace render_shaders;
    namespace t = text_shaders;
    const Bound fade{FADE_BINDING, sizeof(gpu::ScalarBlock<float>)};
    const Bound sdf{SDF_UNIFORMS_BINDING, sizeof(SdfUniforms)};
    return {
        {"Fade", quad_vertex_glsl, fade_fragment_glsl, {fade}},
        {"Composite",
         quad_vertex_glsl,
         cube_fragment_glsl,
         {{COMPOSITE_BINDING, sizeof(gpu::ScalarBlock<float>)}}},
        {"Line",
         line_vertex_glsl,
         line_fragment_glsl,
         {{LINE_RENDER_DATA_BINDING, sizeof(StarRenderer::LineRenderData)}}},
        {"Brush",
         brush_stamp_vertex_glsl,
         brush_stamp_fragment_glsl,
         {{BRUSH_PROJECTION_BINDING, 16 * sizeof(float)}}},
        {"Glyph",
         t::glyph_vertex_glsl,
         t::glyph_fragment_glsl,
         {{GLYPH_UNIFORMS_BINDING, sizeof(GlyphUniforms)}}},
        {"Text Quad", t::glyph_quad_vertex_glsl, t::quad_fragment_glsl, {}},
        {"SDF Seed", t::sdf_quad_vertex_glsl, t::sdf_seed_fragment_glsl, {sdf}},
        {"SDF Flood", t::sdf_quad_vertex_glsl, t::sdf_flood_fragment_glsl, {sdf}},
        {"SDF Normalize", t::sdf_quad_vertex_glsl, t::sdf_normalize_fragment_glsl, {sdf}},
        {"Char Foreground Area", t::compute_char_foreground_area_glsl, {}, {}},
        {"Noise Simplex", t::compute_noise_simplex_glsl, {}, {{NOISE_PARAMS_BINDING, sizeof(NoiseParams)}}},
        {"Particle Move", t::compute_particle_move_glsl, {}, {{MOVE_PARAMS_BINDING, sizeof(MoveParams)}}},
    };
}

std::vector<gpu::UniformBlock> blocksOf(gpu::Device& device, const ProgramCase& program) {
    if (program.fragment.empty()) {
        gpu::ComputePipeline pipeline(device, {program.name, program.first});
        return {pipeline.uniformBlocks().begin(), pipeline.uniformBlocks().end()};
    }
    gpu::RenderPipelineDesc desc;
    desc.name = program.name;
    desc.vertexSource = program.first;
    desc.fragmentSource = program.fragment;
    gpu::RenderPipeline pipeline(device, desc);
    return {pipeline.uniformBlocks().begin(), pipeline.uniformBlocks().end()};
}

} // namespace

TEST_F(GpuTest, EveryUniformBlockIsBoundWithAtLeastTheDriversSize) {
    for (const ProgramCase& program : programs()) {
        SCOPED_TRACE(program.name);
        for (const gpu::UniformBlock& block : blocksOf(device(), program)) {
            std::optional<std::size_t> bound;
            for (const Bound& b : program.bound) {
                if (b.binding == block.binding) bound = b.size;
            }
            ASSERT_TRUE(bound) << "block " << block.name << " at binding " << block.binding
                               << " is not bound";
            EXPECT_GE(*bound, block.size) << "block " << block.name << " at binding " << block.binding;
            EXPECT_EQ(*bound % 16, 0u) << "block " << block.name << " is not a whole number of std140 rows";
        }
    }
}
