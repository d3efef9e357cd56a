// See ReadBack.h.
#include "ReadBack.h"

#include "Encoders.h"
#include "Error.h"

#include <algorithm>
#include <string>

#include <epoxy/gl.h>

namespace gpu {

// Reads every row of the target, starting at row 0 and spanning height rows, so readColorRows does
// all of the checking.
void readColorTarget(const ColorTarget& target, std::span<std::byte> out) {
    readColorRows(target, 0, target.height(), out);
}

void readColorRows(const ColorTarget& target, int firstRow, int rowCount, std::span<std::byte> out) {
    // The count is clamped at zero so that a negative rowCount cannot wrap to a huge size_t; the
    // row check below still rejects it. For example, 640 wide and 16 rows needs 640*16*4 = 40960
    // bytes.
    const std::size_t needed = std::size_t(target.width()) * std::size_t(std::max(rowCount, 0)) * 4;
    if (!target.valid() || out.size() != needed) {
        throw Error("colour target read-back needs " + std::to_string(needed) + " bytes, got " +
                    std::to_string(out.size()));
    }
    if (firstRow < 0 || rowCount < 0 || firstRow + rowCount > target.height()) {
        throw Error("colour target read-back of rows " + std::to_string(firstRow) + " + " +
                    std::to_string(rowCount) + " outside a target of " + std::to_string(target.height()) +
                    " rows");
    }
    GLint previous = 0;
    // The caller's read-framebuffer binding is saved here and rebound at the end, so the read
    // leaves that binding as it found it.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
    // A target without a texture is the default framebuffer, so its back buffer is read.
    glReadBuffer(target.texture() ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // Alignment 1 packs rows tightly, matching width*4 bytes per row; afterwards it goes back to
    // 4, the GL default.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, firstRow, target.width(), rowCount, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
}

} // namespace gpu
