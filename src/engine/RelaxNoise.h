// The value noise that shapes the relax layout's speeds: an integer hash per lattice point, smoothed over
// its eight neighbours and interpolated with smoothstep weights, summed over eight octaves.
#pragma once

namespace relax_noise {

// Hash value of lattice point (x, y), in -1 .. 1 (32-bit wrapping arithmetic).
double lattice(int x, int y);

// Lattice value blended with its neighbours: itself / 4, edge neighbours / 8, corner neighbours / 16.
double smoothed(int x, int y);

// One octave at (x, y) (non-negative): the smoothed values of the cell's four corners, interpolated.
double octave(double x, double y);

// Eight octaves from frequency 32 up (doubling), amplitude 0.5 falling by 0.45 per octave, both
// coordinates offset by 2 after scaling.
double at(double x, double y);

} // namespace relax_noise
