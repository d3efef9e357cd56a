#version 430
// rgba_to_yuv420: converts an RGBA8 picture into the planar YUV 4:2:0 layout the H.264 encoder takes
// (BT.601 matrix, limited range), so that only 1.5 bytes per pixel travel back to the CPU instead of 4.
// One thread per 8 x 2 block of pixels: two 32-bit words of Y on each of its two rows, and one word each of
// U and V holding the averages of its four 2 x 2 quads. Rows are written top row first, as the encoder
// wants them, while GL's row 0 is the bottom one. One dispatch may convert a band of block rows from a
// source that holds only those rows of the picture.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = YUV_SOURCE_BINDING) uniform sampler2D source;
layout(std430, binding = YUV_PLANES_BINDING) writeonly buffer Planes { uint planes[]; };
layout(std140, binding = YUV_PARAMS_BINDING) uniform Yuv420Params {
    ivec2 size;        // the encoded (even) width and height
    uint lumaStride;   // bytes per Y row, a multiple of 8
    uint chromaStride; // bytes per U or V row, a multiple of 4
    uint uOffset;      // byte offsets of the U and V planes, multiples of 4
    uint vOffset;
    int sourceBottom;   // the picture row held in the source's row 0
    uint firstBlockRow; // the block rows converted: firstBlockRow .. endBlockRow - 1
    uint endBlockRow;
    uint inverted; // 1: each channel c is taken as 1 - c (the source is the picture before its inversion)
};

const vec3 toY = vec3(65.481, 128.553, 24.966);
const vec3 toU = vec3(-37.797, -74.203, 112.0);
const vec3 toV = vec3(112.0, -93.786, -18.214);

uint toByte(float v) {
    return uint(clamp(v + 0.5, 0.0, 255.0));
}

// The picture's pixel at column x of output row `row` (0 = top); columns past the width repeat the last one
// (they only fill the row's padding).
vec3 pixel(int x, int row) {
    const vec3 rgb = texelFetch(source, ivec2(min(x, size.x - 1), size.y - 1 - row - sourceBottom), 0).rgb;
    // Inverted through the byte values, so the result is exactly the 8-bit inverted picture's.
    return inverted == 1u ? (vec3(255.0) - round(rgb * 255.0)) / 255.0 : rgb;
}

void main() {
    const uint blocksPerRow = lumaStride / 8u;
    const uvec2 block = gl_GlobalInvocationID.xy + uvec2(0u, firstBlockRow);
    if (block.x >= blocksPerRow || block.y >= endBlockRow) {
        return;
    }
    const int x0 = int(block.x) * 8;
    const int row0 = int(block.y) * 2;
    const uint lumaWord = (uint(row0) * lumaStride + uint(x0)) / 4u;
    const uint chroma = (block.y * chromaStride + block.x * 4u) / 4u;
    uint u = 0u, v = 0u;
    // Plain accumulators rather than arrays of the block's pixels: the loops unroll into straight code.
    for (int w = 0; w < 2; ++w) {
        uint top = 0u, bottom = 0u;
        vec3 quad = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            const vec3 a = pixel(x0 + w * 4 + i, row0);
            const vec3 b = pixel(x0 + w * 4 + i, row0 + 1);
            top |= toByte(16.0 + dot(toY, a)) << (8u * uint(i));
            bottom |= toByte(16.0 + dot(toY, b)) << (8u * uint(i));
            quad += a + b;
            if ((i & 1) == 1) {
                const vec3 mean = quad * 0.25;
                const uint shift = 8u * uint(w * 2 + i / 2);
                u |= toByte(128.0 + dot(toU, mean)) << shift;
                v |= toByte(128.0 + dot(toV, mean)) << shift;
                quad = vec3(0.0);
            }
        }
        planes[lumaWord + uint(w)] = top;
        planes[lumaWord + lumaStride / 4u + uint(w)] = bottom;
    }
    planes[uOffset / 4u + chroma] = u;
    planes[vOffset / 4u + chroma] = v;
}
