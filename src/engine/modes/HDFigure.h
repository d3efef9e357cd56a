// Scratch of the HD field's six- and ten-finger block pass: per-frame values repeated along a block and one
// block's cosines, sines and kick directions. The field owns one, allocated once. Keeping it out of the rule
// object keeps that object small: the compiler then holds the rule's constants in registers in the loops of
// the other finger counts, which it does not for an object with indexed arrays in it.
#pragma once

#include "BlockSize.h"
#include "VecMath.h"

#include <array>
#include <cstddef>

namespace modes {

// The six- and ten-finger figures place particle i at a point that depends on i and the frame alone. For a
// block of particles the points and the unit kick directions towards them are computed first, together, in
// loops without branches that run several particles at a time (the cosine, sine, divisions and square root of
// one particle would otherwise wait on each other); the per-particle step then only applies the kick.
struct KickBlock {
    static constexpr int size = blockSize;
    int first = 0;
    std::array<float, size> angle{}, c{}, s{}, dirX{}, dirY{};
    float2 dir(int i) const { return {dirX[i - first], dirY[i - first]}; }
};

// A per-frame value of a cycle of Period (arm i mod 5, finger i mod 10) repeated along a block: entry
// (begin mod Period) + k belongs to particle begin + k, so a block reads it without a remainder per particle.
template <int Period> struct Cycle {
    std::array<float, KickBlock::size + Period - 1> at{};
    template <class Value> void fill(Value value) {
        for (std::size_t j = 0; j < at.size(); ++j)
            at[j] = value(static_cast<int>(j % Period));
    }
};

struct HDFigure {
    // Six fingers, arm e = i mod 5 with p = 0.0001 i: u = cos a x armSize / (uBase - uSlope x p),
    // v = sin a x armSize / (vBase + vSlope x p), turned by the arm's turn (turnX, turnY). A base of 1 and a
    // slope of 0 give a divisor of exactly 1, so the arms without a divisor get the same values as written
    // out.
    Cycle<5> armSize, uBase, uSlope, vBase, vSlope, turnX, turnY;
    Cycle<10> fingerX, fingerY; // ten fingers: finger i mod 10
    KickBlock block;            // the current block's kick directions
};

} // namespace modes
