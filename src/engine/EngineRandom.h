// EngineRandom: the particle field's own random generator. It yields exactly the sequence of the C
// library's rand()/srand() on this platform (the additive feedback generator r[i] = r[i-3] + r[i-31] over
// 31 words seeded by a Lehmer sequence, first 310 outputs discarded), so the draw orders the rules fix and
// the seeds the tests and scripts rely on keep their meaning. Unlike rand() it takes no lock and has no
// process-wide state: each field owns one.
//
// The words are kept in one straight buffer rather than a ring: the 31 most recent words, then words
// produced ahead in a batch. A draw is then one load and one index step, with no wrap-around of two ring
// indices and no store the next draw has to wait for; the batch is produced in a short loop of its own.
// Producing ahead changes nothing in the sequence: every word is a function of the 31 before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class EngineRandom {
  public:
    static constexpr int max = 2147483647; // RAND_MAX

    EngineRandom() { seed(1); } // the C library's state before any srand()

    void seed(unsigned s) {
        if (s == 0) s = 1;
        // The seed is taken as a signed 32-bit word, as the C library does (seeds from 2^31 up start
        // negative).
        std::array<std::uint32_t, degree> lehmer{};
        std::int32_t word = static_cast<std::int32_t>(s);
        lehmer[0] = static_cast<std::uint32_t>(word);
        for (int i = 1; i < degree; ++i) {
            // 16807 * word mod (2^31 - 1) without overflowing 31 bits (Schrage's method)
            const std::int64_t hi = word / 127773, lo = word % 127773;
            std::int64_t next = 16807 * lo - 2836 * hi;
            if (next < 0) next += 2147483647;
            word = static_cast<std::int32_t>(next);
            lehmer[i] = static_cast<std::uint32_t>(word);
        }
        // The first new word is lehmer[3] + lehmer[0]: in sequence order the 31 words before it are
        // lehmer[3..30] followed by lehmer[0..2].
        for (int k = 0; k < degree; ++k)
            words[k] = lehmer[(separation + k) % degree];
        produceAhead();
        for (int i = 0; i < degree * 10; ++i)
            (*this)();
    }

    // Next value in 0..max.
    int operator()() {
        if (next == words.size()) produce();
        return static_cast<int>(words[next++] >> 1);
    }

    // Draws taken several at a time with one check: reserve(n) makes sure the next n values (n at most 225)
    // are in the buffer, peek(k) reads the k-th of them (0 = the next one) and skip(m) takes the first m. The
    // values and their order are those of m calls of operator().
    void reserve(std::size_t n) {
        if (next + n > words.size()) produce();
    }
    int peek(std::size_t k) const { return static_cast<int>(words[next + k] >> 1); }
    void skip(std::size_t m) { next += m; }

  private:
    static constexpr int degree = 31, separation = 3;
    static constexpr std::size_t size = 256; // the 31 words of state and 225 produced ahead

    // Keeps the last 31 words drawn at the front and fills the rest of the buffer with the words that follow
    // (words produced before but not drawn yet come out the same again).
    void produce() {
        for (std::size_t k = 0; k < degree; ++k)
            words[k] = words[next - degree + k];
        produceAhead();
    }
    // The words after the first 31. Word k adds word k - 3, so three running sums in registers produce
    // them, three words a step (reading word k - 3 back from the buffer would wait on its store).
    void produceAhead() {
        static_assert(separation == 3 && (size - degree) % 3 == 0);
        std::uint32_t a = words[degree - 3], b = words[degree - 2], c = words[degree - 1];
        for (std::size_t k = degree; k < size; k += 3) {
            a += words[k - degree];
            b += words[k + 1 - degree];
            c += words[k + 2 - degree];
            words[k] = a;
            words[k + 1] = b;
            words[k + 2] = c;
        }
        next = degree;
    }

    // words[next - 31 .. next) are the generator's last 31 words; the index is a size_t so that stores of
    // 32-bit words elsewhere are never taken as possible changes to it.
    std::array<std::uint32_t, size> words{};
    std::size_t next = size;
};
