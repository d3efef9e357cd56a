// See AsyncReadBack.h. glReadPixels into a buffer bound as the pixel pack buffer returns at once; the fence
// tells when the copy is in the buffer, whose persistent coherent mapping the CPU then reads directly.
#include "AsyncReadBack.h"

#include "Encoders.h"
#include "Error.h"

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
} // namespace

AsyncReadBack::AsyncReadBack(Device& device, int width, int height, std::size_t depth)
    : width_(width), height_(height), fences_(std::max<std::size_t>(depth, 1)), tags_(fences_.size()),
      scaled_(device, {width, height, PixelFormat::RGBA8, RenderTarget}, "read-back scaling") {
    buffers_.reserve(fences_.size());
    for (std::size_t i = 0; i < fences_.size(); ++i)
        buffers_.emplace_back(device, frameBytes(), "read-back");
}

bool AsyncReadBack::request(const ColorTarget& source, std::uint64_t tag) {
    if (count_ == buffers_.size() || !source.valid()) return false;
    const std::size_t slot = (head_ + count_) % buffers_.size();
    GLint previousRead = 0, previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    const GLenum sourceBuffer = source.texture() ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    GLuint readFrom = source.framebuffer();
    if (source.width() != width_ || source.height() != height_) {
        // Scaled on the GPU into a texture of the read-back size, with black around the picture.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scaled_.framebuffer());
        const GLfloat black[4] = {0, 0, 0, 1};
        glDisable(GL_SCISSOR_TEST);
        glClearBufferfv(GL_COLOR, 0, black);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer());
        glReadBuffer(sourceBuffer);
        const auto r = fitted(source.width(), source.height(), width_, height_);
        glBlitFramebuffer(0, 0, source.width(), source.height(), r[0], r[1], r[2], r[3], GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        readFrom = scaled_.framebuffer();
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrom);
    glReadBuffer(readFrom == source.framebuffer() ? sourceBuffer : GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[slot].id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    fences_[slot] = Fence::insert();
    glFlush(); // the fence must reach the GPU, or a later non-blocking check never sees it pass
    tags_[slot] = tag;
    ++count_;
    return true;
}

std::optional<AsyncReadBack::Frame> AsyncReadBack::oldest(bool wait) {
    if (count_ == 0) return std::nullopt;
    Fence& fence = fences_[head_];
    if (wait) {
        fence.wait();
    } else if (!fence.signaled()) {
        return std::nullopt;
    }
    fence.reset();
    const auto* bytes = static_cast<const std::byte*>(buffers_[head_].contents());
    return Frame{{bytes, frameBytes()}, tags_[head_]};
}

void AsyncReadBack::release() {
    if (count_ == 0) return;
    fences_[head_].reset();
    head_ = (head_ + 1) % buffers_.size();
    --count_;
}

} // namespace gpu
