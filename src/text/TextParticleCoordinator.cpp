// Ties the text pipeline together: creates the font renderer, the distance field and the steering renderer,
// chooses the font, forwards the settings and runs the per-frame sequence of the text state.
#include "TextParticleCoordinator.h"

#include "Error.h"
#include "FontMatch.h"
#include "FontRendererGL.h"
#include "Gpu.h"
#include "JFASDFRendererGL.h"
#include "Log.h"
#include "ParticleMoveRendererGL.h"

#include <optional>

namespace {

constexpr std::int32_t kFontPixelSize = 220;
constexpr const char* kFontConfigPrefix = "fontconfig:";

// The optional font shipped with the application: assets/fonts first, then the assets folder itself.
// These lines go to the system log (standard error).
std::string FindBundleFont(const std::filesystem::path& assetsDir, const char* name, const char* type) {
    const std::string file = std::string(name) + "." + type;
    if (!assetsDir.empty()) {
        std::error_code ec;
        if (const auto p = assetsDir / "fonts" / file; std::filesystem::is_regular_file(p, ec)) {
            logging::system.debug("Found font in Assets folder: %s", p.c_str());
            return p.string();
        }
        if (const auto p = assetsDir / file; std::filesystem::is_regular_file(p, ec)) {
            logging::system.debug("Found font in bundle root: %s", p.c_str());
            return p.string();
        }
    }
    logging::system.debug("Font not found in bundle: %s.%s", name, type);
    return {};
}

} // namespace

struct TextParticleCoordinator::Parts {
    std::unique_ptr<FontRendererGL> fontRenderer;
    std::unique_ptr<JFASDFRendererGL> jfaSdfRenderer;
    std::unique_ptr<ParticleMoveRendererGL> particleMoveRenderer;
    std::optional<std::vector<std::string>> systemFonts;
    gpu::Device* device = nullptr;
    // The drawable's size, and whether its targets exist: the distance field, made by the first frame that
    // shows text and released once none is shown, and the offscreen text, which lives only while a text
    // change is processed.
    std::uint32_t width = 0, height = 0;
    bool resident = false;
    bool sizeUsable = false; // false after a size the GPU cannot hold, until the next good Restart
    bool acquireFailed = false;

    bool Initialise(gpu::Device& device, std::int32_t width, std::int32_t height,
                    const std::filesystem::path& assetsDir);
    bool AcquireTargets();
    void ReleaseTargets();
    void AttachSteering();
};

TextParticleCoordinator::TextParticleCoordinator() : parts(std::make_unique<Parts>()) {}
TextParticleCoordinator::~TextParticleCoordinator() = default;

std::vector<std::string> TextParticleCoordinator::DefaultSystemFontCandidates() {
    return {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
            std::string(kFontConfigPrefix) + "Noto Sans CJK JP",
            std::string(kFontConfigPrefix) + "sans-serif"};
}

void TextParticleCoordinator::SetSystemFontCandidates(std::vector<std::string> paths) {
    parts->systemFonts = std::move(paths);
}

bool TextParticleCoordinator::Parts::Initialise(gpu::Device& device, std::int32_t width, std::int32_t height,
                                                const std::filesystem::path& assetsDir) {
    this->device = &device;
    if (!fontRenderer) {
        fontRenderer = std::make_unique<FontRendererGL>(device);
        logging::console.debug("Created fontRenderer");
        if (!fontRenderer->Init(std::uint32_t(width), std::uint32_t(height))) {
            logging::console.error("Failed to initialize FontRenderer");
            return false;
        }
    }
    if (!jfaSdfRenderer) {
        jfaSdfRenderer = std::make_unique<JFASDFRendererGL>(device, JFASDFRendererGL::Residency::OnDemand);
        logging::console.debug("Created jfaSdfRenderer");
        if (!jfaSdfRenderer->Init(width, height)) {
            logging::console.error("Failed to initialize JFASDFRenderer");
            return false;
        }
    }
    std::vector<std::string> candidates;
    if (std::string bundled = FindBundleFont(assetsDir, "NotoSansCJK-Regular", "ttc"); !bundled.empty())
        candidates.push_back(std::move(bundled));
    for (const std::string& c : systemFonts ? *systemFonts : DefaultSystemFontCandidates())
        candidates.push_back(c);

    for (const std::string& candidate : candidates) {
        // fontconfig is asked only when its candidate is reached: the usual first choice needs no font scan.
        std::string path = candidate;
        if (path.starts_with(kFontConfigPrefix)) {
            path = fontconfigMatch(path.c_str() + std::string_view(kFontConfigPrefix).size());
            if (path.empty()) path = candidate;
        }
        logging::console.debug("Attempting to load font: %s", path.c_str());
        if (fontRenderer->LoadFont(path, kFontPixelSize)) {
            logging::console.debug("✅ Successfully loaded font: %s", path.c_str());
            return true;
        }
        logging::console.debug("❌ Failed to load font: %s", path.c_str());
    }
    logging::console.warn("⚠️ All font loading attempts failed - text rendering may not work properly");
    return false;
}

