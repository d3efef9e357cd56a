// The jump-flood distance field against an exact distance transform, and the coverage carried in its sign
// bits.
#include "FontRendererGL.h"
#include "JFASDFRendererGL.h"
#include "TestFonts.h"
#include "TextGpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

struct Shape {
    const char* name;
    std::function<bool(int, int)> covered;
};

// A target whose covered pixels have red 1 and the character index 1 in green (blue and alpha 1 as well).
std::vector<float> textPixels(int w, int h, const std::function<bool(int, int)>& covered) {
    std::vector<float> rgba(std::size_t(w) * std::size_t(h) * 4, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (covered(x, y)) {
                const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
                rgba[i] = rgba[i + 1] = 1.0f;
                rgba[i + 2] = 1.0f;
                rgba[i + 3] = 1.0f;
            }
    return rgba;
}

// Exact distance from each pixel centre to the nearest seed (a covered pixel with an uncovered neighbour,
// the border repeating the edge pixel); -1 without seeds.
std::vector<float> exactDistances(int w, int h, const std::function<bool(int, int)>& covered) {
    auto cov = [&](int x, int y) { return covered(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    std::vector<std::pair<int, int>> seeds;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!cov(x, y)) continue;
            bool rim = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    rim = rim || !cov(x + dx, y + dy);
            if (rim) seeds.emplace_back(x, y);
        }
    std::vector<float> out(std::size_t(w) * std::size_t(h), -1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float best = 1e9f;
            for (auto [sx, sy] : seeds)
                best = std::min(best, std::hypot(float(sx - x), float(sy - y)));
            if (!seeds.empty()) out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = best;
        }
    return out;
}

// Exact squared distances to the nearest seed for large targets: the separable lower-envelope transform
// (two passes of one-dimensional parabola envelopes), exact like the brute force above but fast.
std::vector<float> exactDistancesFast(int w, int h, const std::vector<bool>& seed) {
    const float inf = 1e20f;
    std::vector<float> g(std::size_t(w) * std::size_t(h));
    // Lower envelope of the parabolas rooted at the finite entries of f (Felzenszwalb and Huttenlocher).
    auto transform1d = [&](std::vector<float>& f, int n) {
        const auto count = std::size_t(n);
        std::vector<float> d(count, inf), z(count + 1);
        std::vector<int> v(count);
        int k = -1;
        for (int q = 0; q < n; ++q) {
            const float fq = f[std::size_t(q)];
            if (fq >= inf) continue;
            while (k >= 0) {
                const int r = v[std::size_t(k)];
                const float cross = ((fq + float(q) * float(q)) - (f[std::size_t(r)] + float(r) * float(r))) /
                                    (2.0f * float(q - r));
                if (cross > z[std::size_t(k)]) {
                    ++k;
                    v[std::size_t(k)] = q;
                    z[std::size_t(k)] = cross;
                    z[std::size_t(k) + 1] = inf;
                    break;
                }
                --k;
            }
            if (k < 0) {
                k = 0;
                v[0] = q;
                z[0] = -inf;
                z[1] = inf;
            }
        }
        if (k >= 0) {
            k = 0;
            for (int q = 0; q < n; ++q) {
                while (z[std::size_t(k) + 1] < float(q))
                    ++k;
                const int r = v[std::size_t(k)];
                d[std::size_t(q)] = float(q - r) * float(q - r) + f[std::size_t(r)];
            }
        }
        f = d;
    };
    std::vector<float> line;
    for (int x = 0; x < w; ++x) {
        line.assign(std::size_t(h), inf);
        for (int y = 0; y < h; ++y)
            if (seed[std::size_t(y) * std::size_t(w) + std::size_t(x)]) line[std::size_t(y)] = 0;
        transform1d(line, h);
        for (int y = 0; y < h; ++y)
            g[std::size_t(y) * std::size_t(w) + std::size_t(x)] = line[std::size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        line.assign(g.begin() + std::ptrdiff_t(y) * w, g.begin() + std::ptrdiff_t(y + 1) * w);
        transform1d(line, w);
        for (int x = 0; x < w; ++x)
            g[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::sqrt(line[std::size_t(x)]);
    }
    return g;
}

class DistanceField : public ::testing::Test {
  protected:
    void run(int w, int h, const std::function<bool(int, int)>& covered) {
        input = makeRgba16f(w, h, textPixels(w, h, covered));
        sdf = std::make_unique<JFASDFRendererGL>(testDevice());
        ASSERT_TRUE(sdf->Init(w, h));
        sdf->SetInputTexture(input.get());
        sdf->Run();
    }
    std::unique_ptr<gpu::Texture> input;
    std::unique_ptr<JFASDFRendererGL> sdf;
};

TEST_F(DistanceField, FloodMatchesTheExactTransform) {
    const int w = 200, h = 150;
    std::mt19937 rng(7);
    std::vector<std::array<int, 3>> discs;
    for (int i = 0; i < 6; ++i)
        discs.push_back({int(rng() % w), int(rng() % h), 3 + int(rng() % 15)});
    const Shape shapes[] = {
        {"square", [](int x, int y) { return x >= 60 && x < 120 && y >= 40 && y < 100; }},
        {"ring",
         [](int x, int y) {
             float r = std::hypot(x - 100.0f, y - 75.0f);
             return r > 30 && r < 45;
         }},
        {"discs",
         [&](int x, int y) {
             for (auto [cx, cy, r] : discs)
                 if (std::hypot(float(x - cx), float(y - cy)) < float(r)) return true;
             return false;
         }},
        {"single pixel", [](int x, int y) { return x == 10 && y == 140; }},
        {"border strip", [](int x, int) { return x < 4; }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        run(w, h, shape.covered);
        const auto flood = sdf->GetSeedTexture()->readFloats();
        const auto distance = sdf->GetDistanceTexture()->readFloats();
        const auto exact = exactDistances(w, h, shape.covered);
        int differing = 0, beyondOnePixel = 0;
        float largest = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba f = at(flood, w, x, y, 2);
                ASSERT_NE(f.r, -1.0f);
                const float got = std::hypot(f.r - float(x), f.g - float(y)); // seeds are column and row
                const float err = std::abs(got - exact[std::size_t(y) * w + x]);
                differing += err > 1e-3f;
                beyondOnePixel += err > 1.0f;
                largest = std::max(largest, err);
                // Sign of the normalised distance: inside at most 0.5, outside at least (half precision holds
                // d in steps of two pixels just above 0.5, so the first pixel outside may read 0.5).
                const Rgba d = at(distance, w, x, y, 2);
                const bool covered = shape.covered(x, y);
                if (covered)
                    EXPECT_LE(std::abs(d.r), 0.5f);
                else
                    EXPECT_GE(std::abs(d.r), 0.5f);
                if (!covered && exact[std::size_t(y) * w + x] > 3) {
                    EXPECT_GT(std::abs(d.r), 0.5f);
                }
                EXPECT_EQ(std::abs(d.g), 1.0f); // the nearest character's index
                // The input covers its pixels fully or not at all: both sign bits tell the coverage.
                ASSERT_EQ(std::signbit(d.r), covered) << x << "," << y;
                ASSERT_EQ(std::signbit(d.g), covered) << x << "," << y;
            }
        const double share = double(differing) / (w * h);
        std::printf("[ jfa      ] %-13s differing %.4f%%, largest error %.3f px\n", shape.name, 100 * share,
                    largest);
        EXPECT_LE(double(beyondOnePixel) / (w * h), 0.001);
    }
}

// The launch text at 1280 x 720: every pixel's flood distance against the exact transform of the same seeds.
TEST_F(DistanceField, LaunchTextAt720pIsWithinOnePixel) {
    const int w = 1280, h = 720;
    FontRendererGL font(testDevice());
    ASSERT_TRUE(font.Init(w, h));
    ASSERT_TRUE(font.LoadFont(kNotoCjkPath, 220));
    font.SetTextPosition(0.05f * w, 0.05f * h);
    font.SetTextBounds(0.9f * w, 0.9f * h);
    font.SetArrangeMode(2);
    font.SetText(U"Starloom");
    font.Render();
    sdf = std::make_unique<JFASDFRendererGL>(testDevice());
    ASSERT_TRUE(sdf->Init(w, h));
    sdf->SetInputTexture(font.GetOffscreenTexture());
    sdf->Run();
    const auto flood = sdf->GetSeedTexture()->readFloats();
    sdf->DrawSeed();
    const auto seeds = sdf->GetSeedTexture()->readFloats();
    std::vector<bool> isSeed(std::size_t(w) * h);
    for (std::size_t i = 0; i < isSeed.size(); ++i)
        isSeed[i] = seeds[i * 2] != -1.0f;
    const auto exact = exactDistancesFast(w, h, isSeed);
    int differing = 0, beyondOnePixel = 0;
    float largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba f = at(flood, w, x, y, 2);
            ASSERT_NE(f.r, -1.0f);
            const float err = std::abs(std::hypot(f.r - float(x), f.g - float(y)) -
                                       exact[std::size_t(y) * w + std::size_t(x)]);
            differing += err > 1e-3f;
            beyondOnePixel += err > 1.0f;
            largest = std::max(largest, err);
        }
    std::printf("[ jfa      ] launch text 1280x720: differing %.4f%%, beyond one pixel %.4f%%, largest error "
                "%.3f px\n",
                100.0 * differing / (w * h), 100.0 * beyondOnePixel / (w * h), largest);
    EXPECT_LE(double(beyondOnePixel) / (w * h), 0.001);
}

// Scratch textures made and dropped inside the run give the very distance field of the resident ones, and
// only that field outlives the run.
TEST(DistanceFieldOnDemand, SameFieldAndOnlyTheFieldRemains) {
    const int w = 96, h = 64;
    const auto input = makeRgba16f(w, h, textPixels(w, h, [](int x, int y) {
                                       return std::hypot(x - 40.0f, y - 30.0f) < 14 || (x > 70 && x < 80);
                                   }));
    JFASDFRendererGL kept(testDevice());
    ASSERT_TRUE(kept.Init(w, h));
    kept.SetInputTexture(input.get());
    kept.Run();
    JFASDFRendererGL onDemand(testDevice(), JFASDFRendererGL::Residency::OnDemand);
    ASSERT_TRUE(onDemand.Init(w, h));
    EXPECT_EQ(onDemand.GetDistanceTexture(), nullptr);
    onDemand.SetInputTexture(input.get());
    for (int run = 0; run < 2; ++run) { // the second run replaces the field of the first
        SCOPED_TRACE(run);
        onDemand.Run();
        EXPECT_EQ(onDemand.GetSeedTexture(), nullptr);
        ASSERT_NE(onDemand.GetDistanceTexture(), nullptr);
        EXPECT_EQ(onDemand.GetDistanceTexture()->readFloats(), kept.GetDistanceTexture()->readFloats());
    }
    onDemand.ReleaseTextures();
    EXPECT_EQ(onDemand.GetDistanceTexture(), nullptr);
    kept.ReleaseTextures(); // resident textures stay
    EXPECT_NE(kept.GetSeedTexture(), nullptr);
}

TEST(ExactTransform, FastMatchesBruteForce) {
    const int w = 60, h = 40;
    auto covered = [](int x, int y) {
        return std::hypot(x - 20.0f, y - 20.0f) < 9 || (x > 40 && y > 10 && y < 14);
    };
    const auto brute = exactDistances(w, h, covered);
    std::vector<bool> seed(std::size_t(w) * h);
    auto cov = [&](int x, int y) { return covered(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool rim = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    rim = rim || !cov(x + dx, y + dy);
            seed[std::size_t(y) * w + std::size_t(x)] = cov(x, y) && rim;
        }
    const auto fast = exactDistancesFast(w, h, seed);
    for (std::size_t i = 0; i < fast.size(); ++i)
        ASSERT_NEAR(fast[i], brute[i], 1e-3f) << i;
}

TEST_F(DistanceField, SeedsAreTheInnerRim) {
    const int w = 16, h = 16;
    run(w, h, [](int x, int y) { return (x >= 4 && x < 9 && y >= 4 && y < 9) || (x == 12 && y == 12); });
    // Run() leaves the flood result in the seed texture; the seed pass alone shows the seeds.
    sdf->DrawSeed();
    const auto seedPass = sdf->GetSeedTexture()->readFloats();
    EXPECT_EQ(at(seedPass, w, 12, 12, 2).r, 12.0f); // an isolated covered pixel is a seed (its column)
    EXPECT_EQ(at(seedPass, w, 4, 4, 2).r, 4.0f);    // a corner of the square
    EXPECT_EQ(at(seedPass, w, 4, 4, 2).g, 4.0f);    // and its row
    EXPECT_EQ(at(seedPass, w, 6, 6, 2).r, -1.0f);   // surrounded by covered pixels: no seed
    EXPECT_EQ(at(seedPass, w, 0, 0, 2).r, -1.0f);   // not covered
}

TEST_F(DistanceField, NoTextGivesFarDistanceAndNoCoverage) {
    const int w = 32, h = 24;
    run(w, h, [](int, int) { return false; });
    const auto flood = sdf->GetSeedTexture()->readFloats();
    const auto distance = sdf->GetDistanceTexture()->readFloats();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(at(flood, w, x, y, 2).r, -1.0f);
            const Rgba d = at(distance, w, x, y, 2);
            EXPECT_EQ(d.r, 1.0f);
            EXPECT_EQ(d.g, 0.0f);
            EXPECT_FALSE(std::signbit(d.g));
        }
}

// Partial coverage: a pixel counts as covered above red 0.5 and as fully covered only at exactly 1, and the
// two flags are kept apart; a zero value keeps its flag as a negative zero.
TEST_F(DistanceField, CoverageFlagsFollowTheTextsRed) {
    const int w = 24, h = 16;
    struct Case {
        float red;
        bool covered, full;
    };
    const Case cases[] = {
        {0.0f, false, false}, {0.5f, false, false}, {0.75f, true, false}, {1.0f, true, true}};
    std::vector<float> rgba(std::size_t(w) * h * 4, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 4;
            rgba[i] = cases[std::size_t(x / 6)].red; // four columns of six pixels, one case each
        }
    input = makeRgba16f(w, h, rgba);
    sdf = std::make_unique<JFASDFRendererGL>(testDevice());
    ASSERT_TRUE(sdf->Init(w, h));
    sdf->SetInputTexture(input.get());
    sdf->Run();
    const auto distance = sdf->GetDistanceTexture()->readFloats();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Case& c = cases[std::size_t(x / 6)];
            const Rgba d = at(distance, w, x, y, 2);
            ASSERT_EQ(std::signbit(d.r), c.covered) << x << "," << y;
            ASSERT_EQ(std::signbit(d.g), c.full) << x << "," << y;
            EXPECT_EQ(std::abs(d.g), 0.0f); // the only character has index 0
        }
}

} // namespace
