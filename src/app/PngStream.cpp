// See PngStream.h.
#include "PngStream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// Lets File close the stream on every exit path; writePngBands releases it instead when it needs
// fclose's result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class Deflater {
  public:
    // Uses compression level 6. deflateEnd runs only after a successful init, and copying is
    // deleted so one z_stream is never ended twice.
    Deflater() { ok_ = deflateInit(&z_, 6) == Z_OK; }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return z_; }

  private:
    z_stream z_{};
    bool ok_ = false;
};

void putBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// A chunk is its length (big-endian), its four-letter type, the data, and a CRC-32 over type and
// data but not the length. With size 0, as for IEND, the CRC covers the type alone.
bool writeChunk(std::FILE* f, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 8> head{};
    putBE32(head.data(), static_cast<std::uint32_t>(size));
    std::copy(type, type + 4, head.begin() + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    std::array<std::uint8_t, 4> tail{};
    putBE32(tail.data(), static_cast<std::uint32_t>(crc));
    return std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) &&
           std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
}

int paeth(int a, int b, int c) {
    // Predicts the neighbour nearest to a + b - c, preferring a, then b, on ties. For a=10, b=20,
    // c=15: p=15, distances 5, 5 and 0, so c is chosen.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Writes the filter type and the filtered row into `out` (1 + row.size() bytes), choosing among the five
// PNG filters the one whose bytes, read as signed, have the smallest sum of magnitudes.
void filterRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
               std::array<std::vector<std::uint8_t>, 5>& candidates, std::span<std::uint8_t> out) {
    constexpr int bpp = 4;
    const std::size_t n = row.size();
    long best = -1;
    int bestType = 0;
    for (int type = 0; type < 5; ++type) {
        std::uint8_t* c = candidates[type].data();
        long cost = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // a is the byte one pixel (4 bytes) to the left, b the byte above, and d the byte
            // above-left. At the first pixel a and d are 0, and on the first row `above` is all
            // zeros.
            const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], d = i >= bpp ? above[i - bpp] : 0;
            const int predicted = type == 0   ? 0
                                  : type == 1 ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                              : paeth(a, b, d);
            // The difference wraps modulo 256; the decoder adds the prediction back with the same
            // wrap.
            c[i] = static_cast<std::uint8_t>(row[i] - predicted);
            // Each byte is read as signed, so 255 (that is, -1) costs 1 rather than 255, and rows
            // of small differences score low.
            cost += std::abs(static_cast<int>(static_cast<std::int8_t>(c[i])));
        }
        // The strict less-than keeps the lowest filter type on ties.
        if (best < 0 || cost < best) {
            best = cost;
            bestType = type;
        }
    }
    out[0] = static_cast<std::uint8_t>(bestType);
    std::copy(candidates[bestType].begin(), candidates[bestType].end(), out.begin() + 1);
}

bool writeAll(std::FILE* f, int width, int height, int bandRows, BandOrder order, const BandSource& source) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // IHDR bytes 10 to 12 stay zero: deflate compression, standard filtering, no interlace.
    std::array<std::uint8_t, 13> ihdr{};
    putBE32(ihdr.data(), static_cast<std::uint32_t>(width));
    putBE32(ihdr.data() + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 6; // RGBA
    if (std::fwrite(signature, 1, sizeof signature, f) != sizeof signature ||
        !writeChunk(f, "IHDR", ihdr.data(), ihdr.size())) {
        return false;
    }

    Deflater deflater;
    if (!deflater.ok()) return false;
    z_stream& z = deflater.stream();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // One band buffer is reused for every call; the last band may fill only its first count rows.
    std::vector<std::byte> band(stride * static_cast<std::size_t>(bandRows));
    std::vector<std::uint8_t> previous(stride, 0), filtered(stride + 1);
    std::array<std::vector<std::uint8_t>, 5> candidates;
    for (auto& c : candidates)
        c.resize(stride);
    // Deflate output is gathered here, so each IDAT chunk holds at most 65536 bytes.
    std::vector<std::uint8_t> out(1 << 16);

    // Deflates `input` and writes an IDAT chunk whenever the output buffer is full (and at the end).
    const auto push = [&](std::span<const std::uint8_t> input, int flush) {
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int status = deflate(&z, flush);
            // Only Z_STREAM_ERROR is fatal; other statuses fall through to the loop test.
            if (status == Z_STREAM_ERROR) return false;
            const std::size_t produced = out.size() - z.avail_out;
            if (produced > 0 && !writeChunk(f, "IDAT", out.data(), produced)) return false;
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        return true;
    };

    for (int first = 0; first < height; first += bandRows) {
        const int count = std::min(bandRows, height - first);
        const std::span<std::byte> rows(band.data(), stride * static_cast<std::size_t>(count));
        source(first, count, rows);
        for (int k = 0; k < count; ++k) {
            // BottomRowFirst bands are read from their end, so rows still reach the encoder from
            // the top down: with count 3, k = 0 takes slot 2.
            const int slot = order == BandOrder::TopRowFirst ? k : count - 1 - k;
            const auto* row = reinterpret_cast<const std::uint8_t*>(rows.data()) + stride * slot;
            filterRow({row, stride}, previous, candidates, filtered);
            if (!push(filtered, Z_NO_FLUSH)) return false;
            // The unfiltered row is kept, since every filter predicts from the raw bytes of the
            // row above.
            std::copy(row, row + stride, previous.begin());
        }
    }
    // Z_FINISH drains everything deflate still holds into the last IDAT chunks, before the empty
    // IEND chunk.
    return push({}, Z_FINISH) && writeChunk(f, "IEND", nullptr, 0);
}

} // namespace

bool writePngBands(const std::filesystem::path& file, int width, int height, int bandRows, BandOrder order,
                   const BandSource& source) {
    // Bad sizes are refused before any file is opened or created.
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || bandRows < 1) return false;
    bool ok = false;
    {
        File f(std::fopen(file.c_str(), "wb"));
        if (!f) return false;
        // If the source throws, the file is closed and removed before the exception passes on to
        // the caller.
        try {
            ok = writeAll(f.get(), width, height, bandRows, order, source) && std::fflush(f.get()) == 0;
        } catch (...) {
            f.reset();
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            throw;
        }
        // release hands the stream to fclose so it is closed only once. A failed close also counts
        // as failure, and the file is then removed.
        ok = std::fclose(f.release()) == 0 && ok;
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return ok;
}
