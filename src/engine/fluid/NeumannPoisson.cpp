// Pressure solve of the fluid grid by a cosine transform and tridiagonal sweeps; see NeumannPoisson.h.
#include "NeumannPoisson.h"

#include <algorithm>
#include <cmath>

namespace fluid {

namespace {

// Entry (k, i) of the orthonormal DCT-II matrix of size n: s_k cos(pi k (i + 1/2) / n). Computed where it is
// needed, so a resize builds no temporary matrix.
float dctEntry(int k, int i, int n) {
    const double pi = 3.14159265358979323846;
    const double s = k == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n);
    return static_cast<float>(s * std::cos(pi * k * (i + 0.5) / n));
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

void NeumannPoisson::reserve(int columns, int rows) {
    const auto half = static_cast<std::size_t>((rows + 1) / 2);
    evenT.reserve(half * half);
    oddT.reserve(half * half);
    for (std::vector<float>* f : {&pivot, &modes, &spectrum})
        f->reserve(static_cast<std::size_t>(columns * rows));
    halves.reserve(static_cast<std::size_t>(rows));
}

void NeumannPoisson::resize(int columns, int rows) {
    nx = columns;
    ny = rows;
    evenModes = (ny + 1) / 2;
    const int oddModes = ny - evenModes, upperHalf = (ny + 1) / 2;
    evenT.assign(static_cast<std::size_t>(upperHalf * evenModes), 0.0f);
    oddT.assign(static_cast<std::size_t>(upperHalf * oddModes), 0.0f);
    for (int j = 0; j < upperHalf; ++j) {
        for (int q = 0; q < evenModes; ++q)
            evenT[j * evenModes + q] = dctEntry(2 * q, j, ny);
        for (int q = 0; q < oddModes; ++q)
            oddT[j * oddModes + q] = dctEntry(2 * q + 1, j, ny);
    }
    // Mode l along a row: p[i-1] + p[i+1] - (neighbours of i in the row) p[i] + eigen_l p[i] = rhs[i], with
    // eigen_l = 2 cos(pi l / ny) - 2 from the column transform. Off-diagonals are 1, so the elimination keeps
    // only the pivots: pivot_i = diagonal_i - 1 / pivot_{i-1}.
    const double pi = 3.14159265358979323846;
    pivot.assign(static_cast<std::size_t>(nx * ny), 0.0f);
    for (int q = 1; q < ny; ++q) {
        const int l = q < evenModes ? 2 * q : 2 * (q - evenModes) + 1;
        const double eigen = 2 * std::cos(pi * l / ny) - 2;
        double previous = 0; // 1 / the previous pivot
        for (int i = 0; i < nx; ++i) {
            const double diagonal = eigen - ((i > 0) + (i + 1 < nx));
            const double p = diagonal - previous;
            previous = 1 / p;
            pivot[i * ny + q] = static_cast<float>(previous);
        }
    }
    halves.assign(static_cast<std::size_t>(ny), 0.0f);
    modes.assign(static_cast<std::size_t>(nx * ny), 0.0f);
    spectrum.assign(static_cast<std::size_t>(nx * ny), 0.0f);
}

void NeumannPoisson::solve(std::span<const float> rhs, std::span<float> p) {
    const int oddModes = ny - evenModes, pairs = ny / 2;
    // Along the columns, one column of the grid at a time: the column folded about its middle (the sums of
    // mirrored cells, the middle cell of an odd column on its own, then the differences), the even modes from
    // the sums and the odd modes from the differences.
    float* sums = halves.data();
    float* differences = sums + evenModes;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < pairs; ++j) {
            const float top = rhs[j * nx + i], bottom = rhs[(ny - 1 - j) * nx + i];
            sums[j] = top + bottom;
            differences[j] = top - bottom;
        }
        if (ny % 2) sums[pairs] = rhs[pairs * nx + i];
        float* column = &modes[i * ny];
        combineRows(column, evenModes, evenT.data(), evenModes, evenModes, [sums](int j) { return sums[j]; });
        combineRows(column + evenModes, oddModes, oddT.data(), oddModes, pairs,
                    [differences](int j) { return differences[j]; });
    }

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
    // inner loops run over contiguous memory.
    for (int i = 0; i < nx; ++i) {
        float* row = &modes[i * ny];
        const float* w = &pivot[i * ny];
        if (i > 0) {
            const float* below = row - ny;
            for (int q = 1; q < ny; ++q)
                row[q] = (row[q] - below[q]) * w[q];
        } else {
            for (int q = 1; q < ny; ++q)
                row[q] *= w[q];
        }
    }
    for (int i = nx - 2; i >= 0; --i) {
        float* row = &modes[i * ny];
        const float* above = row + ny;
        const float* w = &pivot[i * ny];
        for (int q = 1; q < ny; ++q)
            row[q] -= w[q] * above[q];
    }

    // Back along the columns, from the modes laid out row by row: a cell of the upper half is the sum of the
    // even and the odd modes' parts, its mirror cell their difference.
    for (int i = 0; i < nx; ++i)
        for (int q = 0; q < ny; ++q)
            spectrum[q * nx + i] = modes[i * ny + q];
    const float* evenRows = spectrum.data();
    const float* oddRows = evenRows + evenModes * nx;
    for (int j = 0; j < pairs; ++j) {
        float* top = &p[j * nx];
        float* bottom = &p[(ny - 1 - j) * nx];
        combineRows(top, nx, evenRows, nx, evenModes, [this, j](int q) { return evenT[j * evenModes + q]; });
        combineRows(bottom, nx, oddRows, nx, oddModes,
                    [this, j, oddModes](int q) { return oddT[j * oddModes + q]; });
        for (int i = 0; i < nx; ++i) {
            const float even = top[i], odd = bottom[i];
            top[i] = even + odd;
            bottom[i] = even - odd;
        }
    }
    if (ny % 2)
        combineRows(&p[pairs * nx], nx, evenRows, nx, evenModes,
                    [this, pairs](int q) { return evenT[pairs * evenModes + q]; });
}

} // namespace fluid
