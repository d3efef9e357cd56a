// Reads typed values from a fuzzer's byte string; past the end every read gives zero, so any input is a
// complete program for the targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class FuzzInput {
  public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::uint16_t u16() { return std::uint16_t(byte() | (byte() << 8)); }
    std::uint32_t u32() { return std::uint32_t(u16()) | (std::uint32_t(u16()) << 16); }
    // Any float the four bytes spell, NaN and the infinities included.
    float anyFloat() {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // An integer in [lo, hi].
    int range(int lo, int hi) { return lo + int(u16() % std::uint32_t(hi - lo + 1)); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};
