// Measures screenshots for the shell tests under the headless compositor, one "key value" line each:
//   picture_stats A.png          size, coverage (share of lit pixels), lit cells of a 4 x 4 grid
//   picture_stats A.png B.png    the same for A, and the share of pixels that changed from A to B
//   picture_stats --region X Y W H A.png [B.png]   the same within that rectangle (pixels, origin top left)
// A pixel is lit when a channel exceeds `litLevel`, changed when a channel moved by more than that.
// Exit status 2 when a picture cannot be read or the two differ in size.
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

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

// The measured rectangle; the whole picture unless --region names one.
struct Region {
    int x = 0, y = 0, width = -1, height = -1;
    // Clipped to the picture; false when nothing of it is left.
    bool clip(const Picture& p) {
        if (width < 0) width = p.width - x;
        if (height < 0) height = p.height - y;
        const int x1 = std::min(x + width, p.width), y1 = std::min(y + height, p.height);
        x = std::max(x, 0);
        y = std::max(y, 0);
        width = x1 - x;
        height = y1 - y;
        return width > 0 && height > 0;
    }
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
    Region r;
    int first = 1;
    if (argc >= 6 && std::string_view(argv[1]) == "--region") {
        r = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
        first = 6;
    }
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: picture_stats [--region X Y W H] A.png [B.png]\n");
        return 2;
    }
    Picture a;
    if (!load(argv[first], a)) return 2;
    if (!r.clip(a)) {
        std::fprintf(stderr, "picture_stats: the region lies outside the %dx%d picture\n", a.width, a.height);
        return 2;
    }
    std::array<long, grid * grid> cells{};
    long litCount = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (lit(a.at(x, y))) {
                ++litCount;
                ++cells[std::size_t((y - r.y) * grid / r.height * grid + (x - r.x) * grid / r.width)];
            }
    const double pixels = double(r.width) * r.height;
    const double cellPixels = pixels / (grid * grid);
    const long litCells =
        std::count_if(cells.begin(), cells.end(), [&](long n) { return n > cellLit * cellPixels; });
    std::printf("size %dx%d\ncoverage %.4f\ncells %ld\n", a.width, a.height, double(litCount) / pixels,
                litCells);
    if (argc - first == 2) {
        Picture b;
        if (!load(argv[first + 1], b)) return 2;
        if (b.width != a.width || b.height != a.height) {
            std::fprintf(stderr, "picture_stats: %s is %dx%d, %s %dx%d\n", argv[first], a.width, a.height,
                         argv[first + 1], b.width, b.height);
            return 2;
        }
        long changed = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const unsigned char* p = a.at(x, y);
                const unsigned char* q = b.at(x, y);
                if (std::abs(p[0] - q[0]) > litLevel || std::abs(p[1] - q[1]) > litLevel ||
                    std::abs(p[2] - q[2]) > litLevel)
                    ++changed;
            }
        std::printf("changed %.4f\n", double(changed) / pixels);
    }
    return 0;
}