bool TextParticleCoordinator::Create(gpu::Device& device, std::int32_t width, std::int32_t height,
                                     gpu::Buffer& positionBuffer, gpu::Buffer& colorBuffer, float3* power,
                                     int particleCapacity, const int* particleNumber,
                                     const std::filesystem::path& assetsDir) {
    if (!parts->Initialise(device, width, height, assetsDir)) return false;
    if (!parts->particleMoveRenderer) {
        parts->particleMoveRenderer = std::make_unique<ParticleMoveRendererGL>(
            device, positionBuffer, colorBuffer, power, std::uint32_t(std::max(particleCapacity, 0)),
            particleNumber, parts->fontRenderer->GetOffscreenTexture(), float(width), float(height),
            parts->jfaSdfRenderer->GetDistanceTexture(), parts->fontRenderer->GetRenderedTextInfo());
        logging::console.debug("Created particleMoveRenderer (OpenGL version with position/color/power)");
    }
    parts->width = std::uint32_t(width);
    parts->height = std::uint32_t(height);
    parts->sizeUsable = width > 0 && height > 0;
    // The placeholder target goes: the first frame with text makes the targets at the drawable's size.
    parts->ReleaseTargets();
    return true;
}

void TextParticleCoordinator::Parts::AttachSteering() {
    if (particleMoveRenderer)
        particleMoveRenderer->SetTextures(fontRenderer->GetOffscreenTexture(),
                                          jfaSdfRenderer->GetDistanceTexture());
}

bool TextParticleCoordinator::Parts::AcquireTargets() {
    if (resident) return true;
    if (!fontRenderer || !jfaSdfRenderer || !sizeUsable || acquireFailed) return false;
    if (!fontRenderer->Restart(width, height)) {
        logging::console.warn("Failed to restart font Renderer");
        acquireFailed = true; // not again every frame: the next Restart tries anew
        ReleaseTargets();
        return false;
    }
    // The fields follow with the distance field's run, which the fresh target needs anyway.
    fontRenderer->GetRenderedTextInfo()->is_text_updated = 1;
    resident = true;
    AttachSteering();
    return true;
}

void TextParticleCoordinator::Parts::ReleaseTargets() {
    if (device) device->waitUntilCompleted(); // the steering kernels may still read them
    if (particleMoveRenderer) particleMoveRenderer->SetTextures(nullptr, nullptr);
    if (fontRenderer) fontRenderer->ReleaseOffscreenTarget();
    if (jfaSdfRenderer) jfaSdfRenderer->ReleaseTextures();
    resident = false;
}

void TextParticleCoordinator::ReleaseTargets() {
    if (parts->resident) {
        parts->ReleaseTargets();
        logging::console.debug("Text targets released");
    }
}

bool TextParticleCoordinator::HasTargets() const {
    return parts->resident;
}

