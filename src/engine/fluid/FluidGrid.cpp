// Stable-fluids solver on a staggered grid; see FluidGrid.h for the units and the face layout.
#include "FluidGrid.h"
#include "DenormalGuard.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fluid {

namespace {

template <typename T> T lerp(T a, T b, float t) {
    return a + (b - a) * t;
}

constexpr int blockSize = FluidGrid::sampleBlockSize;

// Values on a lattice of grid points: value (i, j) is data[j * stride + i] and sits at the grid position
// (i + offsetX, j + offsetY), for i < columns and j < rows.
template <typename T> struct Lattice {
    const T* data;
    int stride, columns, rows;
    float offsetX, offsetY;
};

// Bilinear samples of a lattice at up to blockSize grid positions, held within the lattice's extent (a NaN
// coordinate counts as 0). The first loop (positions to cells and weights) runs across the block in vector
// registers; the second only reads the four values around each position.
template <typename T>
void sampleBlock(const Lattice<T>& f, const float* x, const float* y, T* out, int count) {
    int index[blockSize];
    float tx[blockSize], ty[blockSize];
    const float maxX = static_cast<float>(f.columns - 1), maxY = static_cast<float>(f.rows - 1);
    for (int k = 0; k < count; ++k) {
        const float gx = holdWithin(x[k] - f.offsetX, 0.0f, maxX);
        const float gy = holdWithin(y[k] - f.offsetY, 0.0f, maxY);
        const int i = std::min(static_cast<int>(gx), f.columns - 2);
        const int j = std::min(static_cast<int>(gy), f.rows - 2);
        tx[k] = gx - static_cast<float>(i);
        ty[k] = gy - static_cast<float>(j);
        index[k] = j * f.stride + i;
    }
    for (int k = 0; k < count; ++k) {
        const T* row0 = f.data + index[k];
        const T* row1 = row0 + f.stride;
        out[k] = lerp(lerp(row0[0], row0[1], tx[k]), lerp(row1[0], row1[1], tx[k]), ty[k]);
    }
}

// Sum of the squares in double precision, in eight independent partial sums: one running sum would wait
// for every addition in turn, and Wavy's step takes two sums over the whole grid.
double sumOfSquares(std::span<const float> values) {
    constexpr std::size_t lanes = 8;
    std::array<double, lanes> partial{};
    const std::size_t whole = values.size() - values.size() % lanes;
    for (std::size_t i = 0; i < whole; i += lanes)
        for (std::size_t k = 0; k < lanes; ++k)
            partial[k] += static_cast<double>(values[i + k]) * values[i + k];
    for (std::size_t i = whole; i < values.size(); ++i)
        partial[0] += static_cast<double>(values[i]) * values[i];
    double sum = 0;
    for (const double p : partial)
        sum += p;
    return sum;
}

} // namespace

void FluidGrid::resize(float width, float height, int longSideCells) {
    // A size that is no number, or an infinite one, counts as a pixel: it has no cell size to divide by.
    if (!std::isfinite(width)) width = 1;
    if (!std::isfinite(height)) height = 1;
    const float longSide = std::max(std::max(width, height), 1.0f);
    cell = longSide / static_cast<float>(std::max(longSideCells, 4));
    nx = std::max(4, static_cast<int>(std::ceil(std::max(width, 1.0f) / cell)));
    ny = std::max(4, static_cast<int>(std::ceil(std::max(height, 1.0f) / cell)));
    // Storage for the largest grid of this cell count (the square one, and one more cell for rounding), so
    // a drawable of another shape reuses it instead of allocating vectors of a new size every time.
    const std::size_t most = static_cast<std::size_t>(std::max({longSideCells, nx, ny}) + 1);
    for (std::vector<float>* f : {&u, &uPrev, &v, &vPrev})
        f->reserve(most * (most + 1));
    for (std::vector<float>* f : {&pressure, &divergence, &curl})
        f->reserve(most * most);
    force.reserve(2 * most);
    centres.reserve(most * most);
    poisson.reserve(static_cast<int>(most), static_cast<int>(most));
    u.assign(static_cast<std::size_t>((nx + 1) * ny), 0.0f);
    uPrev = u;
    v.assign(static_cast<std::size_t>(nx * (ny + 1)), 0.0f);
    vPrev = v;
    pressure.assign(static_cast<std::size_t>(nx * ny), 0.0f);
    divergence = pressure;
    curl = pressure;
    force.assign(static_cast<std::size_t>(2 * nx), 0.0f);
    centres.assign(static_cast<std::size_t>(nx * ny), float2{});
    poisson.resize(nx, ny);
}

