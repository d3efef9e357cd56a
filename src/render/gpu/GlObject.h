// Move-only owner of one GL object name and the function that deletes it. Every GL wrapper of the layer
// holds its names through this, so copies are impossible and moves leave nothing to delete behind.
#pragma once

#include <string_view>
#include <utility>

namespace gpu {

class GlObject {
  public:
    using Deleter = void (*)(unsigned);

    GlObject() = default;
    GlObject(unsigned id, Deleter deleter) : id_(id), deleter_(deleter) {}
    ~GlObject() { reset(); }
    GlObject(GlObject&& other) noexcept
        : id_(std::exchange(other.id_, 0)), deleter_(std::exchange(other.deleter_, nullptr)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
            deleter_ = std::exchange(other.deleter_, nullptr);
        }
        return *this;
    }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    unsigned id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset();

  private:
    unsigned id_ = 0;
    Deleter deleter_ = nullptr;
};

// Names a GL object for debuggers (glObjectLabel); `kind` is the GL identifier namespace (GL_BUFFER, ...).
void labelObject(unsigned kind, unsigned id, std::string_view label);

} // namespace gpu
