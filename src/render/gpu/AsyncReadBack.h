// gpu::AsyncReadBack: reading frames back to the CPU without stalling the frame loop. Each request copies a
// colour target (scaled into the read-back size with its aspect kept, black bars around it) into the next of
// a few persistently mapped pixel buffers and puts a fence after it; the CPU takes the pixels a frame or two
// later, once the fence has passed. Frames come as RGBA8 rows, row 0 the bottom row, or converted on the GPU
// into the planar YUV 4:2:0 layout of Yuv420Layout.h (about 1.5 bytes a pixel instead of 4), which is what
// the video encoder takes. A frame handed out stays in its buffer until released, so a consumer on another
// thread (the video writer) can read it there instead of copying it.
#pragma once

#include "Buffer.h"
#include "Fence.h"
#include "Pipelines.h"
#include "Texture.h"
#include "Yuv420Layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gpu {

class ColorTarget;
class Device;

enum class ReadBackFormat { Rgba8, Yuv420 };

class AsyncReadBack {
  public:
    // `depth` buffers of frameBytes() each, made once. Yuv420 needs at least 2 x 2 pixels (throws Error).
    AsyncReadBack(Device& device, int width, int height, std::size_t depth = 3,
                  ReadBackFormat format = ReadBackFormat::Rgba8);

    int width() const { return width_; }
    int height() const { return height_; }
    ReadBackFormat format() const { return format_; }
    // Where the planes lie in a Yuv420 frame (all zero for Rgba8).
    const Yuv420Layout& yuvLayout() const { return yuv_; }
    std::size_t frameBytes() const {
        return format_ == ReadBackFormat::Yuv420 ? yuv_.bytes
                                                 : std::size_t(width_) * std::size_t(height_) * 4;
    }

    // Starts reading `source` with a caller's `tag`. False, reading nothing, while every buffer still holds a
    // read not yet released. `inverted`: the YUV conversion takes each colour channel c as 1 - c (for a
    // source that is the picture before its inversion); an Rgba8 read refuses it (false).
    bool request(const ColorTarget& source, std::uint64_t tag, bool inverted = false);

    struct Frame {
        std::span<const std::byte> pixels;
        std::uint64_t tag = 0;
    };
    // The oldest read not handed out yet, once the GPU has finished it (blocking for it when `wait`); none
    // when there is no such read or it is not finished. Its pixels stay valid, and its buffer taken, until
    // release() gives it back: reads are handed out and released in the order they were requested.
    std::optional<Frame> oldest(bool wait);
    // Gives back the buffer of the oldest read handed out.
    void release();
    std::size_t depth() const { return buffers_.size(); }
    std::size_t pending() const { return count_; }    // requested and not released
    std::size_t handedOut() const { return handed_; } // of those, handed out by oldest()

  private:
    // The source as a texture of the read-back size: the source itself, or a scaled (or plain) copy of it.
    const Texture& asTexture(const ColorTarget& source);
    // The YUV conversion of the block rows (pairs of picture rows, top first) `first` .. `end` - 1, from a
    // texture whose row 0 is the picture's row `sourceBottom`.
    void convert(const Texture& picture, int sourceBottom, int first, int end, bool inverted,
                 const Buffer& into);
    // A source that is not a texture of the read-back size (the window's back buffer, a scaled picture) is
    // copied and converted a band of rows at a time, so no copy of the whole picture is kept.
    void convertInBands(const ColorTarget& source, bool inverted, const Buffer& into);

    Device& device_;
    int width_, height_;
    ReadBackFormat format_;
    Yuv420Layout yuv_;
    std::vector<Buffer> buffers_;
    std::vector<Fence> fences_;
    std::vector<std::uint64_t> tags_;
    std::size_t head_ = 0, count_ = 0, handed_ = 0;
    std::optional<Texture> scaled_; // RGBA8, made on first use: the copy when the source's size differs
    std::optional<Texture> band_;   // Yuv420, made on first use: one band of such a copy
    std::optional<ComputePipeline> toYuv420_; // Yuv420 only
};

} // namespace gpu
