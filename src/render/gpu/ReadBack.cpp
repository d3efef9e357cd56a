// See ReadBack.h.
#include "ReadBack.h"

#include "Encoders.h"
#include "Error.h"

#include <string>

#include <epoxy/gl.h>

namespace gpu {

void readColorTarget(const ColorTarget& target, std::span<std::byte> out) {
    const std::size_t needed = std::size_t(target.width()) * std::size_t(target.height()) * 4;
    if (!target.valid() || out.size() != needed) {
        throw Error("colour target read-back needs " + std::to_string(needed) + " bytes, got " +
                    std::to_string(out.size()));
    }
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
    glReadBuffer(target.texture() ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width(), target.height(), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
}

} // namespace gpu