bool TextParticleCoordinator::Restart(std::uint32_t width, std::uint32_t height) {
    // Without Create (or after a failed one) nothing is resized.
    if (!parts->fontRenderer) return false;
    if (width == 0 || height == 0) {
        // A minimised window: keep the targets of the last real size.
        logging::console.warn("Warning: text targets keep their size; the drawable is %ux%u", width, height);
        return false;
    }
    // The targets of the old size go now; the next frame with text makes them at the new one.
    const bool wasResident = parts->resident;
    parts->ReleaseTargets();
    parts->acquireFailed = false;
    const int largest = parts->device ? parts->device->limits().maxTextureSize : 0;
    parts->sizeUsable = largest <= 0 || (width <= std::uint32_t(largest) && height <= std::uint32_t(largest));
    if (parts->particleMoveRenderer)
        parts->particleMoveRenderer->Reset(nullptr, nullptr, float(width), float(height));
    if (!parts->sizeUsable) {
        logging::console.warn(
            "Failed to restart font Renderer: %ux%u exceeds the largest texture of %d pixels", width, height,
            largest);
        return false;
    }
    parts->width = width;
    parts->height = height;
    if (parts->jfaSdfRenderer) parts->jfaSdfRenderer->Restart(std::int32_t(width), std::int32_t(height));
    // While text is shown the targets come back at once, so that a size the GPU cannot hold after all is
    // reported here.
    if (wasResident && !parts->AcquireTargets()) return false;
    return true;
}

void TextParticleCoordinator::FrameStep(std::uint32_t nowTick) {
    FontRendererGL* font = parts->fontRenderer.get();
    if (font) parts->AcquireTargets();
    const bool updated = font && font->GetRenderedTextInfo()->is_text_updated != 0;
    // The offscreen text exists only while a change is processed: drawn, turned into the distance field and
    // counted by the area kernel, then released below.
    if (updated && parts->resident && !font->MakeOffscreenTarget())
        logging::console.warn("Failed to make the offscreen text target: the steering keeps its last field");
    if (updated) font->Render();
    if (updated && parts->jfaSdfRenderer && parts->resident) {
        parts->jfaSdfRenderer->SetInputTexture(font->GetOffscreenTexture());
        try {
            parts->jfaSdfRenderer->Run();
        } catch (const gpu::Error& e) {
            logging::console.error("Failed to run JFASDFRenderer: %s", e.what());
            parts->jfaSdfRenderer->ReleaseTextures();
        }
        // The run made new field textures.
        parts->AttachSteering();
    }
    if (parts->particleMoveRenderer) parts->particleMoveRenderer->Step(nowTick);
    if (updated && parts->resident) {
        font->ReleaseOffscreenTarget(); // Step has waited for the area kernel
        parts->AttachSteering();
    }
    if (font) font->GetRenderedTextInfo()->is_text_updated = 0;
}

void TextParticleCoordinator::SetText(const std::u32string& text) {
    if (parts->fontRenderer) parts->fontRenderer->SetText(text);
}
void TextParticleCoordinator::SetTextPosition(float x, float y) {
    if (parts->fontRenderer) parts->fontRenderer->SetTextPosition(x, y);
}
void TextParticleCoordinator::SetTextBounds(float width, float height) {
    if (parts->fontRenderer) parts->fontRenderer->SetTextBounds(width, height);
}
void TextParticleCoordinator::SetArrangeMode(std::int32_t mode) {
    if (parts->fontRenderer) parts->fontRenderer->SetArrangeMode(mode);
}
void TextParticleCoordinator::SetOutwardBackground(std::int32_t value) {
    if (parts->particleMoveRenderer) parts->particleMoveRenderer->SetOutwardBackground(value);
}
void TextParticleCoordinator::SetOutwardForeground(std::int32_t value) {
    if (parts->particleMoveRenderer) parts->particleMoveRenderer->SetOutwardForeground(value);
}
void TextParticleCoordinator::SetOutwardCharWidth(float width) {
    if (parts->particleMoveRenderer) parts->particleMoveRenderer->SetOutwardCharWidth(width);
}

std::shared_ptr<const RenderedTextInfo> TextParticleCoordinator::RenderedText() const {
    return parts->fontRenderer ? parts->fontRenderer->GetRenderedTextInfo() : nullptr;
}

bool TextParticleCoordinator::IsSteering() const {
    return parts->particleMoveRenderer != nullptr;
}

std::u32string TextParticleCoordinator::ToWideString(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}
