// Measures screenshots for the shell tests under the headless compositor, one "key value" line each:
//   picture_stats A.png          size, coverage (share of lit pixels), lit cells of a 4 x 4 grid
//   picture_stats A.png B.png    the same for A, and the share of pixels that changed from A to B
// A pixel is lit when a channel exceeds `litLevel`, changed when a channel moved by more than that.
// Exit status 2 when a picture cannot be read or the two differ in size.
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Above the grey (64) a compositor shows where no surface is.
constexpr int litLevel = 96;
constexpr int grid = 4;
constexpr double cellLit = 0.002; // a cell counts as lit from this share of lit pixels

struct Picture {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, decltype(&stbi_image_free)> rgb{nullptr, stbi_image_free};
    const unsigned char* at(int x, int y) const { return rgb.get() + (std::size_t(y) * width + x) * 3; }
};

bool load(const char* file, Picture& p) {
    int channels = 0;
    p.rgb.reset(stbi_load(file, &p.width, &p.height, &channels, 3));
    if (!p.rgb) std::fprintf(stderr, "picture_stats: cannot read %s: %s\n", file, stbi_failure_reason());
    return p.rgb != nullptr;
}

bool lit(const unsigned char* px) {
    return std::max({px[0], px[1], px[2]}) > litLevel;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: picture_stats A.png [B.png]\n");
        return 2;
    }
    Picture a;
    if (!load(argv[1], a)) return 2;
    std::array<long, grid * grid> cells{};
    long litCount = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (lit(a.at(x, y))) {
                ++litCount;
                ++cells[std::size_t(y * grid / a.height * grid + x * grid / a.width)];
            }
    const double cellPixels = double(a.width) * a.height / (grid * grid);
    const long litCells =
        std::count_if(cells.begin(), cells.end(), [&](long n) { return n > cellLit * cellPixels; });
    std::printf("size %dx%d\ncoverage %.4f\ncells %ld\n", a.width, a.height,
                double(litCount) / (double(a.width) * a.height), litCells);
    if (argc == 3) {
        Picture b;
        if (!load(argv[2], b)) return 2;
        if (b.width != a.width || b.height != a.height) {
            std::fprintf(stderr, "picture_stats: %s is %dx%d, %s %dx%d\n", argv[1], a.width, a.height,
                         argv[2], b.width, b.height);
            return 2;
        }
        long changed = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned char* p = a.at(x, y);
                const unsigned char* q = b.at(x, y);
                if (std::abs(p[0] - q[0]) > litLevel || std::abs(p[1] - q[1]) > litLevel ||
                    std::abs(p[2] - q[2]) > litLevel)
                    ++changed;
            }
        std::printf("changed %.4f\n", double(changed) / (double(a.width) * a.height));
    }
    return 0;
}
