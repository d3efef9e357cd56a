// Encoders: render passes with load/store actions and the bindings and dispatches inside them.
#include "Encoders.h"

#include "Buffer.h"
#include "Device.h"
#include "Error.h"
#include "Pipelines.h"
#include "Texture.h"

#include <epoxy/gl.h>

#include <span>
#include <string>

namespace gpu {

namespace {

// Opens a debug group named after the label, or "pass" when the label is empty. Each encoder's end
// pops it exactly once, so pushes and pops stay paired even when end runs again from the
// destructor.
void pushGroup(std::string_view label) {
    const std::string_view text = label.empty() ? std::string_view("pass") : label;
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(text.size()), text.data());
}

// The default framebuffer names its colour buffer GL_COLOR, while a framebuffer object names
// GL_COLOR_ATTACHMENT0; each kind rejects the other's enum. The framebuffer is left bound after
// the call.
void invalidate(unsigned framebuffer, bool isDefault) {
    const GLenum attachment = isDefault ? GL_COLOR : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &attachment);
}

// The bytes are copied into the device's push area, and the returned slice is bound as a uniform
// range. A zero-byte push is bound as one byte, so the bound range is never empty.
void bindBytes(Device& device, unsigned index, const void* data, std::size_t size) {
    const Device::BytesSlice slice = device.pushBytes(data, size);
    device.bindUniformRange(index, slice.buffer, slice.offset, slice.size == 0 ? 1 : slice.size);
}

// Binds from `offset` to the buffer's end. An offset at or past the size throws, so the range is
// always at least one byte; for example, a 256-byte buffer at offset 64 binds 192 bytes.
void bindStorage(unsigned index, const Buffer& buffer, std::size_t offset) {
    if (offset >= buffer.size()) {
        throw Error("storage binding " + std::to_string(index) + ": offset " + std::to_string(offset) +
                    " lies beyond the buffer's " + std::to_string(buffer.size()) + " bytes");
    }
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, index, buffer.id(), static_cast<GLintptr>(offset),
                      static_cast<GLsizeiptr>(buffer.size() - offset));
}

// Checks the same bounds as bindStorage, but binds through the Device, as bindBytes does.
// checkUniformRanges later reads the bound sizes back from that same Device.
void bindUniform(Device& device, unsigned index, const Buffer& buffer, std::size_t offset) {
    if (offset >= buffer.size()) {
        throw Error("uniform binding " + std::to_string(index) + ": offset " + std::to_string(offset) +
                    " lies beyond the buffer's " + std::to_string(buffer.size()) + " bytes");
    }
    device.bindUniformRange(index, buffer.id(), offset, buffer.size() - offset);
}

// OpenGL leaves a shader's reads undefined when the range bound for a block is smaller than the block, and
// stricter drivers reject the draw, so every draw and dispatch checks its program's blocks first.
void checkUniformRanges(const Device& device, const std::string& program,
                        std::span<const UniformBlock> blocks) {
    // Compares the range bound at each block's binding with the size the driver reported for the
    // block. For example, a 64-byte block with 48 bytes bound throws; one with 80 bytes bound
    // passes.
    for (const UniformBlock& block : blocks) {
        const std::size_t bound = device.uniformRange(block.binding);
        if (bound < block.size) {
            throw Error("shader program \"" + program + "\": uniform block " + block.name + " at binding " +
                        std::to_string(block.binding) + " needs " + std::to_string(block.size) +
                        " bytes, but " + std::to_string(bound) + " are bound");
        }
    }
}

// Switches back to unit 0 after binding, so the active texture unit is always 0 when this returns.
void bindTexture(unsigned unit, const Texture& texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glActiveTexture(GL_TEXTURE0);
}

} // namespace

// Textures lacking the RenderTarget usage throw here. The framebuffer name and the size are taken
// from the texture.
ColorTarget ColorTarget::of(const Texture& texture) {
    if ((texture.usage() & RenderTarget) == 0) {
        throw Error("a texture without the RenderTarget usage cannot be drawn into");
    }
    ColorTarget target;
    target.texture_ = &texture;
    target.framebuffer_ = texture.framebuffer();
    target.width_ = texture.width();
    target.height_ = texture.height();
    return target;
}

