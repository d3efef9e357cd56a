// See UiImage.h.
#include "UiImage.h"

#include "Error.h"
#include "Texture.h"

#include <cstdint>
#include <memory>

#include <stb_image.h>

std::shared_ptr<gpu::Texture> loadUiImage(gpu::Device& device, const std::filesystem::path& file) {
    int w = 0, h = 0, channels = 0;
    // Owned until the end of the call, also when the texture cannot be made.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load(file.c_str(), &w, &h, &channels, 4), &stbi_image_free);
    if (!pixels) return nullptr;
    try {
        auto texture = std::make_shared<gpu::Texture>(
            device, gpu::TextureDesc{w, h, gpu::PixelFormat::RGBA8, gpu::Sampled}, file.filename().string());
        texture->replaceRegion(0, 0, w, h, pixels.get(), std::size_t(w) * 4);
        return texture;
    } catch (const gpu::Error&) {
        return nullptr; // larger than the GPU's textures: treated like an unreadable file
    }
}

ImTextureID imguiTexture(const gpu::Texture& texture) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id()));
}
