// gpu::Fence: a point in the command stream the CPU can wait for. gpu::FramesInFlight: the ring of fences
// that keeps at most N frames queued on the GPU.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace gpu {

class Fence {
  public:
    Fence() = default;
    ~Fence() { reset(); }
    Fence(Fence&& other) noexcept : sync_(std::exchange(other.sync_, nullptr)) {}
    Fence& operator=(Fence&& other) noexcept {
        if (this != &other) {
            reset();
            sync_ = std::exchange(other.sync_, nullptr);
        }
        return *this;
    }
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

    // A fence after every command issued so far.
    static Fence insert();

    // Blocks until the fence has passed (at once when empty), then releases it.
    void wait();
    // True once the GPU has passed the fence (or when empty); never blocks.
    bool signaled() const;
    bool pending() const { return sync_ != nullptr; }
    void reset();

  private:
    void* sync_ = nullptr;
};

template <std::size_t N> class FramesInFlight {
  public:
    // Waits until fewer than N frames are queued: the slot about to be reused must have completed.
    void waitForSlot() { fences_[index_].wait(); }
    // Marks the end of this frame's commands and moves to the next slot.
    void commitFrame() {
        fences_[index_] = Fence::insert();
        index_ = (index_ + 1) % N;
    }
    // Waits for every queued frame.
    void drain() {
        for (Fence& fence : fences_) {
            fence.wait();
        }
    }
    // True when the slot the next frame uses holds no fence: waitForSlot has run since the ring last came
    // round to it, or it was never used.
    bool slotReleased() const { return !fences_[index_].pending(); }
    std::size_t pendingFrames() const {
        std::size_t n = 0;
        for (const Fence& fence : fences_) {
            n += fence.pending() && !fence.signaled() ? 1 : 0;
        }
        return n;
    }

  private:
    std::array<Fence, N> fences_;
    std::size_t index_ = 0;
};

} // namespace gpu
