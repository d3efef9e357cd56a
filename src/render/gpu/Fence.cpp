// Fence: GL sync objects.
#include "Fence.h"

#include <epoxy/gl.h>

namespace gpu {

Fence Fence::insert() {
    Fence fence;
    // The fence is created unflushed; the first glClientWaitSync in wait flushes it to the GPU.
    fence.sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return fence;
}

void Fence::wait() {
    if (sync_ == nullptr) {
        return;
    }
    auto sync = static_cast<GLsync>(sync_);
    constexpr GLuint64 slice = 1'000'000'000; // re-check every second; waits have no overall time-out
    // Only the first wait passes the flush bit, because one flush is enough. The loop ends on any
    // result other than a timeout, a wait failure included, and the fence is released in every
    // case.
    GLenum result = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, slice);
    while (result == GL_TIMEOUT_EXPIRED) {
        result = glClientWaitSync(sync, 0, slice);
    }
    reset();
}

bool Fence::signaled() const {
    if (sync_ == nullptr) {
        return true;
    }
    GLint status = GL_UNSIGNALED;
    glGetSynciv(static_cast<GLsync>(sync_), GL_SYNC_STATUS, 1, nullptr, &status);
    return status == GL_SIGNALED;
}

void Fence::reset() {
    if (sync_ != nullptr) {
        glDeleteSync(static_cast<GLsync>(sync_));
        sync_ = nullptr;
    }
}

} // namespace gpu
