// The block cosine and sine against a long double reference rounded to float, over the angles the figures
// use, and the fallback to the C library for angles it does not reduce.
#include "BlockSinCos.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Block length used both as the template argument and as every array size, so one call covers a
// whole block.
constexpr int kBlock = 64;
using Block = std::array<float, kBlock>;

// One formula turning an index and a phase into an angle; the name labels any failure.
struct Angles {
    const char* name;
    float (*angle)(int i, float phase);
};

TEST(BlockSinCos, CorrectlyRoundedOverTheFiguresAngles) {
    const Angles families[] = {
        {"i x 0.03 + phase", [](int i, float phase) { return static_cast<float>(i) * 0.03f + phase; }},
        {"phase x pi + i",
         [](int i, float phase) { return static_cast<float>(phase * std::numbers::pi + i); }},
        {"negative", [](int i, float phase) { return -static_cast<float>(i) * 0.37f - phase; }},
    };
    for (const Angles& family : families) {
        for (const float phase : {0.0f, 0.1f, 3.7f, 1000.9f, 250000.3f}) {
            // 40000 is exactly 625 blocks of 64, so the last block ends at index 39999 with
            // nothing left over.
            for (int first = 0; first < 40000; first += kBlock) {
                Block a{}, c{}, s{};
                for (int k = 0; k < kBlock; ++k)
                    a[k] = family.angle(first + k, phase);
                engine_math::sinCosBlock<kBlock>(a, kBlock, c, s);
                for (int k = 0; k < kBlock; ++k) {
                    // Widened first so the reference is computed in long double and rounded to
                    // float once; ASSERT_EQ then demands the block result match that rounding
                    // exactly.
                    const long double x = a[k];
                    ASSERT_EQ(c[k], static_cast<float>(std::cos(x))) << family.name << " at " << a[k];
                    ASSERT_EQ(s[k], static_cast<float>(std::sin(x))) << family.name << " at " << a[k];
                }
            }
        }
    }
}

TEST(BlockSinCos, HugeOrNonFiniteAnglesUseTheLibrary) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float odd : {1.5e6f, -3e9f, std::numeric_limits<float>::infinity(), nan}) {
        Block a{}, c{}, s{};
        for (int k = 0; k < kBlock; ++k)
            a[k] = static_cast<float>(k) * 0.5f;
        // Only slot 7 holds the odd angle, the rest are multiples of 0.5, and n = 9 keeps slot 7
        // among the computed slots, each of which must equal the float library result.
        a[7] = odd;
        engine_math::sinCosBlock<kBlock>(a, 9, c, s);
        for (int k = 0; k < 9; ++k) {
            // NaN never compares equal, so NaN results are matched by isnan and only the others by
            // value.
            EXPECT_EQ(std::isnan(c[k]), std::isnan(std::cos(a[k])));
            if (!std::isnan(c[k])) {
                EXPECT_EQ(c[k], std::cos(a[k])) << a[k];
                EXPECT_EQ(s[k], std::sin(a[k])) << a[k];
            }
        }
        // The output arrays start at zero, so slot 9 reading zero shows the call stopped at n.
        EXPECT_EQ(c[9], 0.0f) << "nothing past n is written";
    }
}

} // namespace
