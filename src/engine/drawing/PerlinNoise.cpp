// Improved gradient noise and its fractal sum (see PerlinNoise.h).
#include "PerlinNoise.h"

#include <cmath>
#include <cstdint>

namespace perlin {

namespace {

constexpr std::array<int, 256> permutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The permutation repeated to 512 entries, so p[i + 1] never needs a wrap.
struct Table {
    std::array<int, 512> p{};
    constexpr Table() {
        for (int i = 0; i < 512; ++i)
            p[i] = permutation[i & 255];
    }
};
constexpr Table table;

double fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double lerp(double t, double a, double b) {
    return a + t * (b - a);
}

// The twelve edge gradients (four repeated) by the hash's low four bits: which coordinates (0 = x, 1 = y,
// 2 = z) the gradient adds and with which signs. Looked up rather than branched on: the hash is random, so
// branches on it would be mispredicted about half the time. Multiplying by +-1 is exact.
struct Gradients {
    std::array<std::uint8_t, 16> first{}, second{};
    std::array<double, 16> firstSign{}, secondSign{};
    constexpr Gradients() {
        for (int h = 0; h < 16; ++h) {
            first[h] = h < 8 ? 0 : 1;
            second[h] = h < 4 ? 1 : (h == 12 || h == 14 ? 0 : 2);
            firstSign[h] = (h & 1) == 0 ? 1.0 : -1.0;
            secondSign[h] = (h & 2) == 0 ? 1.0 : -1.0;
        }
    }
};
constexpr Gradients gradients;

double grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const std::array<double, 3> c{x, y, z};
    return c[gradients.first[h]] * gradients.firstSign[h] + c[gradients.second[h]] * gradients.secondSign[h];
}

// Lattice cell index in 0..255 of a finite coordinate, without converting a large value to int.
int cell(double floored) {
    // Any integer value below 2^62 converts exactly; its low byte is the cell (two's complement wraps
    // negative values as the remainder below does).
    if (std::abs(floored) < 0x1p62) return static_cast<int>(static_cast<std::int64_t>(floored) & 255);
    return static_cast<int>(floored - 256.0 * std::floor(floored / 256.0)) & 255;
}

} // namespace

const std::array<int, 256>& referencePermutation() {
    return permutation;
}

double noise(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0;
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = cell(fx), Y = cell(fy), Z = cell(fz);
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = fade(x), v = fade(y), w = fade(z);
    const auto& p = table.p;
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    return lerp(w,
                lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
                     lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1))));
}

double fractal(double x, double y, double z, int octaves, double persistence) {
    double sum = 0, weightSum = 0, weight = 1, scale = 1;
    for (int k = 0; k < octaves; ++k) {
        sum += weight * noise(x * scale, y * scale, z * scale);
        weightSum += weight;
        weight *= persistence;
        scale *= 2;
    }
    return weightSum > 0 ? sum / weightSum : 0;
}

} // namespace perlin
