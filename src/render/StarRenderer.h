// StarRenderer: turns the particle field into pixels once per frame. The trail target is scaled by the fade
// factor in place (a blend, so no second target is needed); the line pass adds every line on top, its vertex
// stage expanding each line into a quad straight from the particle buffers (no vertex buffer); the result is
// copied to the drawable, optionally inverted (unless the drawable is the trail target itself). Owns the
// pipelines, the particle buffers and the text coordinator it creates.
#pragma once

#include "BrushPass.h"
#include "Buffer.h"
#include "Pipelines.h"
#include "Renderer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

class StarRenderer : public Renderer {
  public:
    // Builds every pipeline and buffer; a shader that fails to build throws gpu::Error. `assetsDir` is the
    // application's resource folder, where the text coordinator looks for the optional bundled font first.
    explicit StarRenderer(gpu::Device& device, const std::filesystem::path& assetsDir = {});
    ~StarRenderer() override;

    void UpdateGpuComputePreps() override;
    void DrawableSizeChanged(DrawableSize size) override;
    // The field of the current mode laid out again at its size, once the GPU is done with the particles.
    void RelayOutField();
    void DrawFrame(bool paused, const gpu::ColorTarget* drawable) override;

    // The passes of a frame, each runnable alone for measurements. Those that draw into the trails draw into
    // a scratch target of the same size instead (made on first use), so measuring leaves the picture as it
    // was.
    enum class Pass { Fade, Line, Brush, Composite };
    void RunPassAlone(Pass pass, const gpu::ColorTarget* drawable);

    // The look of the trails. HDR: a 16-bit float trail target in which lines add up without clipping, shown
    // tone-mapped with an exposure that follows how bright the picture is (measured on the GPU). The render
    // scale: the trails are kept at that multiple of the drawable's size (0.25 to 2) and the composite
    // scales them to it; the field keeps the drawable's coordinates, so line widths stay in screen pixels.
    // Either clears the trails when it changes something.
    static constexpr float minRenderScale = 0.25f;
    static constexpr float maxRenderScale = 2.0f;
    void setHdr(bool on);
    void setRenderScale(float scale);
    bool hdr() const { return hdrTrails; }
    float renderScale() const { return fieldScale; }

    // Observers for tests, measurements and the headless renderer.
    bool fadeSkipped() const { return skipFade; }
    // True when the trail target is the picture the screen shows (before any inversion): 8-bit and of the
    // drawable's size. Otherwise only the composite makes the picture.
    bool trailsArePicture() const {
        return target && !hdrTrails && target->width() == int(drawableWidth) &&
               target->height() == int(drawableHeight);
    }
    const gpu::Texture* trailTarget() const { return target ? &*target : nullptr; }
    bool isTrailTarget(const gpu::ColorTarget& drawable) const {
        return target && drawable.texture() == &*target;
    }
    // Microseconds the last frame spent in the CPU update (text frame step and UpdateVertex).
    double lastUpdateMicros() const { return updateMicros; }
    // Lines the frame draws: the live particles and the extra segments appended after them.
    std::uint32_t lineCount() const;

    // Blocks until all work issued so far has finished (buffers then hold what the GPU wrote).
    void WaitUntilCompleted() { device.waitUntilCompleted(); }

    // The trail length is the fade factor per frame at 60 frames per second; a frame of another length fades
    // by the factor to the power of its share of that frame, so trails last as long at any refresh rate.
    static constexpr float referenceFrameMs = 1000.0f / 60;
    static float fadeForElapsed(float factor, float elapsedMs);

    // 16-byte block of the fade pass: the factor for this frame, the level taken off after it, the share of
    // pixels it is taken from and the dither pattern's frame (see fade_fragment.glsl).
    struct FadeData {
        float fade = 1;
        float step = 0;
        float share = 0;
        float frame = 0;
    };
    static_assert(sizeof(FadeData) == 16);

    // 96-byte block of the line pass: column-major projection, the line half-width and the line brightness.
    struct LineRenderData {
        std::array<float, 16> projection_matrix{};
        float line_width = 0;
        float line_brightness = 1;
        std::array<float, 6> padding{};
    };
    static_assert(sizeof(LineRenderData) == 96);

  private:
    void loadGpuInternal();
    void RecreateTargets(std::uint32_t width, std::uint32_t height);
    void encodeFade(const gpu::ColorTarget& into, std::uint32_t ditherFrame);
    void encodeLine(std::uint32_t lines, const gpu::ColorTarget& into);
    void encodeBrush(const gpu::ColorTarget& into);
    void encodeComposite(const gpu::ColorTarget& drawable);
    void encodeExposure();

    std::optional<gpu::RenderPipeline> fadePipeline;
    std::optional<gpu::RenderPipeline> linePipeline;
    std::optional<gpu::RenderPipeline> compositePipeline;
    std::array<std::optional<gpu::RenderPipeline>, 4> lookPipelines; // [2 x HDR + (two taps a side)]
    std::optional<gpu::ComputePipeline> exposurePipeline;
    std::optional<gpu::Buffer> exposureBuffer; // exposure, measured mean and percentile
    std::optional<gpu::Sampler> edgeSampler;   // linear, clamped at the edges: the look's scaling
    std::optional<BrushPass> brushPass;
    static_assert(BrushPass::ringSize >= maxFramesInFlight);
    std::optional<gpu::Sampler> sampler;
    std::optional<gpu::Sampler> sameSizeSampler;

    // Until the first frame reaches a drawable nothing fades: lines drawn before it are all shown.
    bool skipFade = true;
    std::optional<gpu::Texture> measureTarget; // for RunPassAlone only
    LineRenderData lineUniforms;
    std::uint32_t fadeFrames = 0; // the frame's fades so far: they move the fade's dither pattern
    bool hdrTrails = false;
    float fieldScale = 1;
    std::uint32_t drawableWidth = 0, drawableHeight = 0;

    std::optional<gpu::Buffer> quadBuffer;
    std::optional<gpu::Buffer> positionBufferGpu;
    std::optional<gpu::Buffer> colorBufferGpu;
    // Set at the end of each frame (and after a line pass run alone): the line pass must have read the
    // particle buffers before the next update writes them. Not right after the line pass: a fence there
    // flushes the driver's work early, and at 1080p the driver then kept a second full set of line bins
    // (about 16 MB more at the peak in some modes).
    gpu::Fence particlesRead;
    double updateMicros = 0;
};
