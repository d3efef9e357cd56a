// Device: version check, limits, the streaming ring behind inline bytes, optional GL debug output.
#include "Device.h"

#include "Buffer.h"
#include "Error.h"
#include "Fence.h"
#include "Log.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace gpu {

namespace {

// glGetString can return null, for instance with no current context; "unknown" keeps the error
// messages built from these strings valid.
const char* glString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "unknown";
}

int glInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

int glIntIndexed(GLenum name, GLuint index) {
    GLint value = 0;
    glGetIntegeri_v(name, index, &value);
    return value;
}

// GL calls this with the `this` that the constructor passed to glDebugMessageCallback as its user
// pointer, so the message reaches that device's handler.
void GLAPIENTRY forwardDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* text, const void* device) {
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) {
        return;
    }
    // A negative length means the driver sent a null-terminated string rather than a counted one.
    const std::string_view view =
        length >= 0 ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view(text);
    static_cast<const Device*>(device)->handleDebugMessage({source, type, id, severity, view});
}

void printDebugMessage(const DebugMessage& message) {
    logging::system.warn("%s", message.describe().c_str());
}

const char* typeName(GLenum type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR:
        return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
        return "deprecated behaviour";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
        return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY:
        return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE:
        return "performance";
    default:
        return "message";
    }
}

const char* severityName(GLenum severity) {
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH:
        return "high";
    case GL_DEBUG_SEVERITY_MEDIUM:
        return "medium";
    case GL_DEBUG_SEVERITY_LOW:
        return "low";
    default:
        return "notification";
    }
}

// Rounds up to a multiple of `alignment`: 20 with 16 gives 32, and 32 stays 32.
std::size_t alignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

bool DebugMessage::isFailure() const {
    // Compile and link failures already throw gpu::Error with the full log; the driver repeats them here.
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) {
        return false;
    }
    return type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR ||
           severity == GL_DEBUG_SEVERITY_HIGH;
}

std::string DebugMessage::describe() const {
    return std::string("GL ") + typeName(type) + " (id " + std::to_string(id) + ", severity " +
           severityName(severity) + "): " + std::string(text);
}

// A persistently mapped buffer cut into segments; a segment is written again only after the fence set when
// the writer left it has passed, so bytes still read by queued draws are never overwritten.
struct Device::BytesRing {
    // Four segments of 64 KiB make one 256 KiB buffer; the wait happens only when the writer
    // crosses into the next segment.
    static constexpr std::size_t segmentCount = 4;
    static constexpr std::size_t segmentSize = 64 * 1024;

    Buffer buffer;
    std::array<Fence, segmentCount> fences;
    // `segment` is the segment being written; `cursor` is an absolute offset into the buffer that
    // stays inside that segment.
    std::size_t segment = 0;
    std::size_t cursor = 0;
    std::size_t alignment;

    BytesRing(Device& device, std::size_t align)
        : buffer(device, segmentCount * segmentSize, "Inline Bytes"), alignment(align) {}
};

