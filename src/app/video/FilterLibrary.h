// FilterLibrary: FFmpeg's filter library, opened only when a GIF is written (its palette filters are the
// only filters used). Linked into the module it would be mapped with all of its own dependencies for every
// MP4 too, about 11 MB resident while recording.
#pragma once

#include <cstdint> // before FFmpeg's headers, which need its constant macros in C++

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace video {

// The filter library's functions this module calls, found once.
struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
    decltype(&avfilter_inout_alloc) inOutAlloc = nullptr;
    decltype(&avfilter_inout_free) inOutFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) graphParse = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&av_buffersink_get_frame) sinkGetFrame = nullptr;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrame = nullptr;
};

// Opens the library on first use and keeps it for the life of the process; throws VideoError when it or one
// of its functions is missing (a later call tries again).
const FilterLibrary& filterLibrary();

} // namespace video
