// Running sums of the characters' covered areas, from which the steering kernel picks each particle's
// character in proportion to its area.
#pragma once

#include <cstdint>
#include <span>

// prefix[i] = area[0] + ... + area[i] for i below min(num, the arrays' length); later entries are zeroed.
// Logs the count, the first ten entries and the total; returns the total.
std::uint32_t computeForegroundPrefixSum(std::span<const std::uint32_t> area, std::span<std::uint32_t> prefix,
                                         std::uint32_t num);
