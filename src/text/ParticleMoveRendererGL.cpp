// The three steering kernels, their buffers and the per-frame sequence.
#include "ParticleMoveRendererGL.h"

#include "Gpu.h"
#include "Log.h"
#include "PrefixSum.h"
#include "TextBindings.h"
#include "TextUniforms.h"
#include "text_compute_shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

std::unique_ptr<gpu::Buffer> zeroed(gpu::Device& device, std::size_t size, const char* label) {
    return std::make_unique<gpu::Buffer>(device, size, label);
}

} // namespace

// The positions, colours, power array, particle count, textures and text info are borrowed or
// shared and must outlive this object. The per-particle and per-character buffers and the
// pipelines are owned here.
ParticleMoveRendererGL::ParticleMoveRendererGL(gpu::Device& dev, gpu::Buffer& positions, gpu::Buffer& colors,
                                               float3* power, std::uint32_t particleCapacity,
                                               const int* particleNumber, gpu::Texture* text, float width,
                                               float height, gpu::Texture* field,
                                               std::shared_ptr<RenderedTextInfo> info)
    : device(&dev), textTexture(text), distanceField(field), textInfo(std::move(info)),
      positionBuffer(&positions), colorBuffer(&colors), capacity(particleCapacity), count(particleNumber),
      cpuPower(power) {
    // Must run before CreateNoiseTexture, which sizes the texture from the noiseSize set here.
    SetSize(width, height);
    sampler = std::make_unique<gpu::Sampler>(dev,
                                             gpu::SamplerDesc{gpu::Filter::Nearest, gpu::Filter::Nearest,
                                                              gpu::AddressMode::ClampToEdge,
                                                              gpu::AddressMode::ClampToEdge},
                                             "Text Particle Sampler");

    // At least one element, so a capacity of zero still allocates non-empty buffers.
    const std::size_t n = std::max<std::uint32_t>(capacity, 1);
    pPower = zeroed(dev, n * sizeof(float4), "p_power");
    pHasArrivedTarget = zeroed(dev, n * sizeof(std::uint32_t), "p_has_arrived_target");
    // LOCAL_LOOP_DETECT_NUM (4) slots per particle. For example, a capacity of 1000 gives 4000
    // float2, which is 32000 bytes.
    pRefPos = zeroed(dev, n * LOCAL_LOOP_DETECT_NUM * sizeof(float2), "p_ref_pos");
    pMovedDistance = zeroed(dev, n * LOCAL_LOOP_DETECT_NUM * sizeof(float), "p_moved_distance");
    pPeriodTick = zeroed(dev, n * LOCAL_LOOP_DETECT_NUM * sizeof(float), "p_period_tick");
    pBeforeSdfGrad = zeroed(dev, n * sizeof(float2), "p_before_sdf_grad");
    pStartLocation = zeroed(dev, n * sizeof(float2), "p_start_location");
    // The per-character arrays have a fixed size of MAX_CHAR_NUMS. Step and RunMoveKernel clamp
    // the character count to it.
    rtPos = zeroed(dev, MAX_CHAR_NUMS * sizeof(float2), "rt_pos");
    rtWidthHeight = zeroed(dev, MAX_CHAR_NUMS * sizeof(float2), "rt_width_height");
    rtUnicode = zeroed(dev, MAX_CHAR_NUMS * sizeof(std::uint32_t), "rt_unicode");
    rtForegroundArea = zeroed(dev, MAX_CHAR_NUMS * sizeof(std::uint32_t), "rt_foreground_area");
    rtPrefixSum = zeroed(dev, MAX_CHAR_NUMS * sizeof(std::uint32_t), "rt_foreground_area_prefix_sum");
    rtTotalTick = zeroed(dev, sizeof(float), "rt_total_tick_after_update");

    areaPipeline = std::make_unique<gpu::ComputePipeline>(
        dev, gpu::ComputePipelineDesc{"compute_char_foreground_area",
                                      text_shaders::compute_char_foreground_area_glsl});
    movePipeline = std::make_unique<gpu::ComputePipeline>(
        dev, gpu::ComputePipelineDesc{"compute_particle_move", text_shaders::compute_particle_move_glsl});
    noisePipeline = std::make_unique<gpu::ComputePipeline>(
        dev, gpu::ComputePipelineDesc{"compute_noise_simplex", text_shaders::compute_noise_simplex_glsl});
    CreateNoiseTexture();

    // Seeds the GPU velocities from the field's current ones, for live particles only, with w set
    // to 0.
    if (cpuPower) {
        auto gpuPower = pPower->as<float4>();
        const std::uint32_t live = LiveParticles();
        for (std::uint32_t i = 0; i < live; ++i)
            gpuPower[i] = {cpuPower[i].x, cpuPower[i].y, cpuPower[i].z, 0};
    }
}

ParticleMoveRendererGL::~ParticleMoveRendererGL() = default;

