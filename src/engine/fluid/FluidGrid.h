// FluidGrid: a two-dimensional incompressible fluid on a staggered grid over the drawable (stable fluids:
// semi-Lagrangian advection of the velocity, implicit viscous diffusion, optional vorticity confinement,
// pressure projection to zero divergence, and an exponential decay towards rest). Solid walls at the edges.
//
// Units: positions handed in and out are drawable pixels (origin bottom-left); velocities handed in and out
// are pixels per second. Inside, velocities are cells per second on faces: u on the vertical faces
// ((columns + 1) x rows), v on the horizontal faces (columns x (rows + 1)).
// All storage is allocated by resize(); nothing is allocated by the per-frame operations. Every entry takes
// any float: a non-finite size, time step, splat or sample position is refused or clamped, never turned into
// an index.
#pragma once

#include "NeumannPoisson.h"
#include "VecMath.h"

#include <algorithm>
#include <span>
#include <vector>

namespace fluid {

// x held within [lo, hi], and NaN sent to lo: std::clamp passes NaN through, and a NaN that reaches an index
// or a wall stays NaN for ever.
inline float holdWithin(float x, float lo, float hi) {
    return std::min(hi, std::max(lo, x));
}

// What distinguishes one fluid behaviour from another.
struct FluidSettings {
    float viscosity = 0;       // cells² per second; 0 skips the diffusion
    float vorticity = 0;       // confinement strength; 0 skips it
    float halfLifeSeconds = 1; // the velocity halves in this time when nothing stirs the fluid
};

class FluidGrid {
  public:
    // Sizes the grid for a drawable: `longSideCells` cells along the longer side, square cells. Clears it.
    void resize(float width, float height, int longSideCells = 128);
    void clear();

    int columns() const { return nx; }
    int rows() const { return ny; }
    float cellSize() const { return cell; } // pixels

    // Pulls the fluid around `center` towards `velocity`: faces within about two radii move towards it by
    // strength x exp(-(distance / radius)²), strength within [0, 1]. Bounded, so overlapping splats never
    // overshoot. A non-finite velocity or radius is refused.
    void splat(float2 center, float2 velocity, float radius, float strength);

    // The longest time one step integrates: a longer step (a stalled frame) counts as this long, so the
    // fluid neither jumps across the grid nor feeds its eddies in one large kick.
    static constexpr float maxStepSeconds = 0.05f;

    // One time step of `dt` seconds (at most maxStepSeconds; not a positive number: no step). `stirred` says
    // whether fingers are on the fluid: only then may the vorticity confinement add energy (at most
    // maxConfinementGain per second); without them it only turns the flow into eddies, so a fluid left
    // alone loses energy every step, whatever the step's length.
    void step(float dt, const FluidSettings& settings, bool stirred = false);
    static constexpr float maxConfinementGain = 3.0f; // per second, as a rate of exponential growth of energy

    // Makes the velocity divergence-free: subtracts the gradient of the pressure that balances the
    // divergence.
    void project();

    // Bilinear velocity at a pixel position, from the cell-centred copy made by the last step()
    // (or refreshCentres()).
    float2 velocityAt(float2 pixel) const;
    // The same for a block of at most `sampleBlockSize` positions given as x and y pixel coordinates; the
    // positions' cells and weights are computed across the block at once.
    static constexpr int sampleBlockSize = 64;
    void velocitiesAt(std::span<const float> x, std::span<const float> y, std::span<float2> out) const;
    void refreshCentres();

    // Root mean square of the per-cell divergence (cells per second per cell).
    double divergenceRms() const;
    // Sum of squared face velocities (cells² per second²): the fluid's kinetic energy up to a constant.
    double energy() const;

  private:
    int nx = 0, ny = 0;
    float cell = 1;
    std::vector<float> u, v, uPrev, vPrev;         // faces
    std::vector<float> pressure, divergence, curl; // cells
    std::vector<float> force;                      // one row of vorticity forces, x then y
    std::vector<float2> centres;                   // cell-centred velocity, pixels per second
    NeumannPoisson poisson;

    float& U(std::vector<float>& f, int i, int j) { return f[j * (nx + 1) + i]; }
    float& V(std::vector<float>& f, int i, int j) { return f[j * nx + i]; }
    void advect(float dt);
    void diffuse(float dt, float viscosity);
    void confineVorticity(float dt, float strength);
    void computeDivergence();
    void scale(float factor);
};

} // namespace fluid
