// StarRenderer: construction of the pipelines and buffers, size changes and the passes of one frame.
#include "StarRenderer.h"

#include "Gpu.h"
#include "Log.h"
#include "RenderBindings.h"
#include "RenderShaders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace {

constexpr unsigned verticesPerLine = 6;
constexpr std::size_t lineBytes = 2 * sizeof(float4); // head and tail, in either particle buffer

// Two triangles covering clip space: position (x, y, 1, 1) and texture coordinate (u, v, 0, 0). GL keeps
// texture row 0 at the bottom, so v grows upwards with y and the copies neither flip nor shift the image.
constexpr std::array<float, 48> fullScreenQuad = {
    1,  -1, 1, 1, 1, 0, 0, 0, //
    -1, -1, 1, 1, 0, 0, 0, 0, //
    -1, 1,  1, 1, 0, 1, 0, 0, //
    1,  -1, 1, 1, 1, 0, 0, 0, //
    -1, 1,  1, 1, 0, 1, 0, 0, //
    1,  1,  1, 1, 1, 1, 0, 0, //
};

gpu::VertexLayout quadLayout() {
    gpu::VertexLayout layout;
    layout.attributes = {{0, gpu::VertexFormat::Float4, 0, 0}, {1, gpu::VertexFormat::Float2, 16, 0}};
    layout.strides[0] = 32;
    return layout;
}

// One 8-bit level, taken off a share of the pixels each frame (see fade_fragment.glsl). A float target keeps
// every value as it is and needs no step (one would push dim values below 0, where lines added later would
// vanish).
float fadeStep(const gpu::ColorTarget& into) {
    const bool fixedPoint = into.texture() == nullptr || into.texture()->format() == gpu::PixelFormat::RGBA8;
    return fixedPoint ? 1.0f / 255 : 0.0f;
}

} // namespace

StarRenderer::StarRenderer(gpu::Device& device, const std::filesystem::path& assetsDir) : Renderer(device) {
    loadGpuInternal();

    constexpr std::size_t lines = lineCapacity;
    positionBufferGpu.emplace(device, lines * lineBytes, "Particle Positions");
    colorBufferGpu.emplace(device, lines * lineBytes, "Particle Colors");
    setParticleBuffers(positionBufferGpu->as<float4>(), colorBufferGpu->as<float4>());
    // Only ever read: the fade and composite passes share it.
    quadBuffer.emplace(device, sizeof fullScreenQuad, "Full-Screen Quad", fullScreenQuad.data());

    // The real size arrives with the first DrawableSizeChanged; a coordinator that cannot be set up is
    // dropped, so the field then starts without the opening text.
    textCoordinator = std::make_unique<TextParticleCoordinator>();
    if (!textCoordinator->Create(device, 16, 16, *positionBufferGpu, *colorBufferGpu, power, particleCapacity,
                                 &particleNumber, assetsDir)) {
        textCoordinator.reset();
    }
}

StarRenderer::~StarRenderer() {
    // The coordinator's GPU work reads our buffers: finish everything before they go.
    device.waitUntilCompleted();
    textCoordinator.reset();
}