void FluidGrid::clear() {
    std::fill(u.begin(), u.end(), 0.0f);
    std::fill(v.begin(), v.end(), 0.0f);
    std::fill(pressure.begin(), pressure.end(), 0.0f);
    std::fill(centres.begin(), centres.end(), float2{});
}

void FluidGrid::splat(float2 center, float2 velocity, float radius, float strength) {
    if (nx == 0 || !(radius > 0) || !std::isfinite(radius) || !std::isfinite(velocity.x) ||
        !std::isfinite(velocity.y))
        return;
    strength = holdWithin(strength, 0, 1);
    const float cx = center.x / cell, cy = center.y / cell, r = radius / cell;
    const float vx = velocity.x / cell, vy = velocity.y / cell;
    const float inv = 1 / (r * r);
    const float reach = 2 * r;
    // The bounds are held within one face beyond either end while still floats: a centre far outside the
    // grid (a finger thousands of drawables away, or on a drawable of a pixel) then gives an empty range
    // rather than a float too large for an int. A NaN centre gives an empty range too (fmin takes the bound).
    auto span = [reach](float c, int lo, int hi, float offset, int& first, int& last) {
        const auto held = [lo, hi](float x) {
            return static_cast<int>(
                std::fmax(static_cast<float>(lo - 1), std::fmin(x, static_cast<float>(hi + 1))));
        };
        first = std::max(lo, held(std::floor(c - offset - reach)));
        last = std::min(hi, held(std::ceil(c - offset + reach)));
    };
    int i0, i1, j0, j1;
    // u faces sit at (i, j + 0.5); the wall faces i = 0 and i = nx stay at rest.
    span(cx, 1, nx - 1, 0, i0, i1);
    span(cy, 0, ny - 1, 0.5f, j0, j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const float dx = i - cx, dy = j + 0.5f - cy;
            const float w = strength * std::exp(-(dx * dx + dy * dy) * inv);
            float& f = U(u, i, j);
            f += (vx - f) * w;
        }
    // v faces sit at (i + 0.5, j); the wall faces j = 0 and j = ny stay at rest.
    span(cx, 0, nx - 1, 0.5f, i0, i1);
    span(cy, 1, ny - 1, 0, j0, j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const float dx = i + 0.5f - cx, dy = j - cy;
            const float w = strength * std::exp(-(dx * dx + dy * dy) * inv);
            float& f = V(v, i, j);
            f += (vy - f) * w;
        }
}

void FluidGrid::advect(float dt) {
    std::copy(u.begin(), u.end(), uPrev.begin());
    std::copy(v.begin(), v.end(), vPrev.begin());
    const Lattice<float> uLattice{uPrev.data(), nx + 1, nx + 1, ny, 0.0f, 0.5f};
    const Lattice<float> vLattice{vPrev.data(), nx, nx, ny + 1, 0.5f, 0.0f};
    // Each face takes the velocity found one step back along the flow through it. The other component at a
    // face is the mean of the four faces of the other kind around it (a bilinear sample halfway between
    // them).
    float x[blockSize], y[blockSize];
    for (int j = 0; j < ny; ++j) {
        const float* uRow = &U(uPrev, 0, j);
        const float *vBelow = &V(vPrev, 0, j), *vAbove = vBelow + nx;
        const float faceY = j + 0.5f;
        for (int first = 1; first < nx; first += blockSize) {
            const int count = std::min(blockSize, nx - first);
            for (int k = 0; k < count; ++k) {
                const int i = first + k;
                const float vy =
                    lerp(lerp(vBelow[i - 1], vBelow[i], 0.5f), lerp(vAbove[i - 1], vAbove[i], 0.5f), 0.5f);
                x[k] = static_cast<float>(i) - uRow[i] * dt;
                y[k] = faceY - vy * dt;
            }
            sampleBlock(uLattice, x, y, &U(u, first, j), count);
        }
    }
    for (int j = 1; j < ny; ++j) {
        const float* vRow = &V(vPrev, 0, j);
        const float *uBelow = &U(uPrev, 0, j - 1), *uAbove = uBelow + (nx + 1);
        const float faceY = static_cast<float>(j);
        for (int first = 0; first < nx; first += blockSize) {
            const int count = std::min(blockSize, nx - first);
            for (int k = 0; k < count; ++k) {
                const int i = first + k;
                const float vx =
                    lerp(lerp(uBelow[i], uBelow[i + 1], 0.5f), lerp(uAbove[i], uAbove[i + 1], 0.5f), 0.5f);
                x[k] = (i + 0.5f) - vx * dt;
                y[k] = faceY - vRow[i] * dt;
            }
            sampleBlock(vLattice, x, y, &V(v, first, j), count);
        }
    }
}

