// The fluid grid's storage across size resets: the first resize allocates room for the largest grid of its
// cell count, so a drawable of any other shape (window resizes, rotations) reuses it. Before, every new
// shape allocated vectors of a new size, and a long run of changing sizes left the heap fragmented.
// Its own program, because it replaces operator new to count allocations.
#include "fluid/FluidMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

TEST(FluidGridStorage, ResizingToAnyShapeAfterTheFirstAllocatesNothingAndStillSolves) {
    fluid::FluidGrid grid;
    grid.resize(1280, 720, fluid::cellsOnLongerSide);
    struct Size {
        float w, h;
    };
    // Landscape, portrait, square, thin strips both ways, a drawable of no size and the largest texture.
    for (const Size s : {Size{720, 1280}, Size{1200, 1200}, Size{2000, 3}, Size{3, 2000}, Size{0, 0},
                         Size{16384, 16384}, Size{8867, 151}, Size{1104, 1149}}) {
        const long before = allocations.load();
        grid.resize(s.w, s.h, fluid::cellsOnLongerSide);
        EXPECT_EQ(allocations.load() - before, 0) << s.w << " x " << s.h;
        EXPECT_LE(grid.columns(), fluid::cellsOnLongerSide + 1);
        EXPECT_LE(grid.rows(), fluid::cellsOnLongerSide + 1);
        // The reused storage still holds a working grid of the new shape.
        const float diagonal = std::hypot(s.w, s.h);
        grid.splat({s.w / 2, s.h / 2}, {300, 100}, std::max(diagonal, 1.0f) * fluid::splatRadiusPerDiagonal,
                   fluid::splatStrength);
        const double divergence = grid.divergenceRms();
        grid.project();
        EXPECT_LE(grid.divergenceRms(), 0.01 * divergence + 1e-6) << s.w << " x " << s.h;
    }
}
