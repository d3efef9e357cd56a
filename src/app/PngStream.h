// A PNG writer that takes the picture a band of rows at a time, so a large frame is never held whole in
// memory: RGBA8, 8 bits a channel, each row filtered with the filter that makes it cheapest to compress
// (smallest sum of absolute filtered bytes), deflated as it arrives, IDAT chunks written as the output fills.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>

enum class BandOrder {
    TopRowFirst,    // row `first` at the start of the band
    BottomRowFirst, // row `first + count - 1` at the start of the band (GL's read-back order)
};

// Fills `out` with `count` rows of width * 4 bytes: the picture's rows first .. first + count - 1, counted
// from the top, stored in the band's order.
using BandSource = std::function<void(int first, int count, std::span<std::byte> out)>;

// Writes a width x height PNG asking `source` for bands of up to `bandRows` rows from the top down. False
// when the file cannot be written (the partial file is removed) or the size is not 1..65535 on each side.
bool writePngBands(const std::filesystem::path& file, int width, int height, int bandRows, BandOrder order,
                   const BandSource& source);
