// Glyph textures, the offscreen text target and the glyph pass.
#include "FontRendererGL.h"

#include "Gpu.h"
#include "Log.h"
#include "TextBindings.h"
#include "TextUniforms.h"
#include "text_glyph_shaders.h"

#include <array>
#include <cstring>

namespace {

// One glyph-pipeline vertex: x, y in the pixel space that the projection maps, and u, v texture
// coordinates. The glyph pipeline reads all four floats as a single Float4 attribute. The quad
// buffer reuses this struct with two Float2 attributes at offsets 0 and 8.
struct GlyphVertex {
    float x, y, u, v;
};
// Each character is two triangles with no index buffer, so record i owns vertices [6i, 6i+6); for
// example, character 3 uses vertices 18 to 23.
constexpr std::size_t kVerticesPerChar = 6;

// Lets GlyphInfo own a gpu::Texture through the base GlyphTexture pointer. GlyphTextureOf and
// RenderTextToOffscreen static_cast back to this type, which relies on every glyph texture coming
// from CreateGlyphTexture here.
class GlGlyphTexture : public GlyphTexture {
  public:
    explicit GlGlyphTexture(gpu::Texture t) : texture(std::move(t)) {}
    gpu::Texture texture;
};

} // namespace

FontRendererGL::FontRendererGL(gpu::Device& dev) : device(&dev) {
    logging::console.debug("INFO: FontRendererGL constructor called");
    logging::console.debug("INFO: OpenGL initialized successfully");
}

FontRendererGL::~FontRendererGL() {
    logging::console.debug("INFO: FontRendererGL destructor called");
    // Inside a destructor this virtual call resolves to FontRendererGL::Cleanup, never to a
    // further subclass's override.
    Cleanup();
}

// Releases FreeType first, then the GPU objects. Resetting an already empty pointer does nothing,
// so a second call, such as the one the destructor makes, leaves these members empty.
void FontRendererGL::Cleanup() {
    logging::console.debug("INFO: Starting FontRendererGL cleanup");
    CleanupFreeType();
    glyphPipeline.reset();
    quadPipeline.reset();
    offscreenTexture.reset();
    quadBuffer.reset();
    glyphVertices.reset();
    glyphSampler.reset();
    logging::console.debug("INFO: FontRendererGL cleaned up successfully");
}

// Uploads an 8-bit coverage bitmap as an R8 texture with a row pitch of w bytes, matching the
// tightly packed input. A gpu::Error becomes a logged null return instead of an exception.
std::unique_ptr<GlyphTexture> FontRendererGL::CreateGlyphTexture(std::span<const std::uint8_t> pixels, int w,
                                                                 int rows) {
    try {
        gpu::Texture texture(*device, {w, rows, gpu::PixelFormat::R8, gpu::Sampled}, "Glyph");
        // Bitmap rows go in top row first, so texture coordinate v = 0 is the glyph's top.
        texture.replaceRegion(0, 0, w, rows, pixels.data(), std::size_t(w));
        return std::make_unique<GlGlyphTexture>(std::move(texture));
    } catch (const gpu::Error& e) {
        logging::console.error("ERROR: Failed to create GL texture");
        logging::console.error("ERROR: Error: %s", e.what());
        return nullptr;
    }
}

// Returns null when c is not cached; otherwise returns the gpu::Texture inside the GlGlyphTexture
// stored for it.
const gpu::Texture* FontRendererGL::GlyphTextureOf(std::uint32_t c) const {
    const GlyphInfo* g = FindGlyph(c);
    return g ? &static_cast<const GlGlyphTexture*>(g->texture.get())->texture : nullptr;
}

// Nothing is rebuilt when the size is unchanged and a target exists. Width and height are stored
// before creation, so if creation fails they hold the new size while offscreenTexture stays empty.
// A later Restart with the same size then skips the early return and tries again.
bool FontRendererGL::Restart(std::uint32_t w, std::uint32_t h) {
    if (w == width && h == height && offscreenTexture) return true;
    width = w;
    height = h;
    offscreenTexture.reset();
    if (!CreateOffscreenTarget(w, h)) return false;
    // The projection is built from width and height, so it must be recomputed after they change.
    UpdateProjection();
    logging::console.debug("INFO: FontRendererGL restarted with new size: %ux%u", w, h);
    return true;
}

// Creates a target at the current width and height only when none exists; returns true when one
// already exists.
bool FontRendererGL::MakeOffscreenTarget() {
    return offscreenTexture || CreateOffscreenTarget(width, height);
}