// Leaves the texture null and the framebuffer 0, which is GL's default framebuffer. RenderEncoder
// uses the null texture to tell that this target is the drawable.
ColorTarget ColorTarget::defaultFramebuffer(int width, int height) {
    ColorTarget target;
    target.width_ = width;
    target.height_ = height;
    return target;
}

// Opens the debug group, binds the target and sets the viewport to the whole target, then applies
// the load action. The framebuffer and the store action are kept for end.
RenderEncoder::RenderEncoder(Device& device, const RenderPassDesc& desc)
    : device_(device), framebuffer_(desc.target.framebuffer()), isDefault_(desc.target.texture() == nullptr),
      store_(desc.store) {
    pushGroup(desc.label);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, desc.target.width(), desc.target.height());
    switch (desc.load) {
    // glClear honours both the scissor test and the colour mask. Both are reset here so state left
    // by an earlier pipeline cannot clip or mask the clear.
    case LoadAction::Clear:
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(desc.clearColor.x, desc.clearColor.y, desc.clearColor.z, desc.clearColor.w);
        glClear(GL_COLOR_BUFFER_BIT);
        break;
    // DontCare discards the old contents before drawing. Load keeps them, so it needs no call.
    case LoadAction::DontCare:
        invalidate(framebuffer_, isDefault_);
        break;
    case LoadAction::Load:
        break;
    }
}

// The pipeline is remembered for vertex strides and the draw checks. apply binds its program and
// vertex array and sets its blend, cull and other fixed state.
void RenderEncoder::setPipeline(const RenderPipeline& pipeline) {
    pipeline_ = &pipeline;
    pipeline.apply();
}

// The stride comes from the pipeline's layout for this binding, hence the pipeline check. The
// binding lands in the vertex array that setPipeline bound, so buffers must be set after the
// pipeline that draws them.
void RenderEncoder::setVertexBuffer(unsigned binding, const Buffer& buffer, std::size_t offset) {
    if (pipeline_ == nullptr) {
        throw Error("setVertexBuffer before setPipeline");
    }
    glBindVertexBuffer(binding, buffer.id(), static_cast<GLintptr>(offset),
                       static_cast<GLsizei>(pipeline_->stride(binding)));
}

void RenderEncoder::setVertexBytes(unsigned index, const void* data, std::size_t size) {
    bindBytes(device_, index, data, size);
}

void RenderEncoder::setStorageBuffer(unsigned index, const Buffer& buffer, std::size_t offset) {
    bindStorage(index, buffer, offset);
}

void RenderEncoder::setUniformBuffer(unsigned index, const Buffer& buffer, std::size_t offset) {
    bindUniform(device_, index, buffer, offset);
}

void RenderEncoder::setFragmentTexture(unsigned unit, const Texture& texture) {
    bindTexture(unit, texture);
}

void RenderEncoder::setFragmentSampler(unsigned unit, const Sampler& sampler) {
    // A bound sampler object overrides the texture's own sampling parameters on that unit.
    glBindSampler(unit, sampler.id());
}

void RenderEncoder::checkDraw() const {
    if (pipeline_ == nullptr) {
        throw Error("draw before setPipeline");
    }
    checkUniformRanges(device_, pipeline_->name(), pipeline_->uniformBlocks());
}

// A zero count returns before checkDraw, so an empty draw does not throw even without a pipeline.
void RenderEncoder::draw(unsigned first, unsigned count) {
    if (count == 0) {
        return;
    }
    checkDraw();
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

// As in draw, zero vertices or zero instances return before any check.
void RenderEncoder::drawInstanced(unsigned first, unsigned count, unsigned instances) {
    if (count == 0 || instances == 0) {
        return;
    }
    checkDraw();
    glDrawArraysInstanced(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count),
                          static_cast<GLsizei>(instances));
}

