// CPU mirrors of small std140 uniform blocks. std140 rounds a block's size up to a multiple of 16 bytes and
// drivers report that rounded size as the least range they accept, so a mirror must fill all of it.
#pragma once

#include <array>
#include <cstdint>

namespace gpu {

// A uniform block holding one 4-byte scalar (float, int or uint) and the padding std140 adds after it.
template <class T> struct ScalarBlock {
    static_assert(sizeof(T) == 4, "std140 scalars are 4 bytes");
    T value{};
    std::array<T, 3> padding{};
};
static_assert(sizeof(ScalarBlock<float>) == 16);
static_assert(sizeof(ScalarBlock<std::uint32_t>) == 16);

} // namespace gpu
