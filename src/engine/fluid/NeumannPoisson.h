// NeumannPoisson: exact solver of the pressure equation of the fluid grid. For every cell,
// sum over its neighbours inside the grid of (p_neighbour - p_cell) = rhs_cell, i.e. the five-point
// Laplacian with walls that let nothing through. The cosine transform (DCT-II) along rows and columns
// diagonalises that operator, so a solve is two transforms and a division; the answer has zero mean.
// The transform matrices and scratch rows are allocated by resize(), nothing by solve().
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
    std::vector<float> cx, cxT,
        cy; // orthonormal DCT-II matrices: cx[k * nx + i], cxT[i * nx + k], cy[l * ny + j]
    std::vector<float> inverseEigen; // 1 / eigenvalue per (l, k); 0 for the constant mode
    std::vector<float> rowPass, spectrum;
};

} // namespace fluid
