// See FilterLibrary.h.
#include "FilterLibrary.h"

#include "LibrarySymbols.h"
#include "VideoEncoder.h"

#include <string>

#include <dlfcn.h>

namespace video {

// Returns the table of libavfilter functions, loaded once on first use and shared by every later
// caller.
const FilterLibrary& filterLibrary() {
    // A function-local static: C++ runs the lambda once, even with several threads calling; if it
    // throws, the static stays uninitialised and the next call tries again.
    static const FilterLibrary library = [] {
        // The major version the module was built against: its functions' signatures are those of the headers.
        const std::string name = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
        // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than at a
        // later call; RTLD_LOCAL keeps its symbols out of the global namespace.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw VideoError("the GIF palette filters are not available: " + std::string(dlerror()));
        FilterLibrary l;
        LibrarySymbols find(handle);
        find(l.graphAlloc, "avfilter_graph_alloc");
        find(l.graphFree, "avfilter_graph_free");
        find(l.getByName, "avfilter_get_by_name");
        find(l.graphCreateFilter, "avfilter_graph_create_filter");
        find(l.inOutAlloc, "avfilter_inout_alloc");
        find(l.inOutFree, "avfilter_inout_free");
        find(l.graphParse, "avfilter_graph_parse_ptr");
        find(l.graphConfig, "avfilter_graph_config");
        find(l.sinkGetFrame, "av_buffersink_get_frame");
        find(l.sourceAddFrame, "av_buffersrc_add_frame_flags");
        if (!find.complete())
            throw VideoError("the GIF palette filters are not available: no " + find.missing());
        return l;
    }();
    return library;
}

} // namespace video
