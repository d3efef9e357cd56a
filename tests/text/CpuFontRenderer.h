// A FontRenderer that keeps glyph bitmaps in memory instead of GPU textures, so that layout and glyph rules
// are tested without a GL context. Drawing operations do nothing.
#pragma once

#include "FontRenderer.h"

#include <vector>

class CpuGlyph : public GlyphTexture {
  public:
    CpuGlyph(std::span<const std::uint8_t> p, int w, int r) : pixels(p.begin(), p.end()), width(w), rows(r) {}
    std::vector<std::uint8_t> pixels;
    int width, rows;
};

class CpuFontRenderer : public FontRenderer {
  public:
    void Render() override {}
    void Cleanup() override {}
    bool Restart(std::uint32_t, std::uint32_t) override { return true; }
    gpu::Texture* GetOffscreenTexture() override { return nullptr; }
    bool CreateShaders() override { return true; }
    void UpdateProjection() override {}
    void RenderTextToOffscreen() override {}
    bool CreateOffscreenTarget(std::uint32_t, std::uint32_t) override { return true; }
    bool CreateFullscreenQuad() override { return true; }
    bool CreateGeometry() override { return true; }

    const CpuGlyph* Glyph(std::uint32_t c) const {
        const GlyphInfo* g = FindGlyph(c);
        return g ? static_cast<const CpuGlyph*>(g->texture.get()) : nullptr;
    }
    bool failTextures = false;

  protected:
    std::unique_ptr<GlyphTexture> CreateGlyphTexture(std::span<const std::uint8_t> pixels, int w,
                                                     int rows) override {
        if (failTextures) return nullptr;
        return std::make_unique<CpuGlyph>(pixels, w, rows);
    }
};
