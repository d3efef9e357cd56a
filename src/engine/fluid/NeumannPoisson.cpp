// Pressure solve of the fluid grid by cosine transforms; see NeumannPoisson.h.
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

} // namespace

void NeumannPoisson::resize(int columns, int rows) {
    nx = columns;
    ny = rows;
    cx = dctMatrix(nx);
    cxT.resize(cx.size());
    for (int k = 0; k < nx; ++k)
        for (int i = 0; i < nx; ++i)
            cxT[i * nx + k] = cx[k * nx + i];
    cy = dctMatrix(ny);
    const double pi = 3.14159265358979323846;
    inverseEigen.resize(static_cast<std::size_t>(nx * ny));
    for (int l = 0; l < ny; ++l)
        for (int k = 0; k < nx; ++k) {
            const double eigen = 2 * std::cos(pi * k / nx) - 2 + 2 * std::cos(pi * l / ny) - 2;
            inverseEigen[l * nx + k] = k == 0 && l == 0 ? 0.0f : static_cast<float>(1 / eigen);
        }
    rowPass.assign(static_cast<std::size_t>(nx * ny), 0.0f);
    spectrum.assign(static_cast<std::size_t>(nx * ny), 0.0f);
}

void NeumannPoisson::solve(std::span<const float> rhs, std::span<float> p) {
    // Every pass is written as row += scalar x row, so the inner loops run over contiguous memory.
    // Forward along rows: rowPass[j][k] = sum_i rhs[j][i] cx[k][i].
    std::fill(rowPass.begin(), rowPass.end(), 0.0f);
    for (int j = 0; j < ny; ++j) {
        float* out = &rowPass[j * nx];
        for (int i = 0; i < nx; ++i) {
            const float r = rhs[j * nx + i];
            const float* m = &cxT[i * nx];
            for (int k = 0; k < nx; ++k)
                out[k] += r * m[k];
        }
    }
    // Forward along columns: spectrum[l][k] = sum_j cy[l][j] rowPass[j][k], then divided by the eigenvalue.
    std::fill(spectrum.begin(), spectrum.end(), 0.0f);
    for (int l = 0; l < ny; ++l) {
        float* out = &spectrum[l * nx];
        for (int j = 0; j < ny; ++j) {
            const float c = cy[l * ny + j];
            const float* in = &rowPass[j * nx];
            for (int k = 0; k < nx; ++k)
                out[k] += c * in[k];
        }
        const float* inv = &inverseEigen[l * nx];
        for (int k = 0; k < nx; ++k)
            out[k] *= inv[k];
    }
    // Back along columns: rowPass[j][k] = sum_l cy[l][j] spectrum[l][k].
    std::fill(rowPass.begin(), rowPass.end(), 0.0f);
    for (int j = 0; j < ny; ++j) {
        float* out = &rowPass[j * nx];
        for (int l = 0; l < ny; ++l) {
            const float c = cy[l * ny + j];
            const float* in = &spectrum[l * nx];
            for (int k = 0; k < nx; ++k)
                out[k] += c * in[k];
        }
    }
    // Back along rows: p[j][i] = sum_k rowPass[j][k] cx[k][i].
    std::fill(p.begin(), p.end(), 0.0f);
    for (int j = 0; j < ny; ++j) {
        float* out = &p[j * nx];
        for (int k = 0; k < nx; ++k) {
            const float r = rowPass[j * nx + k];
            const float* m = &cx[k * nx];
            for (int i = 0; i < nx; ++i)
                out[i] += r * m[i];
        }
    }
}

} // namespace fluid
