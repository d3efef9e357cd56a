// The one object of the launch-text pipeline that the renderer and the view controller talk to: it owns the
// glyph layout, the offscreen text target, the distance field and the steering kernels, and runs them while
// the particle field is in its text state.
#pragma once

#include "VecMath.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {
class Device;
class Buffer;
} // namespace gpu

struct RenderedTextInfo;

class TextParticleCoordinator {
  public:
    TextParticleCoordinator();
    ~TextParticleCoordinator();
    TextParticleCoordinator(const TextParticleCoordinator&) = delete;
    TextParticleCoordinator& operator=(const TextParticleCoordinator&) = delete;

    // Called once by the renderer's constructor with a placeholder size; the drawable's size comes with
    // Restart. `assetsDir` is where the optional font assets/fonts/NotoSansCJK-Regular.ttc is looked for
    // (nothing is looked for when empty). Returns false, creating no steering, when no font loads.
    bool Create(gpu::Device& device, std::int32_t width, std::int32_t height, gpu::Buffer& positionBuffer,
                gpu::Buffer& colorBuffer, float3* power, int particleCapacity, const int* particleNumber,
                const std::filesystem::path& assetsDir = {});
    // After every drawable size change, after the field's ResetVertex.
    bool Restart(std::uint32_t width, std::uint32_t height);
    // Once per frame while the field is in its text state, before its UpdateVertex and any pass of the frame.
    // The first one after Create, Restart or ReleaseTargets makes the drawable-sized targets and redraws the
    // text.
    void FrameStep(std::uint32_t nowTick);
    // Frees the drawable-sized targets while no text is shown (the renderer calls it once its field leaves
    // the text state); cheap when they are already gone. A later FrameStep makes them again.
    void ReleaseTargets();
    bool HasTargets() const;

    void SetText(const std::u32string& text);
    void SetTextPosition(float x, float y);
    void SetTextBounds(float width, float height);
    void SetArrangeMode(std::int32_t mode);
    void SetOutwardBackground(std::int32_t value);
    void SetOutwardForeground(std::int32_t value);
    void SetOutwardCharWidth(float width);

    // Replaces the system fonts tried after the assets font (before Create; tests and a user's --font).
    void SetSystemFontCandidates(std::vector<std::string> paths);
    // Noto Sans CJK of fonts-noto-cjk, fontconfig's match for it, then fontconfig's "sans-serif".
    static std::vector<std::string> DefaultSystemFontCandidates();

    // What the pipeline drew last (null before Create); whether particles are being steered.
    std::shared_ptr<const RenderedTextInfo> RenderedText() const;
    bool IsSteering() const;

    // UTF-16 to code points; a high surrogate followed by a low one becomes one code point, every other unit
    // (an unpaired surrogate too) is copied unchanged.
    static std::u32string ToWideString(std::u16string_view text);

  private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
