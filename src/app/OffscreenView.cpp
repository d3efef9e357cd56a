// See OffscreenView.h.
#include "OffscreenView.h"

#include <algorithm>

OffscreenView::OffscreenView(int2 pixels, double scale) : size{0, 0}, scale(scale > 0 ? scale : 1.0) {
    setDrawableSize(pixels);
}

void OffscreenView::setDrawableSize(int2 pixels) {
    pixels = {std::max(pixels.x, 1), std::max(pixels.y, 1)};
    if (target && pixels.x == size.x && pixels.y == size.y) return;
    size = pixels;
    target.emplace(
        device, gpu::TextureDesc{size.x, size.y, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
        "Offscreen Drawable");
}

std::optional<gpu::ColorTarget> OffscreenView::currentDrawable() {
    return gpu::ColorTarget::of(*target);
}