void FluidGrid::diffuse(float dt, float viscosity) {
    const float a = viscosity * dt, inverse = 1 / (1 + 4 * a);
    std::copy(u.begin(), u.end(), uPrev.begin());
    std::copy(v.begin(), v.end(), vPrev.begin());
    // The faces of row `row` with i = first, first + 2, ... < end move to the implicit step's balance with
    // their four neighbours. The neighbours are faces of the other colour of the checkerboard, so the updates
    // of one row are independent of each other and run across the row in vector registers.
    auto relax = [a, inverse](float* row, const float* previous, const float* below, const float* above,
                              int first, int end) {
        for (int i = first; i < end; i += 2)
            row[i] = (previous[i] + a * (row[i - 1] + row[i + 1] + below[i] + above[i])) * inverse;
    };
    // Implicit diffusion by red-black Gauss-Seidel sweeps: one colour of faces, then the other. A missing
    // neighbour across a wall counts as the face itself: the row itself stands in for the row beyond a wall,
    // and the first and last v faces of a row are updated on their own.
    const int uStride = nx + 1;
    for (int sweep = 0; sweep < 4; ++sweep)
        for (int colour = 0; colour < 2; ++colour) {
            for (int j = 0; j < ny; ++j) {
                float* row = &U(u, 0, j);
                relax(row, &U(uPrev, 0, j), j > 0 ? row - uStride : row, j + 1 < ny ? row + uStride : row,
                      (j + colour) & 1 ? 1 : 2, nx);
            }
            for (int j = 1; j < ny; ++j) {
                float* row = &V(v, 0, j);
                const float *previous = &V(vPrev, 0, j), *below = row - nx, *above = row + nx;
                int i = (j + colour) & 1;
                if (i == 0) {
                    row[0] = (previous[0] + a * (row[0] + row[1] + below[0] + above[0])) * inverse;
                    i = 2;
                }
                relax(row, previous, below, above, i, nx - 1);
                if ((nx - 1 - i) % 2 == 0) {
                    const int last = nx - 1;
                    row[last] =
                        (previous[last] + a * (row[last - 1] + row[last] + below[last] + above[last])) *
                        inverse;
                }
            }
        }
}

void FluidGrid::confineVorticity(float dt, float strength) {
    // Curl of the cell-centred velocity, then a force along the curl's gradient that feeds small eddies.
    auto uc = [this](int i, int j) { return 0.5f * (u[j * (nx + 1) + i] + u[j * (nx + 1) + i + 1]); };
    auto vc = [this](int i, int j) { return 0.5f * (v[j * nx + i] + v[(j + 1) * nx + i]); };
    std::fill(curl.begin(), curl.end(), 0.0f);
    for (int j = 1; j < ny - 1; ++j)
        for (int i = 1; i < nx - 1; ++i)
            curl[j * nx + i] = 0.5f * (vc(i + 1, j) - vc(i - 1, j)) - 0.5f * (uc(i, j + 1) - uc(i, j - 1));
    const float k = 0.5f * strength * dt;
    // Row by row: the forces of the row's cells first, across the row in vector registers, then added to the
    // cells' faces. A face between two cells takes the left (lower) cell's force first, as cell by cell.
    float* fx = force.data();
    float* fy = fx + nx;
    for (int j = 2; j < ny - 2; ++j) {
        const float* c = &curl[j * nx];
        for (int i = 2; i < nx - 2; ++i) {
            const float w = c[i];
            const float gx = 0.5f * (std::fabs(c[i + 1]) - std::fabs(c[i - 1]));
            const float gy = 0.5f * (std::fabs(c[i + nx]) - std::fabs(c[i - nx]));
            const float len = std::sqrt(gx * gx + gy * gy) + 1e-5f;
            fx[i] = gy / len * w * k;
            fy[i] = -gx / len * w * k;
        }
        float* uRow = &U(u, 0, j);
        uRow[2] += fx[2];
        for (int i = 3; i < nx - 2; ++i)
            uRow[i] = uRow[i] + fx[i - 1] + fx[i];
        uRow[nx - 2] += fx[nx - 3];
        float *vBelow = &V(v, 0, j), *vAbove = vBelow + nx;
        for (int i = 2; i < nx - 2; ++i) {
            vBelow[i] += fy[i];
            vAbove[i] += fy[i];
        }
    }
}

