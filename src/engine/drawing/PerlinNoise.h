// Improved gradient noise in three dimensions (quintic fade, twelve edge gradients picked by the low four
// bits of the hash, the reference permutation) and its fractal sum over octaves. Pure functions of their
// arguments; the stroke's noise field is built from these.
#pragma once

#include <array>

namespace perlin {

// The reference permutation of 0..255.
const std::array<int, 256>& referencePermutation();

// Noise at (x, y, z): 0 at every lattice point, within [-1, 1]. A non-finite coordinate yields 0.
double noise(double x, double y, double z);

// Sum over `octaves` octaves of noise at the coordinates times 2^k, weighted by persistence^k and divided by
// the sum of the weights, so it keeps the range of one octave. Fewer than one octave yields 0.
double fractal(double x, double y, double z, int octaves, double persistence);

} // namespace perlin
