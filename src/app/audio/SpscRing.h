// SpscRing: a fixed-size ring between exactly one producer thread and one consumer thread, without locks:
// each side owns one index and publishes it with release/acquire. Nothing is allocated after construction,
// so the producer may be an audio callback. A full ring refuses what does not fit (the producer drops it).
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

template <typename T> class SpscRing {
  public:
    explicit SpscRing(std::size_t capacity) : slots(capacity + 1) {}

    // Producer: as many of `items` as fit, in order; returns how many.
    std::size_t push(std::span<const T> items) {
        const std::size_t head = writeAt.load(std::memory_order_relaxed);
        const std::size_t tail = readAt.load(std::memory_order_acquire);
        const std::size_t n = slots.size();
        const std::size_t room = (tail + n - head - 1) % n;
        const std::size_t count = items.size() < room ? items.size() : room;
        for (std::size_t k = 0; k < count; ++k)
            slots[(head + k) % n] = items[k];
        writeAt.store((head + count) % n, std::memory_order_release);
        return count;
    }
    bool push(const T& item) { return push(std::span<const T>(&item, 1)) == 1; }

    // Consumer: up to out.size() items, oldest first; returns how many.
    std::size_t pop(std::span<T> out) {
        const std::size_t tail = readAt.load(std::memory_order_relaxed);
        const std::size_t head = writeAt.load(std::memory_order_acquire);
        const std::size_t n = slots.size();
        const std::size_t ready = (head + n - tail) % n;
        const std::size_t count = out.size() < ready ? out.size() : ready;
        for (std::size_t k = 0; k < count; ++k)
            out[k] = slots[(tail + k) % n];
        readAt.store((tail + count) % n, std::memory_order_release);
        return count;
    }
    bool pop(T& item) { return pop(std::span<T>(&item, 1)) == 1; }

    // Consumer: items waiting.
    std::size_t size() const {
        const std::size_t n = slots.size();
        return (writeAt.load(std::memory_order_acquire) + n - readAt.load(std::memory_order_relaxed)) % n;
    }

  private:
    std::vector<T> slots;
    alignas(64) std::atomic<std::size_t> writeAt{0};
    alignas(64) std::atomic<std::size_t> readAt{0};
};
