// Render and compute pipelines: a GLSL program compiled and linked from source plus all the fixed-function
// state it draws with (blending, culling, vertex layout). A pipeline owns that state completely; binding it
// sets every piece, so no other code enables or disables GL state. Compile and link failures throw
// gpu::Error with the program's name, the driver's log and the numbered source.
#pragma once

#include "GlObject.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

class Device;

enum class BlendFactor {
    Zero,
    One,
    SourceColor,
    OneMinusSourceColor,
    SourceAlpha,
    OneMinusSourceAlpha,
    DestinationColor,
    OneMinusDestinationColor,
    DestinationAlpha,
    OneMinusDestinationAlpha,
};
enum class BlendOp { Add, Subtract, ReverseSubtract, Min, Max };

// Defaults as blending off: RGB and alpha factors one and zero, operation add.
struct BlendState {
    bool enabled = false;
    BlendOp rgbOp = BlendOp::Add;
    BlendFactor srcRgb = BlendFactor::One;
    BlendFactor dstRgb = BlendFactor::Zero;
    BlendOp alphaOp = BlendOp::Add;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
};

enum class CullMode { None, Front, Back };

// One to four 32-bit floats.
enum class VertexFormat { Float, Float2, Float3, Float4 };

struct VertexAttribute {
    unsigned location = 0;
    VertexFormat format = VertexFormat::Float4;
    unsigned offset = 0;
    unsigned binding = 0;
};

inline constexpr unsigned maxVertexBindings = 4;

// One active uniform block of a linked program: its binding point and the smallest buffer range the driver
// accepts for it (GL_UNIFORM_BLOCK_DATA_SIZE, the std140 size rounded as the driver rounds it).
struct UniformBlock {
    std::string name;
    unsigned binding = 0;
    std::size_t size = 0;
};

// Attributes read from vertex buffers; strides[b] is the stride of the buffer bound at binding b. An empty
// layout means the vertex shader fetches its data itself (gl_VertexID, storage buffers).
struct VertexLayout {
    std::vector<VertexAttribute> attributes;
    std::array<unsigned, maxVertexBindings> strides{};
};

struct RenderPipelineDesc {
    std::string name;
    std::string_view vertexSource;
    std::string_view fragmentSource;
    BlendState blend;
    CullMode cull = CullMode::None;
    VertexLayout vertexLayout;
};

class RenderPipeline {
  public:
    RenderPipeline(Device& device, const RenderPipelineDesc& desc);

    const std::string& name() const { return name_; }
    unsigned program() const { return program_.id(); }
    unsigned vertexArray() const { return vertexArray_.id(); }
    unsigned stride(unsigned binding) const { return binding < maxVertexBindings ? strides_[binding] : 0; }
    std::span<const UniformBlock> uniformBlocks() const { return uniformBlocks_; }
    // Sets program, vertex array, blending, culling and the rest of the draw state this pipeline draws with.
    void apply() const;

  private:
    std::string name_;
    GlObject program_;
    GlObject vertexArray_;
    std::vector<UniformBlock> uniformBlocks_;
    BlendState blend_;
    CullMode cull_;
    std::array<unsigned, maxVertexBindings> strides_{};
};

struct ComputePipelineDesc {
    std::string name;
    std::string_view source;
};

class ComputePipeline {
  public:
    ComputePipeline(Device& device, const ComputePipelineDesc& desc);

    const std::string& name() const { return name_; }
    unsigned program() const { return program_.id(); }
    // The shader's local_size_x, y, z.
    std::array<unsigned, 3> localSize() const { return localSize_; }
    // Threads per work group: local_size_x * local_size_y * local_size_z.
    unsigned maxTotalThreadsPerThreadgroup() const { return localSize_[0] * localSize_[1] * localSize_[2]; }
    // The width of a two-dimensional work group: local_size_x.
    unsigned threadExecutionWidth() const { return localSize_[0]; }
    std::span<const UniformBlock> uniformBlocks() const { return uniformBlocks_; }

  private:
    std::string name_;
    GlObject program_;
    std::vector<UniformBlock> uniformBlocks_;
    std::array<unsigned, 3> localSize_{1, 1, 1};
};

} // namespace gpu
