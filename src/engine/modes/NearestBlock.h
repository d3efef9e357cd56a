// The nearest finger of every particle of a block (NearestBlock): a block pass of the electric mode, with
// copies for the baseline and AVX2 vector paths (an AVX-512 copy measured no faster).
#pragma once

#include "BlockSize.h"
#include "ModeFrame.h"
#include "ModeParticle.h"
#include "StarVertex.h"
#include "VectorPath.h"

#include <array>
#include <cmath>

namespace modes {

// The nearest finger of every particle of a block, computed before the block's rules run, with the unit
// vector from the head towards that finger. The work is one pass over plain arrays without branches, so the
// compiler runs it over several particles at once; the rules, with their random draws and branches, then
// take the results instead of each computing its own square roots and divisions in one long chain. The values
// are the ones nearestFinger<Count>() and kick(t_j - head, s) compute for the head as it was loaded; a rule
// that has moved the head (re-entry, wrap) computes them again.
class NearestBlock {
  public:
    static constexpr int size = blockSize;

    // Particles begin..end-1 (at most size of them) with the first Count fingers, on the frame's vector path.
    template <int Count> void compute(const StarVertex& field, const ModeFrame& f, int begin, int end) {
        runOnPath<VectorPath::avx2>(f.vectors, [&] { computeWith<Count>(field, f, begin, end); });
    }

    int fingers() const { return count; }
    // Whether particle i's head is still the one the block was computed for.
    bool holds(int i, float4 head) const {
        const int k = i - first;
        return head.x == x[k] && head.y == y[k] && head.z == z[k] && head.w == w[k];
    }
    Nearest nearestOf(int i) const { return {nearest[i - first], dist[i - first]}; }
    int fingerOf(int i) const { return nearest[i - first]; }
    float2 towardOf(int i) const { return {towardX[i - first], towardY[i - first]}; }
    // Whether particle i's head as loaded is off the screen (ModeParticle::offScreen()).
    bool offScreenOf(int i) const { return away[i - first] != 0; }

  private:
    template <int Count>
    [[gnu::always_inline]] inline void computeWith(const StarVertex& field, const ModeFrame& f, int begin,
                                                   int end) {
        static_assert(Count >= 1 && Count <= StarVertex::touchSlots);
        count = Count;
        first = begin;
        const int n = end - begin;
        const float4* ends = &field.positionBuffer[2 * begin];
        for (int k = 0; k < n; ++k) {
            x[k] = ends[2 * k].x;
            y[k] = ends[2 * k].y;
            z[k] = ends[2 * k].z;
            w[k] = ends[2 * k].w;
        }
        // Local copies, so that the stores below cannot be taken as changes to the fingers or the screen.
        const float W = f.W, H = f.H;
        std::array<float, Count> tx, ty;
        for (int q = 0; q < Count; ++q) {
            tx[q] = f.t[q].x;
            ty[q] = f.t[q].y;
        }
        for (int k = 0; k < n; ++k) {
            // Same comparisons and sums, in the same order, as nearestFinger<Count>().
            float best = 10000000, bx = tx[0], by = ty[0];
            int j = 0;
            for (int q = 0; q < Count; ++q) {
                const float dx = x[k] - tx[q], dy = y[k] - ty[q];
                const float d2 = dx * dx + dy * dy + z[k] * z[k] + w[k] * w[k];
                const bool closer = d2 < best;
                best = closer ? d2 : best;
                j = closer ? q : j;
                bx = closer ? tx[q] : bx;
                by = closer ? ty[q] : by;
            }
            nearest[k] = j;
            dist[k] = std::sqrt(best);
            // ModeParticle::offScreen(), without the branches of ||
            away[k] = int(x[k] < 0) | int(x[k] > W) | int(y[k] < 0) | int(y[k] > H);
            // normalizeSmall(t_j - head): vectors of length 1e-6 or less stay as they are.
            const float ux = bx - x[k], uy = by - y[k];
            const float len = std::sqrt(ux * ux + uy * uy);
            const bool unit = len > 1e-6f;
            const float by1 = unit ? len : 1.0f;
            towardX[k] = unit ? ux / by1 : ux;
            towardY[k] = unit ? uy / by1 : uy;
        }
    }

    int count = 0, first = 0;
    std::array<float, size> x, y, z, w;
    std::array<float, size> dist, towardX, towardY;
    std::array<int, size> nearest;
    std::array<int, size>
        away; // off the screen (an int per particle, as wide as the floats: one vector loop)
};

} // namespace modes
