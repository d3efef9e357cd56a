// The brush pass (see BrushPass.h).
#include "BrushPass.h"

#include "Encoders.h"
#include "RenderBindings.h"
#include "RenderShaders.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

gpu::RenderPipelineDesc brushPipeline() {
    gpu::RenderPipelineDesc desc;
    desc.name = "Draw Brush";
    desc.vertexSource = render_shaders::brush_stamp_vertex_glsl;
    desc.fragmentSource = render_shaders::brush_stamp_fragment_glsl;
    // Over-blending by opacity: where stamps overlap their colours mix instead of adding up to white.
    desc.blend.enabled = true;
    desc.blend.srcRgb = gpu::BlendFactor::SourceAlpha;
    desc.blend.dstRgb = gpu::BlendFactor::OneMinusSourceAlpha;
    desc.blend.srcAlpha = gpu::BlendFactor::One;
    desc.blend.dstAlpha = gpu::BlendFactor::OneMinusSourceAlpha;
    return desc; // no vertex layout: the program reads the stamps from a storage buffer
}

} // namespace

BrushPass::BrushPass(gpu::Device& device) : pipeline(device, brushPipeline()) {
    for (std::size_t i = 0; i < buffers.size(); ++i)
        buffers[i].emplace(device, BrushStampList::capacity * sizeof(BrushStamp),
                           "Brush Stamps " + std::to_string(i));
}

void BrushPass::encode(gpu::Device& device, const gpu::ColorTarget& target,
                       std::span<const BrushStamp> stamps, const std::array<float, 16>& projection) {
    const std::size_t count = std::min(stamps.size(), BrushStampList::capacity);
    if (count == 0) return;
    gpu::Buffer& buffer = *buffers[next];
    next = (next + 1) % buffers.size();
    // The ring has one buffer per frame in flight, so the GPU is done with this one.
    std::memcpy(buffer.contents(), stamps.data(), count * sizeof(BrushStamp));
    gpu::RenderEncoder pass(
        device, {target, gpu::LoadAction::Load, {0, 0, 0, 1}, gpu::StoreAction::Store, "Draw Brush"});
    pass.setPipeline(pipeline);
    pass.setStorageBuffer(BRUSH_STAMP_BINDING, buffer);
    pass.setVertexBytes(BRUSH_PROJECTION_BINDING, projection.data(), sizeof(float) * projection.size());
    pass.drawInstanced(0, 6, static_cast<unsigned>(count));
}
