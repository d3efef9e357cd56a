// Helpers of the text pipeline's GPU tests: half-float input textures made by hand and pixel access. The
// shared headless device and its skip policy come from the test-support library (GpuTestContext.h).
#pragma once

#include "GpuTestContext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using gputest::testDevice;

// IEEE binary16 bits of a float, rounded to nearest even (written out by hand: not every compiler offers a
// half-float type on x86-64). Overflow gives infinity, NaN stays NaN, tiny values become subnormals or zero.
inline std::uint16_t toHalfBits(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = std::uint16_t((bits >> 16) & 0x8000u);
    const std::uint32_t exponent = (bits >> 23) & 0xffu;
    std::uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 0xffu) // infinity or NaN
        return std::uint16_t(sign | 0x7c00u | (mantissa != 0 ? 0x200u : 0u));
    const int halfExponent = int(exponent) - 127 + 15;
    if (halfExponent >= 31) return std::uint16_t(sign | 0x7c00u);
    std::uint32_t shift = 13;
    std::uint32_t base = 0;
    if (halfExponent <= 0) { // subnormal half: the implicit leading one joins the mantissa
        if (halfExponent < -10) return sign;
        mantissa |= 0x800000u;
        shift = std::uint32_t(14 - halfExponent);
    } else {
        base = std::uint32_t(halfExponent) << 10;
    }
    std::uint32_t half = base + (mantissa >> shift);
    const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
    const std::uint32_t halfway = 1u << (shift - 1u);
    if (rest > halfway || (rest == halfway && (half & 1u) != 0)) // a carry into the exponent is still right
        ++half;
    return std::uint16_t(sign | half);
}

// RGBA16F pixels from floats, for input textures made by hand.
inline std::vector<std::uint16_t> toHalf(std::span<const float> values) {
    std::vector<std::uint16_t> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = toHalfBits(values[i]);
    return out;
}

// A w x h RGBA16F texture (sampled, render target) holding `rgba` (row 0 = bottom).
inline std::unique_ptr<gpu::Texture> makeRgba16f(int w, int h, std::span<const float> rgba) {
    auto texture = std::make_unique<gpu::Texture>(
        testDevice(), gpu::TextureDesc{w, h, gpu::PixelFormat::RGBA16F, gpu::Sampled | gpu::RenderTarget},
        "Test");
    const auto half = toHalf(rgba);
    texture->replaceRegion(0, 0, w, h, half.data(), std::size_t(w) * 4 * sizeof(std::uint16_t));
    return texture;
}

// Pixel (x, y) of a readFloats() result with `channels` channels (2 or 4); channels it lacks read 0.
struct Rgba {
    float r, g, b, a;
};
inline Rgba at(const std::vector<float>& pixels, int width, int x, int y, int channels = 4) {
    const std::size_t n = std::size_t(channels);
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * n;
    return {pixels[i], pixels[i + 1], n > 2 ? pixels[i + 2] : 0.0f, n > 3 ? pixels[i + 3] : 0.0f};
}
