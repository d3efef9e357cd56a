// The brush pass: draws the drawing mode's stamps (one instanced quad each, with a procedural tip chosen by
// the stamp's kind) over the trail target after the lines, blended by opacity, so stamps persist and fade
// with the trails. Owns its pipeline and a ring of stamp buffers, one per frame in flight, each allocated
// once for the stamp list's capacity; a frame's stamps are copied into the next buffer of the ring.
#pragma once

#include "Buffer.h"
#include "Pipelines.h"
#include "drawing/BrushStamp.h"

#include <array>
#include <optional>
#include <span>

namespace gpu {
class ColorTarget;
class Device;
} // namespace gpu

class BrushPass {
  public:
    static constexpr std::size_t ringSize = 3;

    explicit BrushPass(gpu::Device& device);

    // Draws `stamps` (at most BrushStampList::capacity; more are left out) into `target` with the
    // column-major projection; no stamps, no pass.
    void encode(gpu::Device& device, const gpu::ColorTarget& target, std::span<const BrushStamp> stamps,
                const std::array<float, 16>& projection);

  private:
    gpu::RenderPipeline pipeline;
    std::array<std::optional<gpu::Buffer>, ringSize> buffers;
    std::size_t next = 0;
};