void StarRenderer::loadGpuInternal() {
    logging::console.debug("[kest] loadGpuInternal");
    InitDevice();

    gpu::RenderPipelineDesc line;
    line.name = "Draw Line";
    line.vertexSource = render_shaders::line_vertex_glsl;
    line.fragmentSource = render_shaders::line_fragment_glsl;
    line.blend.enabled = true; // RGB: one + one; alpha keeps its defaults (one, zero, add)
    line.blend.rgbOp = gpu::BlendOp::Add;
    line.blend.srcRgb = gpu::BlendFactor::One;
    line.blend.dstRgb = gpu::BlendFactor::One;
    // No vertex layout: the program reads the particle buffers.
    linePipeline.emplace(device, line);

    gpu::RenderPipelineDesc fade;
    fade.name = "Draw Fade";
    fade.vertexSource = render_shaders::quad_vertex_glsl;
    fade.fragmentSource = render_shaders::fade_fragment_glsl;
    // The target is multiplied by the fade factor where it lies, less a small step: destination x colour -
    // colour x alpha, where the shader's colour is the factor and its alpha the step over the factor. The
    // target's alpha stays as it is.
    fade.blend.enabled = true;
    fade.blend.rgbOp = gpu::BlendOp::ReverseSubtract;
    fade.blend.srcRgb = gpu::BlendFactor::SourceAlpha;
    fade.blend.dstRgb = gpu::BlendFactor::SourceColor;
    fade.blend.srcAlpha = gpu::BlendFactor::Zero;
    fade.blend.dstAlpha = gpu::BlendFactor::One;
    fade.vertexLayout = quadLayout();
    fadePipeline.emplace(device, fade);

    gpu::RenderPipelineDesc cube;
    cube.name = "Draw MainView";
    cube.vertexSource = render_shaders::quad_vertex_glsl; // the same pass-through quad as the fade
    cube.fragmentSource = render_shaders::cube_fragment_glsl;
    cube.vertexLayout = quadLayout();
    compositePipeline.emplace(device, cube);

    // The look's variants: taps (1 or 2 a side) by HDR, defined right after the #version line.
    const std::string_view lookSource = render_shaders::look_fragment_glsl;
    const std::size_t afterVersion = lookSource.find('\n') + 1;
    for (std::size_t v = 0; v < lookPipelines.size(); ++v) {
        const std::string source = std::string(lookSource.substr(0, afterVersion)) + "#define LOOK_TAPS " +
                                   (v % 2 == 1 ? "2" : "1") + "\n#define LOOK_HDR " +
                                   (v / 2 == 1 ? "1" : "0") + "\n" +
                                   std::string(lookSource.substr(afterVersion));
        gpu::RenderPipelineDesc look;
        look.name = "Draw Look";
        look.vertexSource = render_shaders::look_vertex_glsl;
        look.fragmentSource = source;
        look.vertexLayout = quadLayout();
        lookPipelines[v].emplace(device, look);
    }
    exposurePipeline.emplace(
        device, gpu::ComputePipelineDesc{"Measure Exposure", render_shaders::exposure_compute_glsl});
    const std::array<float, 4> freshExposure{}; // exposure 0: the first measurement is taken as it is
    exposureBuffer.emplace(device, sizeof freshExposure, "Exposure", freshExposure.data());

    brushPass.emplace(device);
    // Linear filtering, repeat on both axes, as the fade and composite programs sample.
    sampler.emplace(device, gpu::SamplerDesc{}, "Trail Sampler");
    // Where source and target have the same size every pixel centre lands on a texel centre, and linear
    // filtering returns that texel unchanged; the nearest sampler gives the same bytes at a fraction of the
    // cost on software GL.
    sameSizeSampler.emplace(device, gpu::SamplerDesc{gpu::Filter::Nearest, gpu::Filter::Nearest},
                            "Trail Sampler (same size)");
    edgeSampler.emplace(device,
                        gpu::SamplerDesc{gpu::Filter::Linear, gpu::Filter::Linear,
                                         gpu::AddressMode::ClampToEdge, gpu::AddressMode::ClampToEdge},
                        "Trail Sampler (scaled)");
}

void StarRenderer::UpdateGpuComputePreps() {
    logging::console.debug("UpdateGpuComputePreps");
}

void StarRenderer::RecreateTargets(std::uint32_t width, std::uint32_t height) {
    logging::console.debug("darwable Size Will Change");
    drawableWidth = width;
    drawableHeight = height;
    // Queued frames may still use the old target.
    inFlight.drain();
    // At least a texel on each axis; a drawable of nothing has no trails at all.
    const auto scaled = [this](std::uint32_t n) {
        return std::max(1, static_cast<int>(std::lround(static_cast<double>(n) * fieldScale)));
    };
    const gpu::TextureDesc desc{scaled(width), scaled(height),
                                hdrTrails ? gpu::PixelFormat::RGBA16F : gpu::PixelFormat::RGBA8,
                                gpu::Sampled | gpu::RenderTarget};
    target.reset();
    if (width > 0 && height > 0) {
        target.emplace(device, desc, "Trail Target");
        gpu::RenderEncoder clear(device, {gpu::ColorTarget::of(*target),
                                          gpu::LoadAction::Clear,
                                          {0, 0, 0, 1},
                                          gpu::StoreAction::Store,
                                          "Clear Target"});
    }
}

void StarRenderer::setHdr(bool on) {
    if (on == hdrTrails) return;
    hdrTrails = on;
    RecreateTargets(drawableWidth, drawableHeight); // waits for the frames in flight
    // The next measurement starts afresh.
    const std::span<float> exposure = exposureBuffer->as<float>();
    std::fill(exposure.begin(), exposure.end(), 0.0f);
}

void StarRenderer::setRenderScale(float scale) {
    // Out of range or not a number: the nearest end, or 1.
    const float clamped = std::isfinite(scale) ? std::clamp(scale, minRenderScale, maxRenderScale) : 1.0f;
    if (clamped == fieldScale) return;
    fieldScale = clamped;
    RecreateTargets(drawableWidth, drawableHeight);
}

