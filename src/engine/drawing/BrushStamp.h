// What the drawing mode hands to the brush pass: the recorded stroke samples of the stamp style, the stamp
// record the renderer draws (48 bytes, laid out as the brush program reads it) and a fixed-capacity list of
// stamps, allocated once and refilled every frame.
#pragma once

#include "VecMath.h"

#include <cstddef>
#include <memory>
#include <span>

// One element of the drawing queue: a stamp recorded from the finger's path, alive for `life` ms.
struct StrokeSample {
    static constexpr float initialLifeMs = 10000;
    float x = 0, y = 0;
    float z = 0, w = 0; // always 0
    float r = 1, g = 1, b = 1;
    float life = initialLifeMs; // ms left
    float size = 0;             // pixels across
    float angle = 0;            // radians
    int kind = 0;               // brush tip 0..2
};

// One stamp: a quad of `size` pixels turned by `angle`, filled by tip `kind`, with colour and opacity.
struct BrushStamp {
    float4 position; // x, y in drawable pixels; z, w 0
    float4 color;    // r, g, b, a (a: opacity)
    float4 shape; // size (pixels across), angle (radians), kind (0 soft round, 1 bristle, 2 splatter), grain
};
static_assert(sizeof(BrushStamp) == 48);

enum BrushTip { SoftRound = 0, Bristle = 1, Splatter = 2 };

class BrushStampList {
  public:
    static constexpr std::size_t capacity = 16384;

    BrushStampList() : stamps(std::make_unique<BrushStamp[]>(capacity)) {}

    void clear() { count = 0; }
    // False (and nothing stored) once the list is full.
    bool push(const BrushStamp& stamp) {
        if (count == capacity) return false;
        stamps[count++] = stamp;
        return true;
    }
    std::size_t size() const { return count; }
    std::span<const BrushStamp> view() const { return {stamps.get(), count}; }

  private:
    std::unique_ptr<BrushStamp[]> stamps;
    std::size_t count = 0;
};
