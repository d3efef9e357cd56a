// The banded PNG writer: lossless round trips through an independent decoder for band sizes that do and do
// not divide the height, both band orders, and the failures (no folder, bad size, a source that throws).
#include "PngStream.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// A picture with smooth ramps (which the predicting filters shrink) and noise (which they do not).
std::vector<std::uint8_t> testPicture(int width, int height, unsigned seed) {
    // Fixed seed, so every run builds the same picture.
    std::mt19937 rng(seed);
    // 4 bytes per pixel (RGBA). Casting to size_t before multiplying keeps the product out of int
    // arithmetic.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
            // Values wrap through the cast: x = 40, y = 0 gives 280, stored as 24.
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 3);
            // The left half is noise and the right half a constant 200.
            p[2] = static_cast<std::uint8_t>(x < width / 2 ? rng() : 200);
            // Wraps once x passes 255, as it does in the 640-wide case.
            p[3] = static_cast<std::uint8_t>(255 - x);
        }
    return px;
}

struct Case {
    int width, height, bandRows;
    BandOrder order;
};

class PngStreamRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(PngStreamRoundTrip, DecodesToTheSamePixels) {
    const Case c = GetParam();
    const std::vector<std::uint8_t> picture = testPicture(c.width, c.height, 7);
    const std::size_t stride = static_cast<std::size_t>(c.width) * 4;
    TempDir dir;
    const auto file = dir.path / "out.png";
    int asked = 0;
    ASSERT_TRUE(writePngBands(
        file, c.width, c.height, c.bandRows, c.order, [&](int first, int count, std::span<std::byte> out) {
            EXPECT_EQ(first, asked);
            asked += count;
            // ASSERT inside the lambda returns only from the lambda.
            ASSERT_EQ(out.size(), stride * count);
            for (int k = 0; k < count; ++k) {
                // For BottomRowFirst the band is handed over last picture row first, so the
                // decoded picture matches only if the writer puts the rows back in order.
                const int row = c.order == BandOrder::TopRowFirst ? first + k : first + count - 1 - k;
                std::memcpy(out.data() + stride * k, &picture[stride * row], stride);
            }
        }));
    EXPECT_EQ(asked, c.height);
    int w = 0, h = 0, channels = 0;
    // Asks stb for 4 channels, while `channels` reports how many the file itself has.
    stbi_uc* decoded = stbi_load(file.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(channels, 4);
    // Exact equality: the round trip must be lossless.
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), decoded));
    stbi_image_free(decoded);
}

// 1 row under a 32-row band; 101 = 6×16 + 5, so the last band is short; 5 rows in one band; and 96
// = 3×32 divides evenly.
INSTANTIATE_TEST_SUITE_P(Bands, PngStreamRoundTrip,
                         ::testing::Values(Case{1, 1, 32, BandOrder::BottomRowFirst},
                                           Case{37, 101, 16, BandOrder::BottomRowFirst},
                                           Case{37, 101, 16, BandOrder::TopRowFirst},
                                           Case{300, 5, 32, BandOrder::BottomRowFirst},
                                           Case{640, 96, 32, BandOrder::TopRowFirst}));

TEST(PngStream, FailuresLeaveNoFile) {
    TempDir dir;
    const auto fill = [](int, int, std::span<std::byte> out) {
        std::fill(out.begin(), out.end(), std::byte{9});
    };
    // The parent folder does not exist, so the write fails.
    EXPECT_FALSE(writePngBands(dir.path / "missing" / "out.png", 4, 4, 2, BandOrder::TopRowFirst, fill));
    // Zero width, zero height and a width of 70000 are rejected, and no file is left behind.
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{70000, 1}}) {
        EXPECT_FALSE(writePngBands(dir.path / "bad.png", w, h, 2, BandOrder::TopRowFirst, fill));
        EXPECT_FALSE(std::filesystem::exists(dir.path / "bad.png"));
    }
    const auto file = dir.path / "thrown.png";
    // With 2-row bands, rows 0–1 and 2–3 are written before the band at row 4 throws. The
    // exception leaves writePngBands, and the partial file must be gone.
    EXPECT_THROW(writePngBands(file, 4, 8, 2, BandOrder::TopRowFirst,
                               [](int first, int, std::span<std::byte>) {
                                   if (first >= 4) throw std::runtime_error("read-back failed");
                               }),
                 std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
