// The linear mode's colour step (linearColourStep): the head's colour blended towards the base colour, the
// tail colour cleared, the tail placed as a ray pointing away from the screen centre and the head wrapped
// around the screen, worked out for a block of heads at a time (LinearRays).
#pragma once

#include "BlockSize.h"
#include "ModeFrame.h"
#include "StarVertex.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace modes {

// The ray and the wrap of the linear mode's colour step for a block of heads: worked out on plain arrays of
// the heads' x and y, in a loop of square roots, divisions and selects that runs several particles at once;
// place() then writes one particle's head and tail back. Each particle is a ray of rayLength pointing away
// from the screen centre (headingOf's arithmetic); then (five fingers) a particle off the screen restarts on
// the centroid, or (other counts) the head wraps around the screen and the tail follows each jump.
struct LinearRays {
    float cx, cy, L, W, H;
    float4 centroid;
    bool toCentroid;
    std::array<float, blockSize> x, y, rayX, rayY;
    std::array<std::uint8_t, blockSize> highX, lowX, highY, lowY;

    explicit LinearRays(const ModeFrame& f)
        : cx(f.W / 2), cy(f.H / 2), L(f.rayLength), W(f.W), H(f.H), centroid{f.C.x, f.C.y, 0, 0},
          toCentroid(f.fingers == 5) {}

    // The rays of heads x[0..n-1], y[0..n-1].
    void compute(int n) {
        for (int k = 0; k < n; ++k) {
            const float dx = x[k] - cx, dy = y[k] - cy;
            const float len = std::sqrt(dx * dx + dy * dy);
            const float inv = 1 / (len == 0 ? 1 : len);
            rayX[k] = x[k] + (len == 0 ? 1 : dx * inv) * L;
            rayY[k] = y[k] + (len == 0 ? 0 : dy * inv) * L;
            highX[k] = x[k] > W;
            lowX[k] = x[k] < 0;
            highY[k] = y[k] > H;
            lowY[k] = y[k] < 0;
        }
    }

    // Head k of the block (at x[k], y[k]) and its tail (depth and w kept) into ends[0] and ends[1].
    void place(float4* ends, int k, float4 head, float4 tail) const {
        tail.x = rayX[k];
        tail.y = rayY[k];
        const bool moved = highX[k] | lowX[k] | highY[k] | lowY[k];
        if (toCentroid) {
            head = moved ? centroid : head;
        } else {
            head.x = highX[k] ? 0 : (lowX[k] ? W : head.x);
            head.y = highY[k] ? 0 : (lowY[k] ? H : head.y);
        }
        ends[0] = head;
        ends[1] = moved ? head : tail;
    }
};

// The colour step of the linear mode for particles begin..end-1: the head's colour blended towards the base
// colour, the tail colour cleared, the tail placed as a ray and the head wrapped (LinearRays). It reads and
// writes nothing but its own particle.
inline void linearColourStep(StarVertex& field, const ModeFrame& f, int begin, int end) {
    float4* ends = field.positionBuffer.data();
    float4* colours = field.colorBuffer.data();
    const float t = f.fade;
    // A block at a time (the scratch arrays hold one).
    LinearRays rays(f);
    for (int b = begin; b < end; b += blockSize) {
        const int n = end - b < blockSize ? end - b : blockSize;
        for (int k = 0; k < n; ++k) {
            rays.x[k] = ends[2 * (b + k)].x;
            rays.y[k] = ends[2 * (b + k)].y;
        }
        rays.compute(n);
        for (int k = 0; k < n; ++k) {
            const int i = b + k;
            float4& colour = colours[2 * i];
            colour.x = colour.x * (1 - t) + f.base.x * t;
            colour.y = colour.y * (1 - t) + f.base.y * t;
            colour.z = colour.z * (1 - t) + f.base.z * t;
            colours[2 * i + 1] = {};
            rays.place(&ends[2 * i], k, ends[2 * i], ends[2 * i + 1]);
        }
    }
}

} // namespace modes