void FluidGrid::computeDivergence() {
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            divergence[j * nx + i] = U(u, i + 1, j) - U(u, i, j) + V(v, i, j + 1) - V(v, i, j);
}

void FluidGrid::project() {
    if (nx == 0) return;
    computeDivergence();
    poisson.solve(divergence, pressure);
    for (int j = 0; j < ny; ++j)
        for (int i = 1; i < nx; ++i)
            U(u, i, j) -= pressure[j * nx + i] - pressure[j * nx + i - 1];
    for (int j = 1; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            V(v, i, j) -= pressure[j * nx + i] - pressure[(j - 1) * nx + i];
}

void FluidGrid::scale(float factor) {
    for (float& f : u)
        f *= factor;
    for (float& f : v)
        f *= factor;
}

void FluidGrid::step(float dt, const FluidSettings& s, bool stirred) {
    if (nx == 0 || !(dt > 0)) return;
    dt = std::min(dt, maxStepSeconds);
    // The decay towards rest would otherwise take the velocities through the denormal range, where every
    // pass over the grid slows down many times; flushed to zero, the fluid simply comes to rest.
    const engine_math::DenormalGuard flushDenormals;
    const double start = s.vorticity > 0 ? energy() : 0;
    advect(dt);
    if (s.viscosity > 0) diffuse(dt, s.viscosity);
    if (s.vorticity > 0) confineVorticity(dt, s.vorticity);
    project();
    if (s.vorticity > 0) {
        // The confinement feeds every eddy in proportion to its own curl, so left to itself it puts in more
        // than the decay takes out. Stirred, it may add energy at a bounded rate; left alone it only
        // reshapes the flow into eddies, scaled back to the energy the step began with, and the decay
        // below brings the fluid to rest at its half-life.
        const double allowed =
            stirred ? start * std::exp(static_cast<double>(maxConfinementGain) * dt) : start;
        const double now = energy();
        if (now > allowed) scale(static_cast<float>(std::sqrt(allowed / now)));
    }
    scale(std::exp2(-dt / std::max(s.halfLifeSeconds, 1e-3f)));
    refreshCentres();
}

void FluidGrid::refreshCentres() {
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            centres[j * nx + i] = {0.5f * (U(u, i, j) + U(u, i + 1, j)) * cell,
                                   0.5f * (V(v, i, j) + V(v, i, j + 1)) * cell};
}

float2 FluidGrid::velocityAt(float2 pixel) const {
    float2 velocity{};
    velocitiesAt(std::span(&pixel.x, 1), std::span(&pixel.y, 1), std::span(&velocity, 1));
    return velocity;
}

void FluidGrid::velocitiesAt(std::span<const float> x, std::span<const float> y,
                             std::span<float2> out) const {
    if (nx == 0) {
        std::fill(out.begin(), out.end(), float2{});
        return;
    }
    const int count = std::min(
        {static_cast<int>(out.size()), static_cast<int>(x.size()), static_cast<int>(y.size()), blockSize});
    float gx[blockSize], gy[blockSize];
    for (int k = 0; k < count; ++k) {
        gx[k] = x[k] / cell;
        gy[k] = y[k] / cell;
    }
    sampleBlock(Lattice<float2>{centres.data(), nx, nx, ny, 0.5f, 0.5f}, gx, gy, out.data(), count);
}

double FluidGrid::divergenceRms() const {
    if (nx == 0) return 0;
    double sum = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double d =
                u[j * (nx + 1) + i + 1] - u[j * (nx + 1) + i] + v[(j + 1) * nx + i] - v[j * nx + i];
            sum += d * d;
        }
    return std::sqrt(sum / (nx * ny));
}

double FluidGrid::energy() const {
    return sumOfSquares(u) + sumOfSquares(v);
}

} // namespace fluid
