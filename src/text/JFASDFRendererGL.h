// Jump-flood signed distance field of the offscreen text and the two direction fields the steering kernel
// samples. Sixteen full-screen passes into half-float targets: seed, twelve flooding steps from 2048 down to
// 1, normalisation, gradient and evasion gradient. Rows count up the screen (row 0 at the bottom), and the
// field vectors point with y up the screen, like particle positions.
//
//   seed texture (flood result, RG): column and row of the nearest seed or -1 (whole numbers, exact in half
//   precision up to 2048; the pixel centre is half a pixel further)
//   distance texture (RG): d, nearest character (read from the text texture at the nearest seed)
//   sdf_vfield (RG, resident residency only): along the outline inside, towards the characters outside; the
//   evasion direction turned a quarter turn, (x, y) -> (-y, x), which is how the steering kernel gets it
//   sdf_vfield_char_evasion (RGBA): out of the character inside, along the outline outside; b = d; a =
//   nearest
// The textures hold no channel that nothing reads, which keeps the text state's memory down.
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

    // Kept: all five textures live from Init on (what tests and benchmarks inspect). OnDemand: nothing is
    // allocated between runs except the evasion field, made anew by each run; the seed, flood and distance
    // textures exist only inside Run, and the vector field is never made (the kernel derives it).
    enum class Residency { Kept, OnDemand };

    explicit JFASDFRendererGL(gpu::Device& device, Residency residency = Residency::Kept);
    ~JFASDFRendererGL();
    JFASDFRendererGL(const JFASDFRendererGL&) = delete;
    JFASDFRendererGL& operator=(const JFASDFRendererGL&) = delete;

    // Creates the four pipelines and, when Kept, the five textures. Shader errors throw gpu::Error (a defect
    // of the program, never of the data), as do textures the GPU cannot hold.
    bool Init(std::int32_t width, std::int32_t height);
    // The new size; Kept recreates the five textures, OnDemand drops the fields (the next Run makes them).
    void Restart(std::int32_t width, std::int32_t height);
    // Drops every texture (OnDemand only; the next Run makes what it needs).
    void ReleaseTextures();
    void SetInputTexture(gpu::Texture* texture) { inputTexture = texture; }
    gpu::Texture* GetVectorField() const { return vfieldTexture.get(); }
    gpu::Texture* GetEvasionField() const { return evasionTexture.get(); }
    gpu::Texture* GetSeedTexture() const { return seedTexture.get(); }
    gpu::Texture* GetDistanceTexture() const { return distanceTexture.get(); }

    // All passes; the fields are complete when it returns. Does nothing without an input texture of the
    // target's size. OnDemand, the field textures are new ones afterwards (ask for them again).
    void Run();

    // The single passes, for measuring them; they queue GPU work without waiting.
    void DrawSeed();
    void JumpFloodPass(int step, int passIndex);
    void JumpFlood();
    void NormalizeDistance();
    void ComputeGradient(bool evasion);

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
    std::unique_ptr<gpu::Texture> seedTexture, floodTexture, distanceTexture, vfieldTexture, evasionTexture;
    std::unique_ptr<gpu::Sampler> sampler;
    std::unique_ptr<gpu::RenderPipeline> seedPipeline, floodPipeline, normalizePipeline, gradientPipeline;
    std::int32_t width = 0, height = 0;
};
