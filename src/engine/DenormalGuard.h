// Scoped flush-to-zero / denormals-are-zero mode of the SSE unit for the particle loops.
//
// The compiler packs pairs of float operations (float2 divisions, products) into 4-wide SSE instructions
// whose two unused lanes hold whatever the register held before; when that is a denormal, every such
// instruction takes a microcode assist of about a hundred cycles. With FTZ/DAZ set the unused lanes cost
// nothing, and the particles' own values, far above 1e-38, are unchanged. The previous mode is restored when
// the guard goes out of scope, so nothing outside the loop sees the change.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace engine_math {

class DenormalGuard {
  public:
#if defined(__SSE__) || defined(_M_X64)
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | flushBits);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved);
    }
#else
    DenormalGuard() = default;
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

  private:
#if defined(__SSE__) || defined(_M_X64)
    static constexpr unsigned flushBits = 0x8040; // FTZ (bit 15) and DAZ (bit 6)
    unsigned saved;
#endif
};

} // namespace engine_math
