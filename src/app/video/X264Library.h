// X264Library: the functions of libx264 that the H.264 encoder uses, opened on first use with dlopen (the
// major version the program was built against), so that runs without video never map the library.
#pragma once

#include <cstdint>

extern "C" {
#include <x264.h>
}

namespace video {

struct X264Library {
    int (*paramDefaultPreset)(x264_param_t*, const char* preset, const char* tune) = nullptr;
    int (*paramParse)(x264_param_t*, const char* name, const char* value) = nullptr;
    x264_t* (*encoderOpen)(x264_param_t*) = nullptr;
    int (*encoderHeaders)(x264_t*, x264_nal_t** nals, int* count) = nullptr;
    int (*encoderEncode)(x264_t*, x264_nal_t** nals, int* count, x264_picture_t* in,
                         x264_picture_t* out) = nullptr;
    int (*encoderDelayedFrames)(x264_t*) = nullptr;
    void (*encoderClose)(x264_t*) = nullptr;
    void (*pictureInit)(x264_picture_t*) = nullptr;
};

// The library, opened on the first call and kept for the life of the process; null when it (or one of its
// functions) is not there.
const X264Library* x264Library();

} // namespace video
