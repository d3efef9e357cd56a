// Jump-flood signed distance field of the offscreen text and the two direction fields the steering kernel
// samples. Sixteen full-screen passes into RGBA16F targets: seed, twelve flooding steps from 2048 down to 1,
// normalisation, gradient and evasion gradient. Rows count up the screen (row 0 at the bottom), and the field
// vectors point with y up the screen, like particle positions.
//
//   seed texture (flood result): x, y of the nearest seed (pixel centre) or -1, its character index, 0
//   distance texture: d, d, 1 inside (text red > 0.5) else 0, nearest character
//   sdf_vfield: along the outline inside, towards the characters outside; b = 1 inside (red == 1); a =
//   nearest sdf_vfield_char_evasion: out of the character inside, along the outline outside; b = d; a =
//   nearest
// with d = clamp(signed distance / 2049 * 0.5 + 0.5, 0, 1): 0.5 on the rims, below inside, above outside.
#pragma once

#include <cstdint>
#include <memory>

namespace gpu {
class Device;
class RenderPipeline;
class Sampler;
class Texture;
} // namespace gpu

class JFASDFRendererGL {
  public:
    static constexpr int kMaxDistance = 2049;
    static constexpr int kFirstStep = 2048;
    static constexpr int kFloodPasses = 12;

    explicit JFASDFRendererGL(gpu::Device& device);
    ~JFASDFRendererGL();
    JFASDFRendererGL(const JFASDFRendererGL&) = delete;
    JFASDFRendererGL& operator=(const JFASDFRendererGL&) = delete;

    // Creates the five textures and the four pipelines. Shader errors throw gpu::Error (a defect of the
    // program, never of the data).
    bool Init(std::int32_t width, std::int32_t height);
    void Restart(std::int32_t width, std::int32_t height);
    void SetInputTexture(gpu::Texture* texture) { inputTexture = texture; }
    gpu::Texture* GetVectorField() const { return vfieldTexture.get(); }
    gpu::Texture* GetEvasionField() const { return evasionTexture.get(); }
    gpu::Texture* GetSeedTexture() const { return seedTexture.get(); }
    gpu::Texture* GetDistanceTexture() const { return distanceTexture.get(); }

    // All passes; the fields are complete when it returns. Does nothing without an input texture of the
    // target's size.
    void Run();

    // The single passes, for measuring them; they queue GPU work without waiting.
    void DrawSeed();
    void JumpFloodPass(int step, int passIndex);
    void JumpFlood();
    void NormalizeDistance();
    void ComputeGradient(bool evasion);

  private:
    struct Uniforms;
    void CreateTextures(std::int32_t width, std::int32_t height);
    void Pass(const char* label, const gpu::RenderPipeline& pipeline, gpu::Texture& target,
              const gpu::Texture& t0, const gpu::Texture* t1, const Uniforms& uniforms);

    gpu::Device* device;
    gpu::Texture* inputTexture = nullptr;
    std::unique_ptr<gpu::Texture> seedTexture, floodTexture, distanceTexture, vfieldTexture, evasionTexture;
    std::unique_ptr<gpu::Sampler> sampler;
    std::unique_ptr<gpu::RenderPipeline> seedPipeline, floodPipeline, normalizePipeline, gradientPipeline;
    std::int32_t width = 0, height = 0;
};
