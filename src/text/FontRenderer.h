// Glyph rasterising (FreeType) and text layout: turns one wide string into character rectangles that fill a
// box as fully as possible. Owns the glyph cache and the RenderedTextInfo record; everything that touches the
// GPU (glyph textures, the offscreen target, drawing) is left to a subclass through the virtual operations.
#pragma once

#include "VecMath.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace gpu {
class Texture;
}

inline constexpr std::uint32_t MAX_CHAR_NUMS = 1000;

// The characters drawn into the offscreen target; shared with the steering renderer.
struct RenderedTextInfo {
    std::uint32_t num = 0;
    std::uint32_t is_text_updated = 1;
    std::array<float2, MAX_CHAR_NUMS> pos{};
    std::array<float2, MAX_CHAR_NUMS> width_height{};
    std::array<std::uint32_t, MAX_CHAR_NUMS> unicode{};
    std::array<std::uint32_t, MAX_CHAR_NUMS> foreground_area{};
    std::array<std::uint32_t, MAX_CHAR_NUMS> foreground_area_prefix_sum{};
    float total_tick_after_update = 0;
};

// A glyph's coverage bitmap as the subclass stores it (a GPU texture in practice).
class GlyphTexture {
  public:
    virtual ~GlyphTexture() = default;
};

struct GlyphInfo {
    std::unique_ptr<GlyphTexture> texture;
    int2 size;                 // width, rows
    int2 bearing;              // bitmap left, bitmap top
    std::uint32_t advance = 0; // 1/64 pixel
};

struct CharBox {
    float left_offset = 0, right_offset = 0, ascent = 0, descent = 0;
};

struct TextLine {
    std::vector<CharBox> boxes;
    std::vector<std::uint32_t> chars;
    float height = 0, width = 0, max_ascent = 0;
};

struct RenderChar {
    std::uint32_t unicode = 0;
    float left = 0, bottom = 0, right = 0, top = 0;
};

using Layout = std::vector<std::vector<RenderChar>>;

class FontRenderer {
  public:
    FontRenderer();
    virtual ~FontRenderer();
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;

    bool Init(std::uint32_t width, std::uint32_t height);
    bool InitFreeType();
    bool LoadFont(const std::string& path, std::int32_t size);
    void SetFontSize(std::int32_t size);
    void SetText(const std::u32string& text);
    void SetTextPosition(float x, float y);
    void SetTextBounds(float width, float height);
    void SetArrangeMode(std::int32_t mode);
    std::shared_ptr<RenderedTextInfo> GetRenderedTextInfo() const { return rendered_text_info; }

    float GetBearingX(std::uint32_t c);
    float GetGlyphWidth(std::uint32_t c);
    float GetBearingY(std::uint32_t c);
    float GetGlyphHeight(std::uint32_t c);
    float GetAdvance(std::uint32_t c);

    // Layout builders; the line modes of OptimalCenterAlignedRenderChars are 0 (wrapped), 1 and 2 (fixed
    // lines).
    std::vector<TextLine> GetLeftAlignedLines(const std::u32string& text, float maxWidth);
    std::vector<std::u32string> SplitTextByLine(const std::u32string& text, int fixed_line_num,
                                                int searchRange = 10);
    std::vector<TextLine> GetFixedLineNumAlignedLines(const std::u32string& text, int fixed_line_num,
                                                      int searchRange = 10);
    Layout OptimalCenterAlignedRenderChars(const std::u32string& text, int lineMode);

    virtual void Render() = 0;
    virtual void Cleanup() = 0;
    virtual bool Restart(std::uint32_t width, std::uint32_t height) = 0;
    virtual gpu::Texture* GetOffscreenTexture() = 0;
    virtual bool CreateShaders() = 0;
    virtual bool EnsureGlyph(std::uint32_t c);
    virtual bool CreateEmptyGlyph(std::uint32_t c);
    virtual bool CreateSpaceGlyph();
    virtual void UpdateProjection() = 0;
    virtual void RenderTextToOffscreen() = 0;
    virtual void CleanupFreeType();
    virtual bool CreateOffscreenTarget(std::uint32_t width, std::uint32_t height) = 0;
    virtual bool CreateFullscreenQuad() = 0;
    virtual bool CreateGeometry() = 0;

    std::int32_t GetFontSize() const { return font_size; }
    const std::string& GetFontPath() const { return font_path; }
    bool HasFace() const { return face != nullptr; }
    const std::u32string& GetText() const { return text; }
    const Layout& GetLayout() const { return layout; }
    std::int32_t GetArrangeMode() const { return arrange_mode; }
    std::size_t CachedGlyphCount() const { return glyphs.size(); }

  protected:
    // Makes the subclass's texture from a tightly packed 8-bit coverage bitmap; null when that fails.
    virtual std::unique_ptr<GlyphTexture> CreateGlyphTexture(std::span<const std::uint8_t> pixels, int width,
                                                             int rows) = 0;
    const GlyphInfo* FindGlyph(std::uint32_t c) const;
    void UpdateLayout();

    struct LibraryRelease {
        void operator()(FT_LibraryRec_* l) const;
    };
    struct FaceRelease {
        void operator()(FT_FaceRec_* f) const;
    };

    std::uint32_t width = 0, height = 0;
    // The face is declared after the library, so it is closed first.
    std::unique_ptr<FT_LibraryRec_, LibraryRelease> library;
    std::unique_ptr<FT_FaceRec_, FaceRelease> face; // the open font file; a size change only rescales it
    std::int32_t font_size = 24;
    std::string font_path;
    std::unordered_map<std::uint32_t, GlyphInfo> glyphs;
    std::u32string text;
    float2 position{50, 500};
    float3 text_color{1, 1, 1};
    float2 bounds{0, 0};
    std::int32_t arrange_mode = 0;
    Layout layout;
    Mat4 projection{}; // column-major, as the glyph shader reads it
    std::shared_ptr<RenderedTextInfo> rendered_text_info;

  private:
    CharBox MakeCharBox(std::uint32_t c, float pen);
    void FinishLineMetrics(TextLine& line) const;
    void ReleaseFreeType();
    bool ApplyPixelSize(std::int32_t size);
};
