// gpu::Texture (2D, one mip level) and gpu::Sampler. A texture made with the RenderTarget usage owns the
// framebuffer that render passes draw into. Row 0 is the bottom row, as everywhere in GL.
#pragma once

#include "GlObject.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace gpu {

class Device;

enum class PixelFormat { RGBA8, RGBA16F, RG16F, R8, R32F };

enum TextureUsage : unsigned {
    Sampled = 1u << 0,      // read in shaders through a sampler
    Storage = 1u << 1,      // image load/store in compute shaders
    RenderTarget = 1u << 2, // colour attachment of render passes
};

std::size_t bytesPerPixel(PixelFormat format);
int channelCount(PixelFormat format);
// The GL sized internal format (GL_RGBA8, ...), for image bindings.
unsigned internalFormat(PixelFormat format);

struct TextureDesc {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    unsigned usage = Sampled;
};

class Texture {
  public:
    Texture(Device& device, const TextureDesc& desc, std::string_view label = {});
    Texture(Texture&&) noexcept = default;
    Texture& operator=(Texture&&) noexcept = default;
    ~Texture() = default;

    int width() const { return desc_.width; }
    int height() const { return desc_.height; }
    PixelFormat format() const { return desc_.format; }
    unsigned usage() const { return desc_.usage; }
    unsigned id() const { return name_.id(); }
    unsigned framebuffer() const { return framebuffer_.id(); }

    // Uploads a w x h block at (x, y) from rows of `bytesPerRow` bytes in the texture's own pixel layout.
    void replaceRegion(int x, int y, int w, int h, const void* pixels, std::size_t bytesPerRow);
    // The whole texture in its own pixel layout, row 0 first; `out` must hold width*height*bytesPerPixel
    // bytes. Waits for the GPU work that writes the texture.
    void readPixels(std::span<std::byte> out) const;
    // The whole texture as floats (channelCount per pixel; 8-bit channels as 0..1), row 0 first.
    std::vector<float> readFloats() const;

  private:
    TextureDesc desc_;
    GlObject name_;
    GlObject framebuffer_;
};

enum class Filter { Nearest, Linear };
enum class AddressMode { Repeat, ClampToEdge, MirroredRepeat };

struct SamplerDesc {
    Filter minFilter = Filter::Linear;
    Filter magFilter = Filter::Linear;
    AddressMode addressU = AddressMode::Repeat;
    AddressMode addressV = AddressMode::Repeat;
};

class Sampler {
  public:
    Sampler(Device& device, const SamplerDesc& desc, std::string_view label = {});
    unsigned id() const { return name_.id(); }

  private:
    GlObject name_;
};

} // namespace gpu
