// Export of the lines a frame drew, as an ASCII PLY that mesh tools (MeshLab, Blender) open: two vertices per
// line (head, then tail; line k is vertices 2k and 2k + 1) with x y z and the red green blue alpha of that
// end as floats, and one edge per line joining its two vertices, in line order.
#pragma once

#include "VecMath.h"

#include <filesystem>
#include <span>

// Writes lines 0 .. lines - 1 of the two buffers (two float4 per line: head, tail). False when the file
// cannot be written or the buffers hold fewer lines.
bool writeLinesPly(const std::filesystem::path& file, std::span<const float4> positions,
                   std::span<const float4> colors, int lines);
