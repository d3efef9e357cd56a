// Export of the lines a frame drew as an ASCII PLY (see LineExport.h).
#include "LineExport.h"

#include <cstdio>
#include <fstream>

bool writeLinesPly(const std::filesystem::path& file, std::span<const float4> positions,
                   std::span<const float4> colors, int lines) {
    // A zero or negative count writes a valid file with no vertices and no edges.
    const std::size_t ends = lines > 0 ? 2 * static_cast<std::size_t>(lines) : 0;
    // Checked before the file is opened, so short buffers leave no file behind.
    if (positions.size() < ends || colors.size() < ends) return false;
    std::ofstream out(file);
    out << "ply\nformat ascii 1.0\ncomment starloom lines: vertex 2k is the head of line k, 2k + 1 its tail\n"
        << "element vertex " << ends
        << "\nproperty float x\nproperty float y\nproperty float z\n"
           "property float red\nproperty float green\nproperty float blue\nproperty float alpha\n"
        << "element edge " << ends / 2 << "\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    char line[256];
    for (std::size_t e = 0; e < ends; ++e) {
        const float4 p = positions[e], c = colors[e];
        // %.9g gives enough digits to read each float back exactly.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", p.x, p.y, p.z, c.x, c.y, c.z,
                      c.w);
        out << line;
    }
    for (std::size_t k = 0; k < ends / 2; ++k)
        out << 2 * k << ' ' << 2 * k + 1 << '\n';
    out.flush();
    // The stream state reflects both a failed open and a failed write.
    return static_cast<bool>(out);
}
