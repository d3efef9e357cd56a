// EngineRandom: the particle field's own random generator. It yields exactly the sequence of the C
// library's rand()/srand() on this platform (the additive feedback generator r[i] = r[i-3] + r[i-31] over
// 31 words seeded by a Lehmer sequence, first 310 outputs discarded), so the draw orders the rules fix and
// the seeds the tests and scripts rely on keep their meaning. Unlike rand() it takes no lock and has no
// process-wide state: each field owns one.
#pragma once

#include <array>
#include <cstdint>

class EngineRandom {
  public:
    static constexpr int max = 2147483647; // RAND_MAX

    EngineRandom() { seed(1); } // the C library's state before any srand()

    void seed(unsigned s) {
        if (s == 0) s = 1;
        // The seed is taken as a signed 32-bit word, as the C library does (seeds from 2^31 up start
        // negative).
        std::int32_t word = static_cast<std::int32_t>(s);
        state[0] = static_cast<std::uint32_t>(word);
        for (int i = 1; i < degree; ++i) {
            // 16807 * word mod (2^31 - 1) without overflowing 31 bits (Schrage's method)
            const std::int64_t hi = word / 127773, lo = word % 127773;
            std::int64_t next = 16807 * lo - 2836 * hi;
            if (next < 0) next += 2147483647;
            word = static_cast<std::int32_t>(next);
            state[i] = static_cast<std::uint32_t>(word);
        }
        front = separation;
        rear = 0;
        for (int i = 0; i < degree * 10; ++i)
            (*this)();
    }

    // Next value in 0..max.
    int operator()() {
        const std::uint32_t v = state[front] += state[rear];
        if (++front == degree) front = 0;
        if (++rear == degree) rear = 0;
        return static_cast<int>(v >> 1);
    }

  private:
    static constexpr int degree = 31, separation = 3;
    std::array<std::uint32_t, degree> state{};
    int front = separation, rear = 0;
};
