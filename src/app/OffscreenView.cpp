// See OffscreenView.h.
#include "OffscreenView.h"

#include <algorithm>
#include <utility>

// A non-positive scale falls back to 1 so frameSize never divides by it. Size starts at 0x0 so the
// first setDrawableSize call never takes its early return.
OffscreenView::OffscreenView(int2 pixels, double scale) : size{0, 0}, scale(scale > 0 ? scale : 1.0) {
    setDrawableSize(pixels);
}

OffscreenView::OffscreenView(int2 pixels, Source source) : size{0, 0}, scale(1.0), source(std::move(source)) {
    setDrawableSize(pixels);
}

void OffscreenView::setDrawableSize(int2 pixels) {
    // Sizes are clamped to at least 1x1. A new texture replaces the old one only when the size
    // changes, and with a source only the size is recorded.
    pixels = {std::max(pixels.x, 1), std::max(pixels.y, 1)};
    if ((target || source) && pixels.x == size.x && pixels.y == size.y) return;
    size = pixels;
    if (source) return;
    target.emplace(
        device, gpu::TextureDesc{size.x, size.y, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
        "Offscreen Drawable");
}

std::optional<gpu::ColorTarget> OffscreenView::currentDrawable() {
    if (source) {
        const gpu::Texture* texture = source();
        // A null texture from the source gives no drawable for that frame.
        if (texture == nullptr) return std::nullopt;
        return gpu::ColorTarget::of(*texture);
    }
    return gpu::ColorTarget::of(*target);
}
