// The orders in which a particle circles four fingers (the particle, linear and HD modes and the 3D field):
// near the finger it heads for, it moves on to the next finger of its order.
#pragma once

#include <array>
#include <cstdint>

namespace modes {

// The next finger of a particle circling four fingers; e = i mod 5 picks one of five orders.
constexpr std::uint32_t nextOfFour(std::uint32_t j, int e) {
    switch (e) {
    case 0:
        return j >= 2 ? 0 : j + 1;
    case 1:
        return j >= 3 ? 1 : j + 1;
    case 2:
        return j == 1 ? 3 : (j >= 3 ? 0 : j + 1);
    case 3:
        return j == 0 ? 2 : (j >= 3 ? 0 : j + 1);
    default:
        return j >= 3 ? 0 : j + 1;
    }
}

// nextOfFour as a table, by e and j (any j from 3 on gives the same finger as 3), for loops without branches.
inline constexpr auto nextOfFourTable = [] {
    std::array<std::array<std::uint32_t, 4>, 5> next{};
    for (int e = 0; e < 5; ++e)
        for (std::uint32_t j = 0; j < 4; ++j)
            next[e][j] = nextOfFour(j, e);
    return next;
}();

} // namespace modes
