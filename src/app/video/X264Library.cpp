// See X264Library.h.
#include "X264Library.h"

#include "LibrarySymbols.h"

#include <string>

#include <dlfcn.h>

namespace video {

const X264Library* x264Library() {
    static const X264Library* const library = []() -> const X264Library* {
        static X264Library l;
        // The build number is the library's ABI version: its structures are those of the headers.
        const std::string build = std::to_string(X264_BUILD);
        void* handle = dlopen(("libx264.so." + build).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        LibrarySymbols find(handle);
        find(l.paramDefaultPreset, "x264_param_default_preset");
        find(l.paramParse, "x264_param_parse");
        find(l.encoderOpen, "x264_encoder_open_" + build); // the open function carries the build number
        find(l.encoderHeaders, "x264_encoder_headers");
        find(l.encoderEncode, "x264_encoder_encode");
        find(l.encoderDelayedFrames, "x264_encoder_delayed_frames");
        find(l.encoderClose, "x264_encoder_close");
        find(l.pictureInit, "x264_picture_init");
        return find.complete() ? &l : nullptr;
    }();
    return library;
}

} // namespace video
