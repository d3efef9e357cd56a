// The distance-field passes.
#include "JFASDFRendererGL.h"

#include "Gpu.h"
#include "Log.h"
#include "TextBindings.h"
#include "TextUniforms.h"
#include "text_sdf_shaders.h"

#include <algorithm>
#include <utility>

JFASDFRendererGL::JFASDFRendererGL(gpu::Device& dev, Residency r) : device(&dev), residency(r) {}
JFASDFRendererGL::~JFASDFRendererGL() = default;

std::unique_ptr<gpu::Texture> JFASDFRendererGL::MakeTexture(const char* label,
                                                            gpu::PixelFormat format) const {
    const gpu::TextureDesc desc{width, height, format, gpu::Sampled | gpu::RenderTarget};
    return std::make_unique<gpu::Texture>(*device, desc, label);
}

void JFASDFRendererGL::CreateTextures(std::int32_t w, std::int32_t h) {
    DropTextures();
    width = w;
    height = h;
    if (residency == Residency::OnDemand) return;
    seedTexture = MakeTexture("SDF Seed", gpu::PixelFormat::RG16F);
    floodTexture = MakeTexture("SDF Flood", gpu::PixelFormat::RG16F);
    distanceTexture = MakeTexture("SDF Distance", gpu::PixelFormat::RG16F);
}

void JFASDFRendererGL::ReleaseTextures() {
    if (residency == Residency::OnDemand) DropTextures();
}

void JFASDFRendererGL::DropTextures() {
    seedTexture.reset();
    floodTexture.reset();
    distanceTexture.reset();
}

bool JFASDFRendererGL::Init(std::int32_t w, std::int32_t h) {
    CreateTextures(w, h);
    sampler = std::make_unique<gpu::Sampler>(*device,
                                             gpu::SamplerDesc{gpu::Filter::Nearest, gpu::Filter::Nearest,
                                                              gpu::AddressMode::ClampToEdge,
                                                              gpu::AddressMode::ClampToEdge},
                                             "SDF Sampler");
    auto make = [&](const char* name, std::string_view fragment) {
        gpu::RenderPipelineDesc desc;
        desc.name = name;
        desc.vertexSource = text_shaders::sdf_quad_vertex_glsl;
        desc.fragmentSource = fragment;
        return std::make_unique<gpu::RenderPipeline>(*device, desc);
    };
    seedPipeline = make("SDF Seed", text_shaders::sdf_seed_fragment_glsl);
    floodPipeline = make("SDF Jump Flood", text_shaders::sdf_flood_fragment_glsl);
    normalizePipeline = make("SDF Normalization", text_shaders::sdf_normalize_fragment_glsl);
    return true;
}

void JFASDFRendererGL::Restart(std::int32_t w, std::int32_t h) {
    CreateTextures(w, h);
}

void JFASDFRendererGL::Pass(const char* label, const gpu::RenderPipeline& pipeline, gpu::Texture& target,
                            const gpu::Texture& t0, const gpu::Texture* t1, SdfUniforms uniforms) {
    // Every pixel is written, so the previous contents need not be loaded.
    gpu::RenderEncoder encoder(*device, {gpu::ColorTarget::of(target), gpu::LoadAction::DontCare, float4{},
                                         gpu::StoreAction::Store, label});
    encoder.setPipeline(pipeline);
    encoder.setFragmentTexture(SDF_FIRST_TEXTURE_BINDING, t0);
    encoder.setFragmentSampler(SDF_FIRST_TEXTURE_BINDING, *sampler);
    if (t1) {
        encoder.setFragmentTexture(SDF_SECOND_TEXTURE_BINDING, *t1);
        encoder.setFragmentSampler(SDF_SECOND_TEXTURE_BINDING, *sampler);
    }
    uniforms.max_distance = kMaxDistance; // the same for every pass
    encoder.setFragmentBytes(SDF_UNIFORMS_BINDING, &uniforms, sizeof(uniforms));
    encoder.draw(0, 6);
}

void JFASDFRendererGL::DrawSeed() {
    SdfUniforms u;
    u.screen_size = {float(width), float(height)};
    Pass("Draw SDF seed", *seedPipeline, *seedTexture, *inputTexture, nullptr, u);
}

void JFASDFRendererGL::JumpFloodPass(int step, int passIndex) {
    SdfUniforms u;
    u.screen_size = {float(width), float(height)};
    u.step_size = step;
    // Even passes read the seed texture and write the flood texture, odd passes the other way round, so the
    // twelfth leaves the result in the seed texture.
    const bool even = passIndex % 2 == 0;
    Pass("Jump Flood Pass", *floodPipeline, even ? *floodTexture : *seedTexture,
         even ? *seedTexture : *floodTexture, nullptr, u);
}

void JFASDFRendererGL::JumpFlood() {
    int step = kFirstStep;
    for (int k = 0; k < kFloodPasses; ++k, step /= 2) {
        if (step >= std::max(width, height)) {
            // No neighbour lies inside the target, so the pass would copy its input: trade the two textures'
            // roles instead, which leaves the same data where the next pass reads it.
            std::swap(seedTexture, floodTexture);
            continue;
        }
        JumpFloodPass(step, k);
    }
}

void JFASDFRendererGL::NormalizeDistance() {
    SdfUniforms u;
    u.screen_size = {float(width), float(height)};
    Pass("SDF Result Normalization", *normalizePipeline, *distanceTexture, *seedTexture, inputTexture, u);
}

void JFASDFRendererGL::Run() {
    if (!inputTexture || !seedPipeline ||
        (residency == Residency::Kept && !(seedTexture && floodTexture && distanceTexture)))
        return;
    if (inputTexture->width() != width || inputTexture->height() != height) {
        logging::console.warn("Warning: distance field skipped: text texture %dx%d, field %dx%d",
                              inputTexture->width(), inputTexture->height(), width, height);
        return;
    }
    if (residency == Residency::OnDemand) {
        RunOnDemand();
        return;
    }
    DrawSeed();
    JumpFlood();
    NormalizeDistance();
    device->waitUntilCompleted();
}

void JFASDFRendererGL::RunOnDemand() {
    // Besides the input, two two-channel textures at a time. The flood's scratch texture is free once the
    // flood result is in the seed texture and has the distance texture's size and format, so the distance
    // pass writes into it: a new texture would be made before the driver lets go of the scratch one (it
    // frees a texture only when a later pass has replaced every binding of it).
    // Every pass writes every pixel, so the previous field is of no use to this run.
    distanceTexture.reset();
    seedTexture = MakeTexture("SDF Seed", gpu::PixelFormat::RG16F);
    DrawSeed();
    floodTexture = MakeTexture("SDF Flood", gpu::PixelFormat::RG16F);
    JumpFlood();
    distanceTexture = std::move(floodTexture);
    NormalizeDistance();
    device->waitUntilCompleted();
    seedTexture.reset();
}
