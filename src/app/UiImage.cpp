// See UiImage.h.
#include "UiImage.h"

#include "Texture.h"

#include <cstdint>

#include <stb_image.h>

std::shared_ptr<gpu::Texture> loadUiImage(gpu::Device& device, const std::filesystem::path& file) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    auto texture = std::make_shared<gpu::Texture>(device, gpu::TextureDesc{w, h, gpu::PixelFormat::RGBA8, gpu::Sampled},
                                                  file.filename().string());
    texture->replaceRegion(0, 0, w, h, pixels, std::size_t(w) * 4);
    stbi_image_free(pixels);
    return texture;
}

ImTextureID imguiTexture(const gpu::Texture& texture) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id()));
}
