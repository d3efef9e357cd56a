// Jump-flood signed distance field of the offscreen text, the one field the steering kernel samples. Fourteen
// full-screen passes into half-float targets: seed, twelve flooding steps from 2048 down to 1, and the
// distance pass. Rows count up the screen (row 0 at the bottom).
//
//   seed texture (flood result, RG): column and row of the nearest seed or -1 (whole numbers, exact in half
//   precision up to 2048; the pixel centre is half a pixel further)
//   distance texture (RG): d, nearest character (read from the text texture at the nearest seed). Neither is
//   ever negative, so their sign bits carry the text's coverage at the pixel: d's is set where the pixel is
//   covered (red above 0.5), the character's where it is fully covered (red exactly 1). With these the kernel
//   needs no text texture, and it derives the direction fields from the gradient of d itself.
// with d = clamp(signed distance / 2049 * 0.5 + 0.5, 0, 1): 0.5 on the rims, below inside, above outside.
#pragma once

#include <cstdint>
#include <memory>

namespace gpu {
enum class PixelFormat;
class Device;
class RenderPipeline;
class Sampler;
class Texture;
} // namespace gpu

struct SdfUniforms;

class JFASDFRendererGL {
  public:
    static constexpr int kMaxDistance = 2049;
    static constexpr int kFirstStep = 2048;
    static constexpr int kFloodPasses = 12;

    // Kept: all three textures live from Init on (what tests and benchmarks inspect). OnDemand: nothing is
    // allocated between runs except the distance texture, made anew by each run; the seed and flood textures
    // exist only inside Run.
    enum class Residency { Kept, OnDemand };

    explicit JFASDFRendererGL(gpu::Device& device, Residency residency = Residency::Kept);
    ~JFASDFRendererGL();
    JFASDFRendererGL(const JFASDFRendererGL&) = delete;
    JFASDFRendererGL& operator=(const JFASDFRendererGL&) = delete;

    // Creates the three pipelines and, when Kept, the three textures. Shader errors throw gpu::Error (a
    // defect of the program, never of the data), as do textures the GPU cannot hold.
    bool Init(std::int32_t width, std::int32_t height);
    // The new size; Kept recreates the three textures, OnDemand drops the field (the next Run makes it).
    void Restart(std::int32_t width, std::int32_t height);
    // Drops every texture (OnDemand only; the next Run makes what it needs).
    void ReleaseTextures();
    void SetInputTexture(gpu::Texture* texture) { inputTexture = texture; }
    gpu::Texture* GetSeedTexture() const { return seedTexture.get(); }
    gpu::Texture* GetDistanceTexture() const { return distanceTexture.get(); }

    // All passes; the field is complete when it returns. Does nothing without an input texture of the
    // target's size. OnDemand, the distance texture is a new one afterwards (ask for it again).
    void Run();

    // The single passes, for measuring them; they queue GPU work without waiting.
    void DrawSeed();
    void JumpFloodPass(int step, int passIndex);
    void JumpFlood();
    void NormalizeDistance();

  private:
    void CreateTextures(std::int32_t width, std::int32_t height);
    std::unique_ptr<gpu::Texture> MakeTexture(const char* label, gpu::PixelFormat format) const;
    void DropTextures();
    void RunOnDemand();
    void Pass(const char* label, const gpu::RenderPipeline& pipeline, gpu::Texture& target,
              const gpu::Texture& t0, const gpu::Texture* t1, SdfUniforms uniforms);

    gpu::Device* device;
    Residency residency;
    gpu::Texture* inputTexture = nullptr;
    std::unique_ptr<gpu::Texture> seedTexture, floodTexture, distanceTexture;
    std::unique_ptr<gpu::Sampler> sampler;
    std::unique_ptr<gpu::RenderPipeline> seedPipeline, floodPipeline, normalizePipeline;
    std::int32_t width = 0, height = 0;
};
