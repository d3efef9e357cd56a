// Small value types shared by the engine, the renderer and the text pipeline: float2/3/4, int2 and the
// row-major 4x4 matrix. Plain aggregates with the memory layout the GPU buffers expect (float3 is 12 bytes,
// float4 16); the engine's vector, matrix and quaternion math builds on these.
#pragma once

#include <array>
#include <cmath>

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

// Rotation quaternion, stored w first.
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
};

// ---- vectors ---------------------------------------------------------------------------------------------

inline float2 operator+(float2 a, float2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline float2 operator-(float2 a, float2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline float2 operator*(float2 a, float s) {
    return {a.x * s, a.y * s};
}
inline float2 operator/(float2 a, float s) {
    return {a.x / s, a.y / s};
}
inline bool operator==(float2 a, float2 b) {
    return a.x == b.x && a.y == b.y;
}
inline float length(float2 a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

inline float3 operator+(float3 a, float3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline float3 operator-(float3 a, float3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float3 operator*(float3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float3 operator/(float3 a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline bool operator==(float3 a, float3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline float dot(float3 a, float3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float length(float3 a) {
    return std::sqrt(dot(a, a));
}
inline float3 cross(float3 a, float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ---- quaternions -----------------------------------------------------------------------------------------

// Hamilton product a (x) p: the rotation p followed by a.
inline Quat operator*(Quat a, Quat p) {
    return {a.w * p.w - a.x * p.x - a.y * p.y - a.z * p.z, a.w * p.x + a.x * p.w + a.y * p.z - a.z * p.y,
            a.w * p.y + a.y * p.w + a.z * p.x - a.x * p.z, a.w * p.z + a.z * p.w + a.x * p.y - a.y * p.x};
}

// A zero quaternion stays as it is instead of turning into NaN.
inline Quat normalize(Quat q) {
    float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (len == 0) return q;
    return {q.w / len, q.x / len, q.y / len, q.z / len};
}

// Spherical interpolation from a towards b by t; the cosine between them is clamped to 0..1, so no sign flip.
inline Quat slerp(Quat a, Quat b, float t) {
    float c = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    c = c < 0 ? 0 : (c > 1 ? 1 : c);
    float theta = std::acos(c);
    float s = std::sin(theta);
    float wa, wb;
    if (s < 1e-6f) { // (nearly) the same orientation: a straight blend is exact enough
        wa = 1 - t;
        wb = t;
    } else {
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return {a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

// ---- 4x4 matrices (row-major, column vectors)
// --------------------------------------------------------------

inline Mat4 mat4Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

inline Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[4 * row + k] * b[4 * k + col];
            r[4 * row + col] = s;
        }
    return r;
}

inline float4 operator*(const Mat4& m, float4 v) {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
            m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
            m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
            m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w};
}

inline Mat4 mat4Translate(float x, float y, float z) {
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}
inline Mat4 mat4Scale(float x, float y, float z) {
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

inline Mat4 mat4Rotation(Quat q) {
    float w = q.w, x = q.x, y = q.y, z = q.z;
    return {1 - 2 * (y * y + z * z),
            2 * (x * y - w * z),
            2 * (x * z + w * y),
            0,
            2 * (x * y + w * z),
            1 - 2 * (x * x + z * z),
            2 * (y * z - w * x),
            0,
            2 * (x * z - w * y),
            2 * (y * z + w * x),
            1 - 2 * (x * x + y * y),
            0,
            0,
            0,
            0,
            1};
}

inline Mat4 mat4Perspective(float fovY, float aspect, float nearZ, float farZ) {
    float e = std::tan(fovY / 2);
    Mat4 m{};
    m[0] = 1 / (e * aspect);
    m[5] = 1 / e;
    m[10] = (nearZ + farZ) / (nearZ - farZ);
    m[11] = 2 * nearZ * farZ / (nearZ - farZ);
    m[14] = -1;
    return m;
}
