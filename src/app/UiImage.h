// Images of the interface (the settings button, the panel's close button): a PNG from the assets loaded into
// a sampled RGBA8 texture that ImGui draws. Row 0 of the texture is the image's top row, which is what
// ImGui's texture coordinates (v = 0 at the top) expect.
#pragma once

#include <filesystem>
#include <memory>

#include <imgui.h>

namespace gpu {
class Device;
class Texture;
} // namespace gpu

// None when the file is missing, not an image or too large for a texture; the caller logs what it missed.
std::shared_ptr<gpu::Texture> loadUiImage(gpu::Device& device, const std::filesystem::path& file);

// The texture as ImGui's texture handle.
ImTextureID imguiTexture(const gpu::Texture& texture);
