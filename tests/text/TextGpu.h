// Helpers of the text pipeline's GPU tests: half-float input textures made by hand and pixel access. The
// shared headless device and its skip policy come from the test-support library (GpuTestContext.h).
#pragma once

#include "GpuTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

using gputest::testDevice;

// RGBA16F pixels from floats, for input textures made by hand.
inline std::vector<_Float16> toHalf(std::span<const float> values) {
    std::vector<_Float16> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = _Float16(values[i]);
    return out;
}

// A w x h RGBA16F texture (sampled, render target) holding `rgba` (row 0 = bottom).
inline std::unique_ptr<gpu::Texture> makeRgba16f(int w, int h, std::span<const float> rgba) {
    auto texture = std::make_unique<gpu::Texture>(
        testDevice(), gpu::TextureDesc{w, h, gpu::PixelFormat::RGBA16F, gpu::Sampled | gpu::RenderTarget},
        "Test");
    const auto half = toHalf(rgba);
    texture->replaceRegion(0, 0, w, h, half.data(), std::size_t(w) * 4 * sizeof(_Float16));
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
