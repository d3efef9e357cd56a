// Placeholder until the text pipeline lands: the coordinator exists but moves nothing.
#include "TextParticleCoordinator.h"

struct TextParticleCoordinator::Parts {};

TextParticleCoordinator::TextParticleCoordinator() = default;
TextParticleCoordinator::~TextParticleCoordinator() = default;

bool TextParticleCoordinator::Create(gpu::Device&, std::int32_t, std::int32_t, gpu::Buffer&, gpu::Buffer&, float3*,
                                     int, const int*) {
    return false;
}
bool TextParticleCoordinator::Restart(std::uint32_t, std::uint32_t) { return false; }
void TextParticleCoordinator::FrameStep(std::uint32_t) {}
void TextParticleCoordinator::SetText(const std::u32string&) {}
void TextParticleCoordinator::SetTextPosition(float, float) {}
void TextParticleCoordinator::SetTextBounds(float, float) {}
void TextParticleCoordinator::SetArrangeMode(std::int32_t) {}
void TextParticleCoordinator::SetOutwardBackground(std::int32_t) {}
void TextParticleCoordinator::SetOutwardForeground(std::int32_t) {}
void TextParticleCoordinator::SetOutwardCharWidth(float) {}

std::u32string TextParticleCoordinator::ToWideString(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}
