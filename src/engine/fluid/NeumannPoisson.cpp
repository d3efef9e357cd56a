// Pressure solve of the fluid grid by a cosine transform and tridiagonal sweeps; see NeumannPoisson.h.
#include "NeumannPoisson.h"

#include <algorithm>
#include <cmath>

namespace fluid {

namespace {

// Orthonormal DCT-II matrix, m[k * n + i] = s_k cos(pi k (i + 1/2) / n).
std::vector<float> dctMatrix(int n) {
    std::vector<float> m(static_cast<std::size_t>(n * n));
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < n; ++k) {
        const double s = k == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n);
        for (int i = 0; i < n; ++i)
            m[k * n + i] = static_cast<float>(s * std::cos(pi * k * (i + 0.5) / n));
    }
    return m;
}

// out[0, n) = sum over r of weight(r) x rows[r][0, n), four rows a pass so that each pass over `out`
// does four multiply-adds per value it loads and stores.
template <typename Weight>
void combineRows(float* out, int n, const float* rows, int stride, int count, Weight weight) {
    std::fill(out, out + n, 0.0f);
    int r = 0;
    for (; r + 4 <= count; r += 4) {
        const float w0 = weight(r), w1 = weight(r + 1), w2 = weight(r + 2), w3 = weight(r + 3);
        const float* a = rows + r * stride;
        const float *b = a + stride, *c = b + stride, *d = c + stride;
        for (int k = 0; k < n; ++k)
            out[k] += w0 * a[k] + w1 * b[k] + w2 * c[k] + w3 * d[k];
    }
    for (; r < count; ++r) {
        const float w = weight(r);
        const float* a = rows + r * stride;
        for (int k = 0; k < n; ++k)
            out[k] += w * a[k];
    }
}

} // namespace

void NeumannPoisson::resize(int columns, int rows) {
    nx = columns;
    ny = rows;
    cy = dctMatrix(ny);
    cyT.resize(cy.size());
    for (int l = 0; l < ny; ++l)
        for (int j = 0; j < ny; ++j)
            cyT[j * ny + l] = cy[l * ny + j];
    // Mode l along a row: p[i-1] + p[i+1] - (neighbours of i in the row) p[i] + eigen_l p[i] = rhs[i], with
    // eigen_l = 2 cos(pi l / ny) - 2 from the column transform. Off-diagonals are 1, so the elimination keeps
    // only the pivots: pivot_i = diagonal_i - 1 / pivot_{i-1}.
    const double pi = 3.14159265358979323846;
    pivot.assign(static_cast<std::size_t>(nx * ny), 0.0f);
    for (int l = 1; l < ny; ++l) {
        const double eigen = 2 * std::cos(pi * l / ny) - 2;
        double previous = 0; // 1 / the previous pivot
        for (int i = 0; i < nx; ++i) {
            const double diagonal = eigen - ((i > 0) + (i + 1 < nx));
            const double p = diagonal - previous;
            previous = 1 / p;
            pivot[i * ny + l] = static_cast<float>(previous);
        }
    }
    modes.assign(static_cast<std::size_t>(nx * ny), 0.0f);
    spectrum.assign(static_cast<std::size_t>(nx * ny), 0.0f);
}

void NeumannPoisson::solve(std::span<const float> rhs, std::span<float> p) {
    // Along the columns: modes[i][l] = sum_j cy[l][j] rhs[j][i], one column of the grid at a time.
    for (int i = 0; i < nx; ++i)
        combineRows(&modes[i * ny], ny, cyT.data(), ny, ny, [&](int j) { return rhs[j * nx + i]; });

    // Mode 0 is constant down the columns: p[i+1] - p[i] is the sum of its rhs up to i. Solved on its own,
    // then shifted to zero mean; the last equation is the sum of the others (the rhs sums to zero).
    {
        float difference = 0, value = 0, sum = 0;
        for (int i = 0; i < nx; ++i) {
            const float r = modes[i * ny];
            modes[i * ny] = value;
            sum += value;
            difference += r;
            value += difference;
        }
        const float mean = sum / static_cast<float>(nx);
        for (int i = 0; i < nx; ++i)
            modes[i * ny] -= mean;
    }
    // Every other mode: elimination down the row and substitution back up, all modes side by side so that the
    // inner loops run over contiguous memory. Mode 0's pivots are 0 and leave it untouched.
    for (int i = 0; i < nx; ++i) {
        float* row = &modes[i * ny];
        const float* below = i > 0 ? row - ny : nullptr;
        const float* w = &pivot[i * ny];
        if (below)
            for (int l = 1; l < ny; ++l)
                row[l] = (row[l] - below[l]) * w[l];
        else
            for (int l = 1; l < ny; ++l)
                row[l] *= w[l];
    }
    for (int i = nx - 2; i >= 0; --i) {
        float* row = &modes[i * ny];
        const float* above = row + ny;
        const float* w = &pivot[i * ny];
        for (int l = 1; l < ny; ++l)
            row[l] -= w[l] * above[l];
    }

    // Back along the columns: p[j][i] = sum_l cy[l][j] modes[i][l], from the modes laid out row by row.
    for (int i = 0; i < nx; ++i)
        for (int l = 0; l < ny; ++l)
            spectrum[l * nx + i] = modes[i * ny + l];
    for (int j = 0; j < ny; ++j)
        combineRows(&p[j * nx], nx, spectrum.data(), nx, ny, [&](int l) { return cy[l * ny + j]; });
}

} // namespace fluid
