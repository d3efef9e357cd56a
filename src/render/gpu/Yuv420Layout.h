// Yuv420Layout: where the planes of a frame read back as YUV 4:2:0 lie in one buffer. The GPU conversion
// writes this layout and the video encoder reads it, so both take it from here. Header only, no GL.
#pragma once

#include <cstddef>

namespace gpu {

struct Yuv420Layout {
    int width = 0;  // even: 4:2:0 needs whole 2x2 blocks, so an odd last column is left out
    int height = 0; // even: an odd top row is left out
    // Bytes per Y row: the width rounded up to 8, since the conversion writes eight pixels of a row at once.
    std::size_t lumaStride = 0;
    std::size_t chromaStride = 0; // bytes per U or V row: half the luma stride (a multiple of 4)
    std::size_t uOffset = 0;      // the U plane follows the Y plane, the V plane follows the U plane
    std::size_t vOffset = 0;
    std::size_t bytes = 0;
};

// The layout for a picture of `width` x `height` pixels; all zero when no 2x2 block fits.
constexpr Yuv420Layout yuv420Layout(int width, int height) {
    Yuv420Layout l;
    if (width < 2 || height < 2) return l;
    l.width = width & ~1;
    l.height = height & ~1;
    l.lumaStride = (std::size_t(l.width) + 7) & ~std::size_t(7);
    l.chromaStride = l.lumaStride / 2;
    l.uOffset = l.lumaStride * std::size_t(l.height);
    l.vOffset = l.uOffset + l.chromaStride * std::size_t(l.height / 2);
    l.bytes = l.vOffset + l.chromaStride * std::size_t(l.height / 2);
    return l;
}

} // namespace gpu