// Calling end again does nothing, so an explicit end followed by the destructor is fine. Store
// DontCare discards what was drawn. Unbinding the vertex array keeps later buffer binds out of the
// pipeline's vertex array.
void RenderEncoder::end() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (store_ == StoreAction::DontCare) {
        invalidate(framebuffer_, isDefault_);
    }
    glBindVertexArray(0);
    glPopDebugGroup();
}

// No framebuffer or viewport is involved; only the debug group is opened.
ComputeEncoder::ComputeEncoder(Device& device, std::string_view label) : device_(device) {
    pushGroup(label);
}

void ComputeEncoder::setPipeline(const ComputePipeline& pipeline) {
    pipeline_ = &pipeline;
    // Only the program is bound, because compute dispatches use no fixed-function state.
    glUseProgram(pipeline.program());
}

void ComputeEncoder::setBuffer(unsigned index, const Buffer& buffer, std::size_t offset) {
    bindStorage(index, buffer, offset);
}

void ComputeEncoder::setBytes(unsigned index, const void* data, std::size_t size) {
    bindBytes(device_, index, data, size);
}

void ComputeEncoder::setUniformBuffer(unsigned index, const Buffer& buffer, std::size_t offset) {
    bindUniform(device_, index, buffer, offset);
}

void ComputeEncoder::setTexture(unsigned unit, const Texture& texture) {
    bindTexture(unit, texture);
}

void ComputeEncoder::setSampler(unsigned unit, const Sampler& sampler) {
    glBindSampler(unit, sampler.id());
}

void ComputeEncoder::setImage(unsigned unit, const Texture& texture, ImageAccess access) {
    const GLenum mode = access == ImageAccess::Read    ? GL_READ_ONLY
                        : access == ImageAccess::Write ? GL_WRITE_ONLY
                                                       : GL_READ_WRITE;
    // Binds mip level 0, not layered, layer 0, in the texture's own internal format. The access
    // maps Read to GL_READ_ONLY, Write to GL_WRITE_ONLY and anything else to GL_READ_WRITE.
    glBindImageTexture(unit, texture.id(), 0, GL_FALSE, 0, mode, internalFormat(texture.format()));
}

void ComputeEncoder::dispatch(unsigned groupsX, unsigned groupsY, unsigned groupsZ) {
    // Unlike draw, the pipeline check comes before the zero-size early return, so even an empty
    // dispatch without a pipeline throws.
    if (pipeline_ == nullptr) {
        throw Error("dispatch before setPipeline");
    }
    if (groupsX == 0 || groupsY == 0 || groupsZ == 0) {
        return;
    }
    checkUniformRanges(device_, pipeline_->name(), pipeline_->uniformBlocks());
    glDispatchCompute(groupsX, groupsY, groupsZ);
    // Later dispatches, draws, texture reads and CPU reads after a fence all see this dispatch's writes.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void ComputeEncoder::dispatch1D(unsigned n) {
    if (pipeline_ == nullptr) {
        throw Error("dispatch before setPipeline");
    }
    // Rounds up: with n = 1000 and T = 256, this dispatches 4 groups, or 1024 threads, so 24
    // threads fall past the last item. An n of 0 gives 0 groups, which dispatches nothing.
    const unsigned t = pipeline_->maxTotalThreadsPerThreadgroup();
    dispatch((n + t - 1) / t);
}

void ComputeEncoder::dispatch2D(unsigned width, unsigned height) {
    if (pipeline_ == nullptr) {
        throw Error("dispatch before setPipeline");
    }
    // With a width of 32 and T = 256, h is 8, so a 1920 x 1080 grid takes 60 x 135 groups.
    const unsigned w = pipeline_->threadExecutionWidth();
    const unsigned h = pipeline_->maxTotalThreadsPerThreadgroup() / w;
    dispatch((width + w - 1) / w, (height + h - 1) / h);
}

// Only the debug group is popped; compute passes have no store action or vertex array to undo.
void ComputeEncoder::end() {
    if (!open_) {
        return;
    }
    open_ = false;
    glPopDebugGroup();
}

} // namespace gpu
