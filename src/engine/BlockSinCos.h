// Cosine and sine of a block of float angles at once, for the per-particle figures whose angle changes from
// one particle to the next (no table of discrete angles applies).
//
// One call of the C library's sincosf per particle is a long serial chain, and for the angles of thousands of
// radians the figures use it takes the library's slow argument reduction. Here each angle is reduced and
// evaluated in double precision with plain arithmetic and bit selects, in a loop without branches that the
// compiler runs several angles at a time, and rounded to float at the end: the result is the correctly
// rounded value in all but vanishingly rare cases, so it agrees with the library's float functions except
// where those are off by their last bit. Blocks holding an angle beyond ±1e6 (where the reduction below would
// no longer be exact) or a non-finite one fall back to the library.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

namespace engine_math {

namespace sincos_detail {

// pi / 2 in three parts: the first two have 33 significant bits, so n x part is exact for |n| < 2^20.
inline constexpr double piOver2Hi = 1.57079632673412561417e+00;
inline constexpr double piOver2Mid = 6.07710050630396597660e-11;
inline constexpr double piOver2Lo = 2.02226624879595063154e-21;
inline constexpr double twoOverPi = 6.36619772367581382433e-01;
// Adding 1.5 x 2^52 rounds a double of magnitude below 2^51 to an integer held in the low mantissa bits.
inline constexpr double roundingShift = 0x1.8p52;
inline constexpr float largestReduced = 1e6f;

// cos x and sin x of one angle; written for the loop below (no branch, double throughout).
struct SinCos {
    double c, s;
};
inline SinCos evaluate(float angle) {
    const double x = angle;
    const double shifted = x * twoOverPi + roundingShift;
    const std::uint64_t q = std::bit_cast<std::uint64_t>(shifted); // low bits: the quadrant n mod 4
    const double n = shifted - roundingShift;
    const double r = ((x - n * piOver2Hi) - n * piOver2Mid) - n * piOver2Lo; // |r| <= pi / 4
    const double r2 = r * r;
    // Taylor series to r^13 and r^14: the truncation error is below 2e-14 on |r| <= pi / 4, far below half a
    // float's last bit.
    const double s =
        r + r * r2 *
                (-1.0 / 6 + r2 * (1.0 / 120 +
                                  r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 +
                                                                                 r2 * (1.0 / 6227020800))))));
    const double c =
        1 + r2 * (-1.0 / 2 +
                  r2 * (1.0 / 24 +
                        r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
                                                 r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 +
                                                                              r2 * (-1.0 / 87178291200)))))));
    // Quadrant n: sin x = sin r, cos r, -sin r, -cos r and cos x = cos r, -sin r, -cos r, sin r.
    const std::uint64_t swap = 0 - (q & 1);
    const std::uint64_t sinSign = (q & 2) << 62, cosSign = ((q + 1) & 2) << 62;
    const std::uint64_t sb = std::bit_cast<std::uint64_t>(s), cb = std::bit_cast<std::uint64_t>(c);
    return {std::bit_cast<double>(((sb & swap) | (cb & ~swap)) ^ cosSign),
            std::bit_cast<double>(((cb & swap) | (sb & ~swap)) ^ sinSign)};
}

} // namespace sincos_detail

// cos and sin of angles[0..n-1] into c and s (n at most the arrays' size).
template <std::size_t Size>
void sinCosBlock(std::span<const float, Size> angles, int n, std::span<float, Size> c,
                 std::span<float, Size> s) {
    using namespace sincos_detail;
    bool reducible = true;
    for (int k = 0; k < n; ++k)
        reducible &= std::fabs(angles[k]) <= largestReduced; // false for NaN as well
    if (!reducible) {
        for (int k = 0; k < n; ++k) {
            c[k] = std::cos(angles[k]);
            s[k] = std::sin(angles[k]);
        }
        return;
    }
    for (int k = 0; k < n; ++k) {
        const SinCos v = evaluate(angles[k]);
        c[k] = static_cast<float>(v.c);
        s[k] = static_cast<float>(v.s);
    }
}

} // namespace engine_math
