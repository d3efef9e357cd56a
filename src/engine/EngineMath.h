// Scalar helpers of the particle rules: safe random remainders, the table of the 628 random angles, exact
// short cuts for the sine and cosine of atan2 results, and truncation that cannot overflow.
#pragma once

#include "EngineRandom.h"
#include "VecMath.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace engine_math {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr float twoPiF = 6.2831855f;

// A draw mod m; a modulus of 0 (a drawable of size zero) yields the drawn number itself.
inline int randMod(EngineRandom& rng, int m) {
    int r = rng();
    return m == 0 ? r : r % m;
}

// Division of non-negative ints by a divisor fixed for many draws (the drawable's sizes for a whole frame):
// two multiplications in place of a hardware division, exact for every dividend 0..INT_MAX and divisor
// 1..INT_MAX (the 64-bit reciprocal method of Lemire, Kaser and Kurz, "Faster remainder by direct
// computation", 2019). A divisor of 0 keeps the rule of randMod: the remainder is the dividend itself.
class Divisor {
  public:
    constexpr Divisor() = default;
    explicit constexpr Divisor(int d)
        : d(d), magic(d > 0 ? ~std::uint64_t{0} / static_cast<std::uint32_t>(d) + 1 : 0),
          wideD(d > 0 ? static_cast<std::uint32_t>(d) : 0) {}

    int value() const { return d; }
    // r mod d
    int remainder(int r) const {
        if (d > 0 && r >= 0) {
            const std::uint64_t fraction = magic * static_cast<std::uint32_t>(r);
            return static_cast<int>(wide(fraction) * wide(wideD) >> 64);
        }
        return d == 0 ? r : r % d;
    }
    // r / d (the divisor must not be 0)
    int quotient(int r) const {
        if (d > 1 && r >= 0) return static_cast<int>(wide(magic) * static_cast<std::uint32_t>(r) >> 64);
        return r / d;
    }

  private:
    using Wide = unsigned __int128;
    static Wide wide(std::uint64_t v) { return v; }
    int d = 0;
    std::uint64_t magic = 0;
    // d as a 64-bit word, so that the product with the fraction is one 64 x 64 -> 128-bit multiplication
    std::uint64_t wideD = 0;
};

inline int randMod(EngineRandom& rng, const Divisor& m) {
    return m.remainder(rng());
}

// float -> int truncation; NaN becomes 0 and values beyond the int range saturate instead of being undefined.
inline int truncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

// Sine and cosine of the random angles (r mod 628) x 0.01, r = 0..627, computed once. The rules draw such
// angles for every particle and frame; the table gives the same values without the trigonometry.
struct AngleTable {
    std::array<float, 628> sin{}, cos{};
    AngleTable() {
        for (int r = 0; r < 628; ++r) {
            float a = static_cast<float>(r * 0.01);
            sin[r] = std::sin(a);
            cos[r] = std::cos(a);
        }
    }
};
inline const AngleTable& angleTable() {
    static const AngleTable table;
    return table;
}

// (cos h, sin h) with h = atan2(y, x), without the trigonometry: the unit vector of (x, y); atan2(0, 0) = 0.
inline float2 headingOf(float x, float y) {
    float len = std::sqrt(x * x + y * y);
    if (len == 0) return {1, 0};
    const float inv = 1 / len;
    return {x * inv, y * inv};
}

// sin(atan2(y, x)) = y / |(x, y)|; atan2(0, 0) = 0.
inline float sinAtan2(float y, float x) {
    float len = std::sqrt(x * x + y * y);
    return len == 0 ? 0.0f : y / len;
}

// Leaves vectors of length 1e-6 or less unchanged.
inline float2 normalizeSmall(float2 v) {
    float len = length(v);
    return len > 1e-6f ? v / len : v;
}

} // namespace engine_math
