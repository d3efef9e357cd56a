// The GL side of FontRenderer: glyph textures (R8), the RG16F offscreen text target and the glyph pass that
// draws the laid-out characters into it with their draw indices, refilling RenderedTextInfo.
//
// Offscreen target channels: r = blended glyph coverage (exactly 1 where fully covered), g = draw index of
// the covering character. Two channels because no pass reads more (a drawable-sized target: 8 MB at 1920x1080
// for the pair). Row 0 is the bottom of the drawable.
#pragma once

#include "FontRenderer.h"

#include <memory>

namespace gpu {
class Buffer;
class Device;
class RenderPipeline;
class Sampler;
} // namespace gpu

class FontRendererGL : public FontRenderer {
  public:
    explicit FontRendererGL(gpu::Device& device);
    ~FontRendererGL() override;

    void Render() override;
    void Cleanup() override;
    bool Restart(std::uint32_t width, std::uint32_t height) override;
    gpu::Texture* GetOffscreenTexture() override { return offscreenTexture.get(); }
    // Frees the drawable-sized target between text changes (the steering needs only the distance field
    // built from it); MakeOffscreenTarget or Restart makes it again.
    void ReleaseOffscreenTarget() { offscreenTexture.reset(); }
    // The target at the current size, made when it was released; false when it cannot be made.
    bool MakeOffscreenTarget();
    bool CreateShaders() override;
    void UpdateProjection() override;
    void RenderTextToOffscreen() override;
    bool CreateOffscreenTarget(std::uint32_t width, std::uint32_t height) override;
    bool CreateFullscreenQuad() override;
    bool CreateGeometry() override;

    // The glyph texture of a cached character (null when none), for inspection.
    const gpu::Texture* GlyphTextureOf(std::uint32_t c) const;

  protected:
    std::unique_ptr<GlyphTexture> CreateGlyphTexture(std::span<const std::uint8_t> pixels, int width,
                                                     int rows) override;

  private:
    gpu::Device* device;
    std::unique_ptr<gpu::RenderPipeline> glyphPipeline;
    std::unique_ptr<gpu::RenderPipeline> quadPipeline;
    std::unique_ptr<gpu::Texture> offscreenTexture;
    std::unique_ptr<gpu::Buffer> quadBuffer;
    std::unique_ptr<gpu::Buffer> glyphVertices; // six vertices per drawn character
    std::unique_ptr<gpu::Sampler> glyphSampler;
};
