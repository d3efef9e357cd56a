// Buffer: immutable storage, mapped once for the buffer's whole life.
#include "Buffer.h"

#include "Error.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace gpu {

namespace {
void deleteBuffer(unsigned id) {
    glDeleteBuffers(1, &id);
}
} // namespace

Buffer::Buffer(Device&, std::size_t size, std::string_view label, const void* initial) : size_(size) {
    if (size == 0) {
        throw Error("buffer \"" + std::string(label) + "\" has size 0");
    }
    while (glGetError() != GL_NO_ERROR) {
        // Drop errors of earlier calls so that a failure below is reported for this buffer.
    }
    GLuint id = 0;
    glGenBuffers(1, &id);
    name_ = GlObject(id, deleteBuffer);
    // Bound to a target only to give it storage; users bind it where they need it.
    glBindBuffer(GL_COPY_WRITE_BUFFER, id);
    const GLbitfield flags = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glBufferStorage(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), nullptr, flags);
    contents_ = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(size), flags);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (contents_ == nullptr) {
        throw Error("buffer \"" + std::string(label) + "\" of " + std::to_string(size) +
                    " bytes could not be created and mapped (GL error " + std::to_string(glGetError()) + ")");
    }
    if (initial != nullptr) {
        std::memcpy(contents_, initial, size);
    } else {
        std::memset(contents_, 0, size);
    }
    labelObject(GL_BUFFER, id, label);
}

Buffer::~Buffer() = default;

} // namespace gpu
