// NeumannPoisson: exact solver of the pressure equation of the fluid grid. For every cell,
// sum over its neighbours inside the grid of (p_neighbour - p_cell) = rhs_cell, i.e. the five-point
// Laplacian with walls that let nothing through. The cosine transform (DCT-II) along the columns diagonalises
// the vertical part of that operator; what is left is one tridiagonal system along the rows per cosine mode,
// solved directly. So a solve is two transforms along the columns and one sweep down and up the rows; the
// answer has zero mean. The transform matrix, the factored tridiagonal systems and the scratch are allocated
// by resize(), nothing by solve().
#pragma once

#include <span>
#include <vector>

namespace fluid {

class NeumannPoisson {
  public:
    // Makes room for a grid of up to `columns` x `rows` once, so later resizes within it allocate nothing.
    void reserve(int columns, int rows);
    void resize(int columns, int rows);
    // rhs and p hold columns x rows values, row by row; rhs must sum to zero (any other part is dropped).
    void solve(std::span<const float> rhs, std::span<float> p);

  private:
    int nx = 0, ny = 0;
    int evenModes = 0; // modes 0, 2, 4, ... come first in a column's modes, the odd ones after them
    // A cosine mode is symmetric (even l) or antisymmetric (odd l) about the middle of the column, so both
    // transforms work on the column's upper half: cosines of the even modes, evenT[j * evenModes + q] =
    // cy[2q][j], and of the odd ones, oddT[j * (ny - evenModes) + q] = cy[2q + 1][j], for j up to the middle.
    std::vector<float> evenT, oddT;
    // Factored tridiagonal system of each mode along the row, in the modes' order above: the reciprocal of
    // the pivot of column i, pivot[i * ny + q]. Mode 0 has no inverse (the constant along a row); it is
    // solved by summing instead.
    std::vector<float> pivot;
    std::vector<float> halves;   // a column folded about its middle: sums, then differences
    std::vector<float> modes;    // the rhs transformed along the columns, mode-major per column: [i * ny + q]
    std::vector<float> spectrum; // the solved modes, row-major per mode: [q * nx + i]
};

} // namespace fluid