// Builds the glyph pipeline first and then the quad pipeline, and returns false at the first
// failure. The sampler is created only after both pipelines exist.
bool FontRendererGL::CreateShaders() {
    logging::console.debug("INFO: Creating GL shaders");
    try {
        gpu::RenderPipelineDesc desc;
        desc.name = "Text Glyphs";
        desc.vertexSource = text_shaders::glyph_vertex_glsl;
        desc.fragmentSource = text_shaders::glyph_fragment_glsl;
        // Source-alpha blending means overlapping glyph quads mix into the target instead of
        // overwriting each other.
        desc.blend.enabled = true;
        desc.blend.srcRgb = gpu::BlendFactor::SourceAlpha;
        desc.blend.dstRgb = gpu::BlendFactor::OneMinusSourceAlpha;
        desc.vertexLayout.attributes = {{0, gpu::VertexFormat::Float4, 0, 0}};
        desc.vertexLayout.strides[0] = sizeof(GlyphVertex);
        glyphPipeline = std::make_unique<gpu::RenderPipeline>(*device, desc);
    } catch (const gpu::Error& e) {
        logging::console.error("ERROR: Failed to create shader library");
        logging::console.error("ERROR: Error: %s", e.what());
        logging::console.error("ERROR: Failed to create render pipeline");
        return false;
    }
    try {
        gpu::RenderPipelineDesc desc;
        desc.name = "Text Quad";
        desc.vertexSource = text_shaders::glyph_quad_vertex_glsl;
        desc.fragmentSource = text_shaders::quad_fragment_glsl;
        // Position at byte 0 and texture coordinate at byte 8 with a 16-byte stride, which matches
        // the GlyphVertex layout of quadBuffer.
        desc.vertexLayout.attributes = {{0, gpu::VertexFormat::Float2, 0, 0},
                                        {1, gpu::VertexFormat::Float2, 8, 0}};
        desc.vertexLayout.strides[0] = 16;
        quadPipeline = std::make_unique<gpu::RenderPipeline>(*device, desc);
    } catch (const gpu::Error& e) {
        logging::console.error("ERROR: Failed to create quad shader library");
        logging::console.error("ERROR: Error: %s", e.what());
        logging::console.error("ERROR: Failed to create quad render pipeline");
        return false;
    }
    // Clamping keeps samples at u or v = 0 or 1 from wrapping around to the opposite edge of a
    // glyph bitmap.
    glyphSampler = std::make_unique<gpu::Sampler>(*device,
                                                  gpu::SamplerDesc{gpu::Filter::Linear, gpu::Filter::Linear,
                                                                   gpu::AddressMode::ClampToEdge,
                                                                   gpu::AddressMode::ClampToEdge},
                                                  "Glyph Sampler");
    logging::console.debug("INFO: GL shaders created successfully");
    return true;
}

bool FontRendererGL::CreateGeometry() {
    // Sized for MAX_CHAR_NUMS characters of 6 vertices of 16 bytes each: 1000 × 6 × 16 = 96000
    // bytes.
    glyphVertices = std::make_unique<gpu::Buffer>(
        *device, MAX_CHAR_NUMS * kVerticesPerChar * sizeof(GlyphVertex), "Text Glyph Vertices");
    return true;
}

bool FontRendererGL::CreateFullscreenQuad() {
    // Covers clip space with two triangles. Here v = 1 sits at the top (y = 1), the reverse of the
    // glyph quads, where v = 0 is the top row.
    const std::array<GlyphVertex, 6> quad{
        {{-1, 1, 0, 1}, {-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, -1, 1, 0}, {1, 1, 1, 1}}};
    quadBuffer = std::make_unique<gpu::Buffer>(*device, sizeof(quad), "Text Quad", quad.data());
    return quadBuffer != nullptr;
}

// Builds a two-channel half-float target that can be both drawn into and sampled. A gpu::Error
// from creating it or from the clear pass returns false.
bool FontRendererGL::CreateOffscreenTarget(std::uint32_t w, std::uint32_t h) {
    try {
        offscreenTexture = std::make_unique<gpu::Texture>(
            *device,
            gpu::TextureDesc{int(w), int(h), gpu::PixelFormat::RG16F, gpu::Sampled | gpu::RenderTarget},
            "Text Offscreen");
        // Nothing covered until the text is drawn: an empty text draws nothing, and the field built from the
        // target must not see undefined contents.
        gpu::RenderEncoder clear(*device, {gpu::ColorTarget::of(*offscreenTexture), gpu::LoadAction::Clear,
                                           float4{0, 0, 0, 0}, gpu::StoreAction::Store, "Clear Text"});
    } catch (const gpu::Error& e) {
        logging::console.error("ERROR: Failed to create offscreen texture");
        logging::console.error("ERROR: Error: %s", e.what());
        return false;
    }
    return true;
}

