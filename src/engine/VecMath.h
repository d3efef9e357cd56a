// Small value types shared by the engine, the renderer and the text pipeline: float2/3/4, int2 and the
// row-major 4x4 matrix. Plain aggregates with the memory layout the GPU buffers expect (float3 is 12 bytes,
// float4 16); the engine's vector, matrix and quaternion math builds on these.
#pragma once

#include <array>

struct float2 {
    float x = 0, y = 0;
};
struct float3 {
    float x = 0, y = 0, z = 0;
};
struct float4 {
    float x = 0, y = 0, z = 0, w = 0;
};
struct int2 {
    int x = 0, y = 0;
};

static_assert(sizeof(float3) == 12 && sizeof(float4) == 16);

// Row-major: element [r][c] at index 4r + c, applied to column vectors; transposed when handed to the GPU.
using Mat4 = std::array<float, 16>;