void StarRenderer::DrawableSizeChanged(DrawableSize size) {
    const auto width = static_cast<std::uint32_t>(std::min<std::uint64_t>(size.width, UINT32_MAX));
    const auto height = static_cast<std::uint32_t>(std::min<std::uint64_t>(size.height, UINT32_MAX));
    RecreateTargets(width, height);
    // The field writes the particle buffers during the reset: the GPU must be done reading them.
    particlesRead.wait();
    ResetVertex(static_cast<float>(width), static_cast<float>(height));
    if (textCoordinator) {
        textCoordinator->Restart(width, height);
    }
}

void StarRenderer::RelayOutField() {
    particlesRead.wait();
    relayOut();
}

std::uint32_t StarRenderer::lineCount() const {
    const int lines = std::clamp(particleNumber, 0, static_cast<int>(particleCapacity)) +
                      std::clamp(extraLineCount, 0, static_cast<int>(extraLineCapacity));
    return static_cast<std::uint32_t>(lines);
}

void StarRenderer::DrawFrame(bool, const gpu::ColorTarget* drawable) {
    // The matrix the previous update left, column-major for the GPU.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            lineUniforms.projection_matrix[4 * c + r] = viewProjection[4 * r + c];
        }
    }
    inFlight.waitForSlot();
    // The last line pass read positionBuffer and colorBuffer; the update below rewrites them.
    particlesRead.wait();

    const auto start = std::chrono::steady_clock::now();
    if (textCoordinator) {
        if (modeState == 1) {
            textCoordinator->FrameStep(static_cast<std::uint32_t>(std::max(deltaMs, 0.0f)));
        } else {
            // Out of the text state the drawable-sized text targets are of no use (a no-op once released).
            textCoordinator->ReleaseTargets();
        }
    }
    UpdateVertex();
    updateMicros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();

    const bool shown = drawable != nullptr && drawable->valid();
    // No size yet: nothing to draw into. A frame that is not shown after the first shown one leaves the
    // trails as they are, so the next shown frame fades the image the screen last showed.
    if (!target || (!shown && !skipFade)) {
        inFlight.commitFrame();
        return;
    }
    const gpu::ColorTarget trails = gpu::ColorTarget::of(*target);
    if (!skipFade) {
        encodeFade(trails, fadeFrames++);
    }
    const std::uint32_t lines = lineCount();
    encodeLine(lines, trails);
    encodeBrush(trails);

    if (shown) {
        // A drawable that is the trail target itself (the headless render reads the trails directly)
        // already holds the picture; its reader applies the inversion.
        if (!isTrailTarget(*drawable)) encodeComposite(*drawable);
        skipFade = false;
    }
    particlesRead = gpu::Fence::insert();
    inFlight.commitFrame();
}

void StarRenderer::RunPassAlone(Pass pass, const gpu::ColorTarget* drawable) {
    if (!target) {
        return;
    }
    if (!measureTarget || measureTarget->width() != target->width() ||
        measureTarget->height() != target->height()) {
        measureTarget.emplace(
            device, gpu::TextureDesc{target->width(), target->height(), target->format(), target->usage()},
            "Measurement Target");
    }
    const gpu::ColorTarget scratch = gpu::ColorTarget::of(*measureTarget);
    switch (pass) {
    case Pass::Fade:
        encodeFade(scratch, fadeFrames);
        break;
    case Pass::Line:
        encodeLine(lineCount(), scratch);
        particlesRead = gpu::Fence::insert();
        break;
    case Pass::Brush:
        encodeBrush(scratch);
        break;
    case Pass::Composite:
        if (drawable != nullptr && drawable->valid() && !isTrailTarget(*drawable)) {
            encodeComposite(*drawable);
        }
        break;
    }
}

float StarRenderer::fadeForElapsed(float factor, float elapsedMs) {
    if (!(factor > 0)) return 0;
    if (factor >= 1) return 1;
    return std::pow(factor, std::max(elapsedMs, 0.0f) / referenceFrameMs);
}

void StarRenderer::encodeFade(const gpu::ColorTarget& into, std::uint32_t ditherFrame) {
    // Half a level per frame of 60 Hz on average, whatever the frame's length; nothing where trails last for
    // ever.
    // The sound's trail multiplier lengthens the trails: the share lost per frame shrinks by it.
    const float trail = soundResponse().trail;
    const float length = trail == 1 ? particleLength : 1 - (1 - particleLength) / trail;
    const float factor = fadeForElapsed(length, deltaMs);
    const float share = factor < 1 ? std::clamp(0.5f * deltaMs / referenceFrameMs, 0.0f, 1.0f) : 0.0f;
    const FadeData fade{factor, fadeStep(into), share, static_cast<float>(ditherFrame % 16)};
    gpu::RenderEncoder pass(
        device, {into, gpu::LoadAction::Load, {0, 0, 0, 1}, gpu::StoreAction::Store, "Draw Fade"});
    pass.setPipeline(*fadePipeline);
    pass.setVertexBuffer(0, *quadBuffer);
    pass.setFragmentBytes(FADE_BINDING, &fade, sizeof fade);
    pass.draw(0, 6);
}

