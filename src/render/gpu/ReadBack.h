// Reading a colour target back to the CPU: the window's default framebuffer (the drawable, for screenshots of
// the composited picture) or a render-target texture. RGBA8, row 0 the bottom row, as everywhere in GL.
#pragma once

#include <cstddef>
#include <span>

namespace gpu {

class ColorTarget;

// Reads the whole target as RGBA8 into `out`, which must hold width*height*4 bytes (throws gpu::Error
// otherwise). Reads the back buffer of the default framebuffer, so call it after drawing and before the swap.
void readColorTarget(const ColorTarget& target, std::span<std::byte> out);
// Reads rows firstRow .. firstRow + rowCount - 1 (row 0 the bottom row) as RGBA8 into `out`, which must hold
// width*rowCount*4 bytes, so a large target can be read a band at a time.
void readColorRows(const ColorTarget& target, int firstRow, int rowCount, std::span<std::byte> out);

} // namespace gpu
