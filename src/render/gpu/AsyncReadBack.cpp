// See AsyncReadBack.h. glReadPixels into a buffer bound as the pixel pack buffer returns at once, and so does
// the YUV conversion's dispatch into a buffer bound as storage; the fence tells when the frame is in the
// buffer, whose persistent coherent mapping the CPU then reads directly.
#include "AsyncReadBack.h"

#include "Encoders.h"
#include "Error.h"
#include "GpuShaders.h"
#include "ReadBackBindings.h"

#include <algorithm>
#include <array>

#include <epoxy/gl.h>

namespace gpu {

namespace {
// The largest rectangle of the source's aspect centred in the destination.
std::array<int, 4> fitted(int sw, int sh, int dw, int dh) {
    const double scale = std::min(double(dw) / sw, double(dh) / sh);
    const int w = std::clamp(int(sw * scale + 0.5), 1, dw);
    const int h = std::clamp(int(sh * scale + 0.5), 1, dh);
    const int x = (dw - w) / 2, y = (dh - h) / 2;
    return {x, y, x + w, y + h};
}

// The conversion's uniform block, padded to its std140 size.
struct Yuv420Params {
    std::int32_t width, height;
    std::uint32_t lumaStride, chromaStride, uOffset, vOffset;
    std::int32_t sourceBottom;
    std::uint32_t firstBlockRow, endBlockRow;
    std::uint32_t inverted;
    std::array<std::uint32_t, 2> padding;
};
static_assert(sizeof(Yuv420Params) == 48);

// Block rows (two picture rows each) per band of a copied source: a 1920-pixel band is about 1 MB where a
// whole 1080p copy would be 8.3 MB.
constexpr int bandBlockRows = 64;
} // namespace

AsyncReadBack::AsyncReadBack(Device& device, int width, int height, std::size_t depth, ReadBackFormat format)
    : device_(device), width_(width), height_(height), format_(format),
      yuv_(format == ReadBackFormat::Yuv420 ? yuv420Layout(width, height) : Yuv420Layout{}),
      fences_(std::max<std::size_t>(depth, 1)), tags_(fences_.size()) {
    if (format_ == ReadBackFormat::Yuv420) {
        if (yuv_.bytes == 0) throw Error("a YUV 4:2:0 read-back needs at least 2x2 pixels");
        toYuv420_.emplace(device, ComputePipelineDesc{"RGBA to YUV 4:2:0", gpu_shaders::rgba_to_yuv420_glsl});
    }
    buffers_.reserve(fences_.size());
    for (std::size_t i = 0; i < fences_.size(); ++i)
        buffers_.emplace_back(device, frameBytes(), "read-back");
}

const Texture& AsyncReadBack::asTexture(const ColorTarget& source) {
    const bool sameSize = source.width() == width_ && source.height() == height_;
    if (sameSize && source.texture()) return *source.texture();
    if (!scaled_)
        scaled_.emplace(device_, TextureDesc{width_, height_, PixelFormat::RGBA8, RenderTarget},
                        "read-back copy");
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scaled_->framebuffer());
    glDisable(GL_SCISSOR_TEST);
    if (!sameSize) {
        // Scaled on the GPU with the aspect kept, black around the picture.
        const GLfloat black[4] = {0, 0, 0, 1};
        glClearBufferfv(GL_COLOR, 0, black);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer());
    glReadBuffer(source.texture() ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    const auto r = fitted(source.width(), source.height(), width_, height_);
    glBlitFramebuffer(0, 0, source.width(), source.height(), r[0], r[1], r[2], r[3], GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    return *scaled_;
}

void AsyncReadBack::convert(const Texture& picture, int sourceBottom, int first, int end, bool inverted,
                            const Buffer& into) {
    const Yuv420Params params{yuv_.width,
                              yuv_.height,
                              std::uint32_t(yuv_.lumaStride),
                              std::uint32_t(yuv_.chromaStride),
                              std::uint32_t(yuv_.uOffset),
                              std::uint32_t(yuv_.vOffset),
                              sourceBottom,
                              std::uint32_t(first),
                              std::uint32_t(end),
                              inverted ? 1u : 0u,
                              {}};
    ComputeEncoder pass(device_, "YUV 4:2:0 conversion");
    pass.setPipeline(*toYuv420_);
    pass.setTexture(YUV_SOURCE_BINDING, picture);
    pass.setBuffer(YUV_PLANES_BINDING, into);
    pass.setBytes(YUV_PARAMS_BINDING, &params, sizeof params);
    const auto [groupWidth, groupHeight, groupDepth] = toYuv420_->localSize();
    const auto blocksPerRow = unsigned(yuv_.lumaStride / 8), blockRows = unsigned(end - first);
    pass.dispatch((blocksPerRow + groupWidth - 1) / groupWidth, (blockRows + groupHeight - 1) / groupHeight);
}

void AsyncReadBack::convertInBands(const ColorTarget& source, bool inverted, const Buffer& into) {
    const bool sameSize = source.width() == width_ && source.height() == height_;
    if (!band_)
        band_.emplace(device_,
                      TextureDesc{width_, std::min(height_, 2 * bandBlockRows), PixelFormat::RGBA8,
                                  Sampled | RenderTarget},
                      "read-back band");
    const auto r = fitted(source.width(), source.height(), width_, height_);
    // Bars that come out black once the conversion inverts them.
    const GLfloat bars[4] = {inverted ? 1.0f : 0.0f, inverted ? 1.0f : 0.0f, inverted ? 1.0f : 0.0f, 1};
    const int blockRows = yuv_.height / 2;
    for (int first = 0; first < blockRows; first += bandBlockRows) {
        const int end = std::min(first + bandBlockRows, blockRows);
        // Block rows count from the top, GL rows from the bottom: the band's lowest picture row.
        const int bottom = yuv_.height - 2 * end;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, band_->framebuffer());
        glDisable(GL_SCISSOR_TEST);
        if (!sameSize) glClearBufferfv(GL_COLOR, 0, bars);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer());
        glReadBuffer(source.texture() ? GL_COLOR_ATTACHMENT0 : GL_BACK);
        // The whole picture moved down by `bottom`: the blit writes only what falls inside the band, and
        // scales as if nothing were cut off.
        glBlitFramebuffer(0, 0, source.width(), source.height(), r[0], r[1] - bottom, r[2], r[3] - bottom,
                          GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        // The conversion samples the band the blit has just written: the software driver runs compute
        // passes at once but draws later, so without this the pass may read the band's previous contents.
        glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        convert(*band_, bottom, first, end, inverted, into);
    }
}

bool AsyncReadBack::request(const ColorTarget& source, std::uint64_t tag, bool inverted) {
    if (count_ == buffers_.size() || !source.valid()) return false;
    if (inverted && format_ != ReadBackFormat::Yuv420) return false;
    const std::size_t slot = (head_ + count_) % buffers_.size();
    GLint previousRead = 0, previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    if (format_ == ReadBackFormat::Yuv420) {
        // Each dispatch ends with a barrier that covers reads through the buffer's mapping.
        if (source.texture() && source.width() == width_ && source.height() == height_) {
            convert(*source.texture(), 0, 0, yuv_.height / 2, inverted, buffers_[slot]);
        } else {
            convertInBands(source, inverted, buffers_[slot]);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    } else {
        const bool sameSize = source.width() == width_ && source.height() == height_;
        const GLuint readFrom = sameSize ? source.framebuffer() : asTexture(source).framebuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrom);
        glReadBuffer(readFrom == source.framebuffer() && !source.texture() ? GL_BACK : GL_COLOR_ATTACHMENT0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[slot].id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
        glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    }
    fences_[slot] = Fence::insert();
    glFlush(); // the fence must reach the GPU, or a later non-blocking check never sees it pass
    tags_[slot] = tag;
    ++count_;
    return true;
}

std::optional<AsyncReadBack::Frame> AsyncReadBack::oldest(bool wait) {
    if (handed_ == count_) return std::nullopt;
    const std::size_t slot = (head_ + handed_) % buffers_.size();
    Fence& fence = fences_[slot];
    if (wait) {
        fence.wait();
    } else if (!fence.signaled()) {
        return std::nullopt;
    }
    fence.reset();
    ++handed_;
    const auto* bytes = static_cast<const std::byte*>(buffers_[slot].contents());
    return Frame{{bytes, frameBytes()}, tags_[slot]};
}

void AsyncReadBack::release() {
    if (handed_ == 0) return;
    head_ = (head_ + 1) % buffers_.size();
    --count_;
    --handed_;
}

} // namespace gpu