void StarRenderer::encodeLine(std::uint32_t lines, const gpu::ColorTarget& into) {
    lineUniforms.line_width = particleSize * soundResponse().width;
    lineUniforms.line_brightness = soundResponse().brightness;
    gpu::RenderEncoder pass(
        device, {into, gpu::LoadAction::Load, {0, 0, 0, 1}, gpu::StoreAction::Store, "Draw Line"});
    pass.setPipeline(*linePipeline);
    pass.setStorageBuffer(LINE_POSITION_BINDING, *positionBufferGpu);
    pass.setStorageBuffer(LINE_COLOR_BINDING, *colorBufferGpu);
    pass.setVertexBytes(LINE_RENDER_DATA_BINDING, &lineUniforms, sizeof lineUniforms);
    pass.draw(0, verticesPerLine * lines);
}

// The drawing mode's stamps over this frame's lines, in the same target, so they fade with the trails.
void StarRenderer::encodeBrush(const gpu::ColorTarget& into) {
    brushPass->encode(device, into, frameBrushStamps(), lineUniforms.projection_matrix);
}

// The exposure follows the picture over about a third of a second.
void StarRenderer::encodeExposure() {
    constexpr float followMs = 300;
    struct Params {
        float blend, peak, key, least;
    };
    const Params params{1 - std::exp(-std::max(deltaMs, 0.0f) / followMs), 12.0f, 0.5f, 1.0f / 64};
    gpu::ComputeEncoder pass(device, "Measure Exposure");
    pass.setPipeline(*exposurePipeline);
    pass.setTexture(EXPOSURE_IMAGE_BINDING, *target);
    pass.setSampler(EXPOSURE_IMAGE_BINDING, *sameSizeSampler);
    pass.setBuffer(EXPOSURE_BINDING, *exposureBuffer);
    pass.setBytes(EXPOSURE_PARAMS_BINDING, &params, sizeof params);
    pass.dispatch(1);
}

void StarRenderer::encodeComposite(const gpu::ColorTarget& drawable) {
    if (hdrTrails || drawable.width() != target->width() || drawable.height() != target->height()) {
        if (hdrTrails) encodeExposure();
        struct Look {
            std::array<float, 2> pixel;
            float isReverse;
            float padding;
        };
        const Look look{{1.0f / static_cast<float>(std::max(drawable.width(), 1)),
                         1.0f / static_cast<float>(std::max(drawable.height(), 1))},
                        inverse ? 1.0f : 0.0f,
                        0};
        const std::size_t variant = (hdrTrails ? 2 : 0) + (target->width() > drawable.width() ? 1 : 0);
        gpu::RenderEncoder pass(
            device, {drawable, gpu::LoadAction::Clear, {0, 0, 0, 1}, gpu::StoreAction::Store, "Draw Look"});
        pass.setPipeline(*lookPipelines[variant]);
        pass.setVertexBuffer(0, *quadBuffer);
        pass.setFragmentTexture(QUAD_IMAGE_BINDING, *target);
        // HDR trails of the drawable's size: texel for pixel, as the classic copy.
        const bool sameSize = drawable.width() == target->width() && drawable.height() == target->height();
        pass.setFragmentSampler(QUAD_IMAGE_BINDING, sameSize ? *sameSizeSampler : *edgeSampler);
        pass.setFragmentBytes(LOOK_BINDING, &look, sizeof look);
        pass.setStorageBuffer(EXPOSURE_BINDING, *exposureBuffer);
        pass.draw(0, 6);
        return;
    }
    const gpu::ScalarBlock<float> isReverse{inverse ? 1.0f : 0.0f};
    gpu::RenderEncoder pass(
        device, {drawable, gpu::LoadAction::Clear, {0, 0, 0, 1}, gpu::StoreAction::Store, "Draw MainView"});
    pass.setPipeline(*compositePipeline);
    pass.setVertexBuffer(0, *quadBuffer);
    const gpu::Texture& image = *target;
    pass.setFragmentTexture(QUAD_IMAGE_BINDING, image);
    const bool sameSize = drawable.width() == image.width() && drawable.height() == image.height();
    pass.setFragmentSampler(QUAD_IMAGE_BINDING, sameSize ? *sameSizeSampler : *sampler);
    pass.setFragmentBytes(COMPOSITE_BINDING, &isReverse, sizeof isReverse);
    pass.draw(0, 6);
}
