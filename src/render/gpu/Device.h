// gpu::Device: the GL context that is current on this thread, seen as a device: its name, version and limits,
// the streaming buffer behind small inline uniform data ("bytes"), and waiting for all submitted work. It
// does not create the context: HeadlessContext (EGL) or the application window (SDL) does, then builds a
// Device on it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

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
};

} // namespace gpu