void FontRendererGL::UpdateProjection() {
    logging::console.debug("INFO: Updating projection matrix for screen size: %ux%u", width, height);
    // Orthographic: x in [0, width] and y in [0, height] (y up) to [-1, 1]; z = 0 to depth 0.5. Column-major.
    const float w = width > 0 ? float(width) : 1.0f;
    const float h = height > 0 ? float(height) : 1.0f;
    // The columns are (2/w,0,0,0), (0,2/h,0,0), (0,0,-0.5,0), (-1,-1,0.5,1). With width 800, x =
    // 400 gives 2·400/800 − 1 = 0, and x = 800 gives 1.
    projection = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -0.5f, 0, -1, -1, 0.5f, 1};
    logging::console.debug("INFO: Orthographic projection matrix ready");
}

void FontRendererGL::Render() {
    // Does nothing until CreateShaders has built the glyph pipeline.
    if (!glyphPipeline) return;
    RenderTextToOffscreen();
}

void FontRendererGL::RenderTextToOffscreen() {
    // This return comes before info.num is reset, so on empty text or missing resources the
    // records and the target keep their earlier contents.
    if (text.empty() || !offscreenTexture || !glyphVertices) return;
    // Requires rendered_text_info to be set.
    RenderedTextInfo& info = *rendered_text_info;
    info.num = 0;

    // Glyphs are made before the pass opens, so texture uploads never interleave with its draws.
    for (const auto& placed : layout)
        for (const RenderChar& c : placed)
            EnsureGlyph(c.unicode);

    GlyphUniforms uniforms;
    uniforms.projectionMatrix = projection;
    uniforms.textColor = {text_color.x, text_color.y, text_color.z, 0};
    // A CPU-side view of the vertex buffer; quads are written straight into it at index i.
    auto vertices = glyphVertices->as<GlyphVertex>();
    std::size_t dropped = 0;
    {
        gpu::RenderEncoder encoder(*device, {gpu::ColorTarget::of(*offscreenTexture), gpu::LoadAction::Clear,
                                             float4{0, 0, 0, 0}, gpu::StoreAction::Store, "Draw Text"});
        encoder.setPipeline(*glyphPipeline);
        encoder.setVertexBuffer(0, *glyphVertices);
        encoder.setFragmentSampler(GLYPH_TEXTURE_BINDING, *glyphSampler); // one sampler for every glyph
        for (const auto& placed : layout) {
            for (const RenderChar& c : placed) {
                const GlyphInfo* glyph = FindGlyph(c.unicode);
                if (!glyph) continue;          // no glyph could be made
                // Skipped characters, whether missing glyphs or spaces (U+0020), take no index.
                // For "A B", A becomes record 0 at vertices 0 to 5, B becomes record 1 at vertices
                // 6 to 11, and info.num ends at 2.
                if (c.unicode == 32) continue; // spaces are neither drawn nor recorded
                const std::uint32_t i = info.num;
                if (i >= MAX_CHAR_NUMS) {
                    ++dropped; // the records hold MAX_CHAR_NUMS characters; the rest is not drawn
                    continue;
                }
                // The record keeps the bottom-left corner plus the size, so the steering side can
                // rebuild each rectangle.
                info.pos[i] = {c.left, c.bottom};
                info.width_height[i] = {c.right - c.left, c.top - c.bottom};
                info.unicode[i] = c.unicode;
                info.num = i + 1;
                // Top vertices get v = 0, which matches the upload order of CreateGlyphTexture,
                // where bitmap row 0 is the top.
                const std::array<GlyphVertex, kVerticesPerChar> quad{{{c.left, c.top, 0, 0},
                                                                      {c.left, c.bottom, 0, 1},
                                                                      {c.right, c.bottom, 1, 1},
                                                                      {c.left, c.top, 0, 0},
                                                                      {c.right, c.bottom, 1, 1},
                                                                      {c.right, c.top, 1, 0}}};
                std::memcpy(&vertices[i * kVerticesPerChar], quad.data(), sizeof(quad));
                // The record index goes to the shader for every draw. It is set before the texture
                // check, so a glyph without a texture still takes a record and vertices but is not
                // drawn.
                uniforms.characterN = i;
                encoder.setVertexBytes(GLYPH_UNIFORMS_BINDING, &uniforms, sizeof(uniforms));
                const auto* texture = static_cast<const GlGlyphTexture*>(glyph->texture.get());
                if (!texture) continue; // recorded, but nothing to draw
                encoder.setFragmentTexture(GLYPH_TEXTURE_BINDING, texture->texture);
                encoder.draw(unsigned(i * kVerticesPerChar), kVerticesPerChar);
            }
        }
    }
    // Blocks until the device finishes, which keeps the next call from rewriting vertex memory
    // that this pass may still be reading.
    device->waitUntilCompleted();
    if (dropped > 0)
        logging::console.warn(
            "Warning: the layout holds %zu more visible characters than the %u that can be drawn; they are "
            "dropped",
            dropped, MAX_CHAR_NUMS);
}
