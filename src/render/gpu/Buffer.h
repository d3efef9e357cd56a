// gpu::Buffer: GPU storage that the CPU sees through a persistent, coherent mapping (`contents()`), so CPU
// writes reach later GPU work and GPU writes are readable after a wait. Bound by encoders as a shader storage
// buffer, a vertex buffer or uniform data.
#pragma once

#include "GlObject.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace gpu {

class Device;

class Buffer {
  public:
    // Zero-filled unless `initial` (at least `size` bytes) is given.
    Buffer(Device& device, std::size_t size, std::string_view label = {}, const void* initial = nullptr);
    Buffer(Buffer&&) noexcept = default;
    Buffer& operator=(Buffer&&) noexcept = default;
    ~Buffer();

    void* contents() const { return contents_; }
    std::size_t size() const { return size_; }
    unsigned id() const { return name_.id(); }

    // The contents as an array of T (whole elements only).
    template <class T> std::span<T> as() const { return {static_cast<T*>(contents_), size_ / sizeof(T)}; }

  private:
    GlObject name_;
    void* contents_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace gpu
