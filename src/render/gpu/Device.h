// gpu::Device: the GL context that is current on this thread, seen as a device: its name, version and limits,
// the streaming buffer behind small inline uniform data ("bytes"), the uniform ranges bound at each binding
// point, the GL debug messages of a debug context, and waiting for all submitted work. It does not create the
// context: HeadlessContext (EGL) or the application window (SDL) does, then builds a Device on it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

struct DeviceLimits {
    int maxComputeWorkGroupInvocations = 0;
    std::array<int, 3> maxComputeWorkGroupSize{};
    std::array<int, 3> maxComputeWorkGroupCount{};
    int maxTextureSize = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxUniformBufferBindings = 0;
    int maxImageUnits = 0;
    int maxTextureImageUnits = 0;
    int uniformBufferOffsetAlignment = 0;
    int shaderStorageBufferOffsetAlignment = 0;
    long long maxShaderStorageBlockSize = 0;
};

// One message of the driver's debug output (GL_KHR_debug), as the driver sent it.
struct DebugMessage {
    unsigned source = 0;
    unsigned type = 0;
    unsigned id = 0;
    unsigned severity = 0;
    std::string_view text;

    // A GL error, or any message of high severity: the program used GL wrongly. Shader compiler messages
    // are not: a program that does not build throws gpu::Error anyway.
    bool isFailure() const;
    // "GL error (id 1, severity high): <text>", one line.
    std::string describe() const;
};
using DebugHandler = std::function<void(const DebugMessage&)>;

class Device {
  public:
    // Wraps the current context. Throws gpu::Error naming what was found when it is not OpenGL 4.3 core or
    // lacks persistently mapped buffers (GL 4.4 or GL_ARB_buffer_storage).
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }
    const std::string& version() const { return version_; }
    const DeviceLimits& limits() const { return limits_; }

    // Copies `size` bytes into the streaming ring and returns where they landed, for binding as uniform data.
    // Regions are reused only after a fence shows the GPU is done with them.
    struct BytesSlice {
        unsigned buffer = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    BytesSlice pushBytes(const void* data, std::size_t size);

    // Binds `size` bytes of `buffer` from `offset` as the uniform block at `index` and remembers the size, so
    // draws and dispatches can check it against the blocks of their program.
    void bindUniformRange(unsigned index, unsigned buffer, std::size_t offset, std::size_t size);
    // The size last bound at `index` through bindUniformRange, 0 when nothing is bound there.
    std::size_t uniformRange(unsigned index) const {
        return index < uniformRanges_.size() ? uniformRanges_[index] : 0;
    }

    // True when the context was made with the debug flag; then the driver's messages reach the handler.
    bool debugContext() const { return debugContext_; }
    // Replaces the handler of debug messages; the default prints every message above notification level to
    // standard error. Notifications (debug groups, buffer placement hints) never reach the handler.
    void setDebugHandler(DebugHandler handler);
    void handleDebugMessage(const DebugMessage& message) const;

    // Blocks until every command issued so far has completed and its writes are visible to the CPU.
    void waitUntilCompleted();
    // Hands queued commands to the driver without waiting.
    void flush();

  private:
    struct BytesRing;
    std::string name_;
    std::string version_;
    DeviceLimits limits_;
    std::unique_ptr<BytesRing> bytes_;
    std::vector<std::size_t> uniformRanges_;
    bool debugContext_ = false;
    DebugHandler debugHandler_;
};

} // namespace gpu
