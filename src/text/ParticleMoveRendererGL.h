// Steers the particle field on the GPU while it shows text: the area kernel counts each character's fully
// covered pixels of the text texture after a text change (followed by the CPU prefix sum), the noise kernel
// renders the flow-noise angles, and the move kernel, steered by the distance field alone, writes every live
// particle's head, tail and colours into the field's buffers. The velocities it leaves are copied back into
// the field's `power` array after every frame.
#pragma once

#include "FontRenderer.h"
#include "VecMath.h"

#include <cstdint>
#include <memory>

namespace gpu {
class Buffer;
class ComputePipeline;
class Device;
class Sampler;
class Texture;
} // namespace gpu

class ParticleMoveRendererGL {
  public:
    static constexpr std::uint32_t LOCAL_LOOP_DETECT_NUM = 4;

    ParticleMoveRendererGL(gpu::Device& device, gpu::Buffer& positionBuffer, gpu::Buffer& colorBuffer,
                           float3* power, std::uint32_t particleCapacity, const int* particleNumber,
                           gpu::Texture* textTexture, float width, float height, gpu::Texture* distanceField,
                           std::shared_ptr<RenderedTextInfo> textInfo);
    ~ParticleMoveRendererGL();
    ParticleMoveRendererGL(const ParticleMoveRendererGL&) = delete;
    ParticleMoveRendererGL& operator=(const ParticleMoveRendererGL&) = delete;

    bool Reset(gpu::Texture* textTexture, gpu::Texture* distanceField, float width, float height);
    // New textures of the same size (made again after they were released); the steering state is kept. The
    // text texture is read only by the area kernel after a text change and may be null at other times; the
    // move kernel takes the direction fields from the distance field's gradient.
    void SetTextures(gpu::Texture* textTexture, gpu::Texture* distanceField);
    void Step(std::uint32_t nowTick);
    void SetOutwardBackground(std::int32_t value);
    void SetOutwardForeground(std::int32_t value);
    void SetOutwardCharWidth(float width) { outward.outward_char_width = width; }

    // The GPU-side records, for inspection.
    const gpu::Buffer& ForegroundArea() const { return *rtForegroundArea; }
    const gpu::Buffer& ForegroundAreaPrefixSum() const { return *rtPrefixSum; }
    const gpu::Buffer& Power() const { return *pPower; }
    const gpu::Buffer& StartLocation() const { return *pStartLocation; }
    const gpu::Texture& NoiseTexture() const { return *noiseTexture; }
    float TotalTickAfterUpdate() const;
    bool IsOutwardBackground() const { return outward.is_outward_background; }
    bool IsOutwardForeground() const { return outward.is_outward_foreground; }

  private:
    struct OutwardParams {
        bool is_outward_background = false;
        bool is_outward_foreground = false;
        float outward_char_width = 20.0f;
    };
    void SetSize(float width, float height);
    void CreateNoiseTexture();
    std::uint32_t LiveParticles() const;
    void RunAreaKernel();
    void RunNoiseKernel();
    void RunMoveKernel(std::uint32_t nowTick);

    gpu::Device* device;
    gpu::Texture* textTexture;
    gpu::Texture* distanceField;
    std::unique_ptr<gpu::Texture> noiseTexture;
    std::unique_ptr<gpu::Sampler> sampler;
    std::shared_ptr<RenderedTextInfo> textInfo;
    gpu::Buffer* positionBuffer;
    gpu::Buffer* colorBuffer;
    std::uint32_t capacity;
    const int* count;
    std::unique_ptr<gpu::Buffer> pPower, pHasArrivedTarget, pRefPos, pMovedDistance, pPeriodTick,
        pBeforeSdfGrad, pStartLocation;
    std::unique_ptr<gpu::Buffer> rtPos, rtWidthHeight, rtUnicode, rtForegroundArea, rtPrefixSum, rtTotalTick;
    std::unique_ptr<gpu::ComputePipeline> areaPipeline, movePipeline, noisePipeline;
    float2 starRect;
    float diagonal = 0;
    std::uint32_t totalTick = 0;
    bool firstFrame =
        true; // start positions are recorded in the first dispatch after creation and each reset
    float3* cpuPower;
    std::int32_t noiseScale = 1;
    float2 noiseSize;
    float2 noiseOptions{3.0f, 24.508f};
    OutwardParams outward;
};