Device::Device() {
    const int version = epoxy_gl_version();
    name_ = glString(GL_RENDERER);
    version_ = glString(GL_VERSION);
    // epoxy_gl_version gives major times ten plus minor, so 4.3 is 43; a GL ES context fails even
    // at a high version.
    if (version < 43 || epoxy_is_desktop_gl() == 0) {
        throw Error("OpenGL 4.3 core is required; the context offers \"" + version_ + "\" on " + name_);
    }
    // On 4.3 alone, buffer storage must come from the extension, because Buffer relies on
    // glBufferStorage and persistent mapping.
    if (version < 44 && !epoxy_has_gl_extension("GL_ARB_buffer_storage")) {
        throw Error(
            "persistently mapped buffers (OpenGL 4.4 or GL_ARB_buffer_storage) are required; found \"" +
            version_ + "\" on " + name_);
    }
    limits_.maxComputeWorkGroupInvocations = glInt(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS);
    for (GLuint i = 0; i < 3; ++i) {
        limits_.maxComputeWorkGroupSize[i] = glIntIndexed(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i);
        limits_.maxComputeWorkGroupCount[i] = glIntIndexed(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i);
    }
    limits_.maxTextureSize = glInt(GL_MAX_TEXTURE_SIZE);
    limits_.maxShaderStorageBufferBindings = glInt(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS);
    limits_.maxUniformBufferBindings = glInt(GL_MAX_UNIFORM_BUFFER_BINDINGS);
    limits_.maxImageUnits = glInt(GL_MAX_IMAGE_UNITS);
    limits_.maxTextureImageUnits = glInt(GL_MAX_TEXTURE_IMAGE_UNITS);
    limits_.uniformBufferOffsetAlignment = glInt(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT);
    limits_.shaderStorageBufferOffsetAlignment = glInt(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT);
    GLint64 blockSize = 0;
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &blockSize);
    limits_.maxShaderStorageBlockSize = blockSize;

    // One slot per uniform binding point, each 0 until bound; the max with 0 guards against a
    // negative query result.
    uniformRanges_.assign(static_cast<std::size_t>(std::max(limits_.maxUniformBufferBindings, 0)), 0);

    debugHandler_ = printDebugMessage;
    debugContext_ = (glInt(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    if (debugContext_) {
        // Synchronous, so a message arrives inside the call that caused it (and the handler can say where).
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(forwardDebugMessage, this);
    }

    // Slices start on the driver's uniform offset alignment, but never on less than 16 bytes.
    bytes_ = std::make_unique<BytesRing>(
        *this, static_cast<std::size_t>(std::max(limits_.uniformBufferOffsetAlignment, 16)));
}

Device::~Device() {
    if (debugContext_) {
        glDebugMessageCallback(nullptr, nullptr); // the context may outlive this device
    }
}

void Device::setDebugHandler(DebugHandler handler) {
    // An empty handler brings back the default, so handleDebugMessage never calls an empty
    // std::function.
    debugHandler_ = handler ? std::move(handler) : DebugHandler(printDebugMessage);
}

void Device::handleDebugMessage(const DebugMessage& message) const {
    debugHandler_(message);
}

void Device::bindUniformRange(unsigned index, unsigned buffer, std::size_t offset, std::size_t size) {
    // Checked before the GL call, so an out-of-range index throws instead of leaving a GL error
    // behind.
    if (index >= uniformRanges_.size()) {
        throw Error("uniform binding " + std::to_string(index) + " is beyond the driver's " +
                    std::to_string(uniformRanges_.size()) + " binding points");
    }
    glBindBufferRange(GL_UNIFORM_BUFFER, index, buffer, static_cast<GLintptr>(offset),
                      static_cast<GLsizeiptr>(size));
    uniformRanges_[index] = size;
}

Device::BytesSlice Device::pushBytes(const void* data, std::size_t size) {
    BytesRing& ring = *bytes_;
    // A zero-byte push still takes one aligned unit, so each slice gets its own offset: 20 bytes
    // with a 256 alignment take 256.
    const std::size_t rounded = alignUp(size == 0 ? 1 : size, ring.alignment);
    // A slice larger than a segment could never fit, even in a fresh one.
    if (rounded > BytesRing::segmentSize) {
        throw Error("inline bytes of " + std::to_string(size) + " bytes exceed the " +
                    std::to_string(BytesRing::segmentSize) + "-byte limit; use a gpu::Buffer");
    }
    const std::size_t segmentEnd = (ring.segment + 1) * BytesRing::segmentSize;
    // When the slice does not fit, the unused tail of the segment is skipped. The fence set here
    // covers the GPU work that reads this segment, and the wait is on the fence left when the
    // writer last left the next one. For example, cursor 65400 plus 256 passes 65536, so writing
    // moves to segment 1 at offset 65536.
    if (ring.cursor + rounded > segmentEnd) {
        ring.fences[ring.segment] = Fence::insert();
        ring.segment = (ring.segment + 1) % BytesRing::segmentCount;
        ring.fences[ring.segment].wait();
        ring.cursor = ring.segment * BytesRing::segmentSize;
    }
    const std::size_t offset = ring.cursor;
    // Only `size` bytes are copied, so the padding up to `rounded` keeps whatever bytes were there
    // before.
    std::memcpy(static_cast<std::byte*>(ring.buffer.contents()) + offset, data, size);
    ring.cursor += rounded;
    // The slice reports the requested size, not the rounded one, which is what bindUniformRange
    // records for the block-size check.
    return {ring.buffer.id(), offset, size};
}

void Device::waitUntilCompleted() {
    // The barrier comes before the fence, so shader writes are also visible through persistent
    // mappings once the wait returns.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    Fence fence = Fence::insert();
    fence.wait();
}

// Also sends any fences already inserted to the GPU, so later non-blocking checks of them can
// pass.
void Device::flush() {
    glFlush();
}

} // namespace gpu