// A 1920x1080 target gives noiseScale max(1, int(9.6)) = 9 and a noise grid of floor(213.3) x
// floor(120) = 213x120. Any side of 200 or less gives scale 1 and a full-size grid. The diagonal
// here is sqrt(1920² + 1080²), about 2203.
void ParticleMoveRendererGL::SetSize(float width, float height) {
    starRect = {width, height};
    diagonal = std::sqrt(width * width + height * height);
    noiseScale = std::max(1, int(std::max(width, height) / 200.0f));
    noiseSize = {std::floor(width / float(noiseScale)), std::floor(height / float(noiseScale))};
}

void ParticleMoveRendererGL::CreateNoiseTexture() {
    // Clamped to 1x1, so a zero-sized target still yields a valid texture.
    noiseTexture = std::make_unique<gpu::Texture>(
        *device,
        gpu::TextureDesc{std::max(1, int(noiseSize.x)), std::max(1, int(noiseSize.y)), gpu::PixelFormat::R32F,
                         gpu::Sampled | gpu::Storage},
        "Text Noise");
}

// The per-particle buffers keep their capacity. Only the size-derived values, the tick, the
// textures and the noise texture are replaced. firstFrame makes the next dispatch record start
// locations again.
bool ParticleMoveRendererGL::Reset(gpu::Texture* text, gpu::Texture* field, float width, float height) {
    SetSize(width, height);
    totalTick = 0;
    textTexture = text;
    distanceField = field;
    noiseTexture.reset();
    CreateNoiseTexture();
    firstFrame = true;
    return true;
}

void ParticleMoveRendererGL::SetTextures(gpu::Texture* text, gpu::Texture* field) {
    textTexture = text;
    distanceField = field;
}

// Values other than 0 and 1 are ignored and leave the previous setting.
void ParticleMoveRendererGL::SetOutwardBackground(std::int32_t value) {
    if (value == 0 || value == 1) outward.is_outward_background = value == 1;
}

void ParticleMoveRendererGL::SetOutwardForeground(std::int32_t value) {
    if (value == 0 || value == 1) outward.is_outward_foreground = value == 1;
}

// Reads the buffer from the CPU. It is current only after Step's final wait.
float ParticleMoveRendererGL::TotalTickAfterUpdate() const {
    return rtTotalTick->as<float>()[0];
}

// A null count, or a count of zero or less, gives no particles.
std::uint32_t ParticleMoveRendererGL::LiveParticles() const {
    if (!count || *count <= 0) return 0;
    // Never more than the buffers hold, whatever the field reports.
    const auto bufferRoom =
        std::uint32_t(std::min(positionBuffer->size(), colorBuffer->size()) / (2 * sizeof(float4)));
    return std::min({std::uint32_t(*count), capacity, bufferRoom});
}

// Without a text texture nothing is dispatched and the areas stay zero. The kernel runs one thread
// per texel and adds into rtForegroundArea, which Step cleared beforehand.
void ParticleMoveRendererGL::RunAreaKernel() {
    if (!textTexture) return;
    gpu::ComputeEncoder encoder(*device, "Char Foreground Area");
    encoder.setPipeline(*areaPipeline);
    encoder.setTexture(AREA_TEXT_TEXTURE_BINDING, *textTexture);
    encoder.setSampler(AREA_TEXT_TEXTURE_BINDING, *sampler);
    encoder.setBuffer(AREA_FOREGROUND_BINDING, *rtForegroundArea);
    encoder.dispatch2D(unsigned(textTexture->width()), unsigned(textTexture->height()));
}

void ParticleMoveRendererGL::RunNoiseKernel() {
    NoiseParams params;
    params.noise_options = noiseOptions;
    params.resolution = noiseSize;
    // Driven by the accumulated tick, so the angles change from frame to frame.
    params.timer = float(totalTick);
    gpu::ComputeEncoder encoder(*device, "Noise Simplex");
    encoder.setPipeline(*noisePipeline);
    encoder.setImage(NOISE_ANGLE_IMAGE_BINDING, *noiseTexture, gpu::ImageAccess::Write);
    encoder.setBytes(NOISE_PARAMS_BINDING, &params, sizeof(params));
    encoder.dispatch2D(unsigned(noiseSize.x), unsigned(noiseSize.y));
}

