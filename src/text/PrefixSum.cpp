// CPU prefix sum over the per-character area counters.
#include "PrefixSum.h"

#include "Log.h"

#include <algorithm>

// Each prefix entry is the running total of the covered areas up to and including that character,
// so the last filled entry is the total area.
std::uint32_t computeForegroundPrefixSum(std::span<const std::uint32_t> area, std::span<std::uint32_t> prefix,
                                         std::uint32_t num) {
    // The shorter of the two spans is the limit, so neither the read nor the write goes past its
    // array; for example, num 300 against capacity 256 warns and sums 256 entries.
    const auto capacity = std::uint32_t(std::min(area.size(), prefix.size()));
    std::uint32_t n = num;
    if (n > capacity) {
        logging::console.warn(
            "Warning: curr_char_num (%u) exceeds MAX_CHAR_NUMS (%u). Clamping to MAX_CHAR_NUMS.\n", n,
            capacity);
        n = capacity;
    }
    logging::console.debug("Calculating prefix sum for %u characters...\n", n);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        sum += area[i];
        prefix[i] = sum;
        if (i < 10) logging::console.debug("  [%u]: area=%u, prefix_sum=%u\n", i, area[i], prefix[i]);
    }
    // The start offset is valid because n is never larger than prefix.size(); a later reader sees
    // zeros instead of an earlier call's totals.
    std::fill(prefix.begin() + n, prefix.end(), 0u);
    logging::console.debug("Prefix sum calculation completed. Total area: %u pixels\n",
                           n > 0 ? prefix[n - 1] : 0u);
    // This equals prefix[n - 1], or 0 when n is 0.
    return sum;
}
