// gpu::AsyncReadBack: reading frames back to the CPU without stalling the frame loop. Each request copies a
// colour target (scaled into the read-back size with its aspect kept, black bars around it) into the next of
// a few persistently mapped pixel buffers and puts a fence after it; the CPU takes the pixels a frame or two
// later, once the fence has passed. Rows are RGBA8, row 0 the bottom row.
#pragma once

#include "Buffer.h"
#include "Fence.h"
#include "Texture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gpu {

class ColorTarget;
class Device;

class AsyncReadBack {
  public:
    // `depth` buffers of width*height*4 bytes, made once.
    AsyncReadBack(Device& device, int width, int height, std::size_t depth = 3);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t frameBytes() const { return std::size_t(width_) * std::size_t(height_) * 4; }

    // Starts reading `source` with a caller's `tag`. False, reading nothing, while every buffer still holds a
    // read not yet released.
    bool request(const ColorTarget& source, std::uint64_t tag);

    struct Frame {
        std::span<const std::byte> pixels;
        std::uint64_t tag = 0;
    };
    // The oldest read once the GPU has finished it (blocking for it when `wait`); none when nothing is
    // pending or it is not finished. The pixels stay valid until release().
    std::optional<Frame> oldest(bool wait);
    // Gives the oldest read's buffer back.
    void release();
    std::size_t pending() const { return count_; }

  private:
    int width_, height_;
    std::vector<Buffer> buffers_;
    std::vector<Fence> fences_;
    std::vector<std::uint64_t> tags_;
    std::size_t head_ = 0, count_ = 0;
    Texture scaled_; // the scaled copy when the source's size differs
};

} // namespace gpu