void ParticleMoveRendererGL::RunMoveKernel(std::uint32_t nowTick) {
    // firstFrame is cleared only after this check, so start locations are recorded by the first
    // dispatch that actually runs.
    if (!distanceField) return;
    MoveParams params;
    params.star_rect = starRect;
    params.star_hypo = diagonal;
    params.now_tick = float(nowTick);
    params.total_tick = float(totalTick);
    // Clamped so that the kernel never indexes past the per-character buffers.
    params.rt_num = std::min(textInfo->num, MAX_CHAR_NUMS);
    params.rt_is_text_updated = textInfo->is_text_updated != 0 ? 1 : 0;
    params.p_num = LiveParticles();
    params.noise_scale_factor = float(noiseScale);
    params.is_first_frame = firstFrame ? 1 : 0;
    params.is_outward_background = outward.is_outward_background ? 1 : 0;
    params.is_outward_foreground = outward.is_outward_foreground ? 1 : 0;
    params.outward_char_width = outward.outward_char_width;
    firstFrame = false;

    // For logging only. With 1024 threads per group and 100000 particles, the logged count is
    // (100000 + 1023) / 1024 = 98 groups.
    const unsigned t = movePipeline->maxTotalThreadsPerThreadgroup();
    logging::console.debug("threadgroupSize.width : %u", t);
    logging::console.debug("threadgroupCount.width : %u", (params.p_num + t - 1) / t);

    gpu::ComputeEncoder encoder(*device, "Particle Move");
    encoder.setPipeline(*movePipeline);
    encoder.setBuffer(MOVE_POSITION_BINDING, *positionBuffer);
    encoder.setBuffer(MOVE_COLOR_BINDING, *colorBuffer);
    encoder.setBuffer(MOVE_POWER_BINDING, *pPower);
    encoder.setBuffer(MOVE_ARRIVED_BINDING, *pHasArrivedTarget);
    encoder.setBuffer(MOVE_REF_POS_BINDING, *pRefPos);
    encoder.setBuffer(MOVE_MOVED_DISTANCE_BINDING, *pMovedDistance);
    encoder.setBuffer(MOVE_PERIOD_TICK_BINDING, *pPeriodTick);
    encoder.setBuffer(MOVE_BEFORE_GRAD_BINDING, *pBeforeSdfGrad);
    encoder.setBuffer(MOVE_START_LOCATION_BINDING, *pStartLocation);
    encoder.setBuffer(MOVE_CHAR_POS_BINDING, *rtPos);
    encoder.setBuffer(MOVE_CHAR_SIZE_BINDING, *rtWidthHeight);
    encoder.setBuffer(MOVE_CHAR_AREA_PREFIX_SUM_BINDING, *rtPrefixSum);
    encoder.setBuffer(MOVE_TOTAL_TICK_BINDING, *rtTotalTick);
    // Both direction fields and the coverage come from the distance field, so the kernel samples two
    // textures.
    const std::pair<unsigned, const gpu::Texture*> textures[] = {
        {MOVE_DISTANCE_FIELD_BINDING, distanceField}, {MOVE_NOISE_TEXTURE_BINDING, noiseTexture.get()}};
    for (const auto& [unit, texture] : textures) {
        encoder.setTexture(unit, *texture);
        encoder.setSampler(unit, *sampler);
    }
    encoder.setBytes(MOVE_PARAMS_BINDING, &params, sizeof(params));
    encoder.dispatch1D(params.p_num);
}

void ParticleMoveRendererGL::Step(std::uint32_t nowTick) {
    // totalTick accumulates every frame's tick until Reset sets it back to 0.
    totalTick += nowTick;
    if (textInfo->is_text_updated) {
        logging::console.debug("Text is updated!!");
        const std::uint32_t n = textInfo->num;
        const std::uint32_t c = std::min(n, MAX_CHAR_NUMS);
        // With no characters nothing is copied or cleared, but the GPU tick is still reset and the
        // area kernel still runs.
        if (n > 0) {
            std::memcpy(rtPos->contents(), textInfo->pos.data(), c * sizeof(float2));
            std::memcpy(rtWidthHeight->contents(), textInfo->width_height.data(), c * sizeof(float2));
            std::memcpy(rtUnicode->contents(), textInfo->unicode.data(), c * sizeof(std::uint32_t));
            std::memset(rtForegroundArea->contents(), 0, c * sizeof(std::uint32_t));
            std::memset(rtPrefixSum->contents(), 0, c * sizeof(std::uint32_t));
        }
        // Restarts the GPU's own tick counter at each text change.
        rtTotalTick->as<float>()[0] = 0;
        RunAreaKernel();
        // The CPU prefix sum below reads the area kernel's counts, so the GPU must finish first.
        device->waitUntilCompleted();
        computeForegroundPrefixSum(rtForegroundArea->as<const std::uint32_t>(),
                                   rtPrefixSum->as<std::uint32_t>(), n);
    }
    // Noise is queued before the move kernel so that it samples this frame's angles. The wait
    // below must finish before velocities are read back.
    RunNoiseKernel();
    RunMoveKernel(nowTick);
    device->waitUntilCompleted();
    // Copies the velocities back into the field's power array, dropping w, for live particles
    // only.
    if (cpuPower) {
        const auto gpuPower = pPower->as<const float4>();
        const std::uint32_t live = LiveParticles();
        for (std::uint32_t i = 0; i < live; ++i)
            cpuPower[i] = {gpuPower[i].x, gpuPower[i].y, gpuPower[i].z};
    }
}
