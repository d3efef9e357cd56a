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
    void resize(int columns, int rows);
    // rhs and p hold columns x rows values, row by row; rhs must sum to zero (any other part is dropped).
    void solve(std::span<const float> rhs, std::span<float> p);

  private:
    int nx = 0, ny = 0;
    std::vector<float> cy;  // orthonormal DCT-II matrix along a column: cy[l * ny + j]
    std::vector<float> cyT; // the same, transposed: cyT[j * ny + l]
    // Factored tridiagonal system of mode l along the row: the reciprocal of the pivot of column i,
    // pivot[i * ny + l]. Mode 0 has no inverse (the constant along a row); it is solved by summing instead.
    std::vector<float> pivot;
    std::vector<float> modes;    // the rhs transformed along the columns, mode-major per column: [i * ny + l]
    std::vector<float> spectrum; // the solved modes, row-major per mode: [l * nx + i]
};

} // namespace fluid
