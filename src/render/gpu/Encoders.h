// Render and compute encoders. A RenderEncoder is one render pass over one colour target (a texture made as
// a render target, or the window's default framebuffer, "the drawable"): it applies the load action when it
// begins and the store action when it ends. A ComputeEncoder groups dispatches; every dispatch is followed by
// a memory barrier, so later dispatches, draws and CPU reads after a fence see its writes. Both open a GL
// debug group with their label, so GL debuggers show the pass names.
#pragma once

#include "VecMath.h"

#include <cstddef>
#include <string_view>

namespace gpu {

class Buffer;
class ComputePipeline;
class Device;
class RenderPipeline;
class Sampler;
class Texture;

// Where a render pass draws: a render-target texture or the default framebuffer of a given size.
class ColorTarget {
  public:
    ColorTarget() = default;
    static ColorTarget of(const Texture& texture);
    static ColorTarget defaultFramebuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    unsigned framebuffer() const { return framebuffer_; }
    const Texture* texture() const { return texture_; }
    bool valid() const { return width_ > 0 && height_ > 0; }

  private:
    const Texture* texture_ = nullptr;
    unsigned framebuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};

enum class LoadAction { DontCare, Load, Clear };
enum class StoreAction { Store, DontCare };

struct RenderPassDesc {
    ColorTarget target;
    LoadAction load = LoadAction::Clear;
    float4 clearColor{0, 0, 0, 1};
    StoreAction store = StoreAction::Store;
    std::string_view label;
};

enum class ImageAccess { Read, Write, ReadWrite };

class RenderEncoder {
  public:
    RenderEncoder(Device& device, const RenderPassDesc& desc);
    ~RenderEncoder() { end(); }
    RenderEncoder(const RenderEncoder&) = delete;
    RenderEncoder& operator=(const RenderEncoder&) = delete;

    void setPipeline(const RenderPipeline& pipeline);
    // Vertex buffer at `binding` of the pipeline's vertex layout (set the pipeline first).
    void setVertexBuffer(unsigned binding, const Buffer& buffer, std::size_t offset = 0);
    // Small uniform data, copied now; the shader reads it as the uniform block at `index`. Vertex and
    // fragment stages share GL's uniform block bindings, so a program gives its stages distinct indices.
    void setVertexBytes(unsigned index, const void* data, std::size_t size);
    void setFragmentBytes(unsigned index, const void* data, std::size_t size) {
        setVertexBytes(index, data, size);
    }
    void setStorageBuffer(unsigned index, const Buffer& buffer, std::size_t offset = 0);
    // A whole buffer (from `offset`) as the uniform block at `index`.
    void setUniformBuffer(unsigned index, const Buffer& buffer, std::size_t offset = 0);
    void setFragmentTexture(unsigned unit, const Texture& texture);
    void setFragmentSampler(unsigned unit, const Sampler& sampler);
    // Triangles from vertex `first`, `count` vertices; a count of 0 draws nothing.
    void draw(unsigned first, unsigned count);
    // `instances` copies of triangles from vertex `first`, `count` vertices each (gl_InstanceID picks the
    // copy); a count or an instance count of 0 draws nothing.
    void drawInstanced(unsigned first, unsigned count, unsigned instances);
    void end();

  private:
    // A pipeline is set and every uniform block it reads has a large enough range bound (throws otherwise).
    void checkDraw() const;

    Device& device_;
    const RenderPipeline* pipeline_ = nullptr;
    unsigned framebuffer_ = 0;
    bool isDefault_ = false;
    StoreAction store_ = StoreAction::Store;
    bool open_ = true;
};

class ComputeEncoder {
  public:
    ComputeEncoder(Device& device, std::string_view label);
    ~ComputeEncoder() { end(); }
    ComputeEncoder(const ComputeEncoder&) = delete;
    ComputeEncoder& operator=(const ComputeEncoder&) = delete;

    void setPipeline(const ComputePipeline& pipeline);
    void setBuffer(unsigned index, const Buffer& buffer, std::size_t offset = 0);
    void setBytes(unsigned index, const void* data, std::size_t size);
    void setUniformBuffer(unsigned index, const Buffer& buffer, std::size_t offset = 0);
    void setTexture(unsigned unit, const Texture& texture);
    void setSampler(unsigned unit, const Sampler& sampler);
    void setImage(unsigned unit, const Texture& texture, ImageAccess access);
    // Work groups of the pipeline's local size; zero groups in any dimension dispatch nothing.
    void dispatch(unsigned groupsX, unsigned groupsY = 1, unsigned groupsZ = 1);
    // One thread per item: ceil(n / T) groups of T = maxTotalThreadsPerThreadgroup threads.
    void dispatch1D(unsigned n);
    // Groups of threadExecutionWidth x (T / width) covering a width x height grid.
    void dispatch2D(unsigned width, unsigned height);
    void end();

  private:
    Device& device_;
    const ComputePipeline* pipeline_ = nullptr;
    bool open_ = true;
};

} // namespace gpu
