// Value noise of the relax layout.
#include "RelaxNoise.h"

#include <cmath>
#include <cstdint>

namespace relax_noise {

double lattice(int x, int y) {
    // Unsigned arithmetic wraps like the 32-bit signed arithmetic the hash was designed for.
    const std::uint32_t m = static_cast<std::uint32_t>(y) + 57u * static_cast<std::uint32_t>(x);
    const std::uint32_t n = m ^ (m << 13);
    // Masking to 31 bits keeps h in 0 .. 2^31 - 1.
    const std::uint32_t h = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    // Dividing by 2^30 maps h = 0 to 1 and h = 2^31 - 1 to just above -1.
    return 1.0 - static_cast<double>(h) / 1073741824.0;
}

double smoothed(int x, int y) {
    const double corners =
        lattice(x - 1, y - 1) + lattice(x + 1, y - 1) + lattice(x - 1, y + 1) + lattice(x + 1, y + 1);
    const double sides = lattice(x - 1, y) + lattice(x + 1, y) + lattice(x, y - 1) + lattice(x, y + 1);
    // The weights sum to 4/16 + 4/8 + 1/4 = 1, so the result stays within the lattice range.
    return corners / 16 + sides / 8 + lattice(x, y) / 4;
}

double octave(double x, double y) {
    // Truncation gives a fractional part in 0..1 only for non-negative input, which at() ensures
    // by adding 2 after scaling.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    // Smoothstep weighting: weight(0.25) = 0.15625 and weight(0.5) = 0.5.
    auto weight = [](double t) { return t * t * (3 - 2 * t); };
    const double wx = weight(x - ix), wy = weight(y - iy);
    const double bottom = smoothed(ix, iy) * (1 - wx) + smoothed(ix + 1, iy) * wx;
    const double top = smoothed(ix, iy + 1) * (1 - wx) + smoothed(ix + 1, iy + 1) * wx;
    return bottom * (1 - wy) + top * wy;
}

double at(double x, double y) {
    // The amplitudes 0.5, 0.225 and so on sum to about 0.89, which bounds the total to roughly
    // ±0.89.
    double total = 0, frequency = 32, amplitude = 0.5;
    for (int o = 0; o < 8; ++o) {
        total += octave(x * frequency + 2, y * frequency + 2) * amplitude;
        frequency *= 2;
        amplitude *= 0.45;
    }
    return total;
}

} // namespace relax_noise
