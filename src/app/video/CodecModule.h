// The codec module: the part of video that calls FFmpeg, a shared object of its own (libstarloom_codecs.so)
// linked to FFmpeg's libraries and loaded on the first video. Linked into the program, those libraries and
// their dependencies would be mapped in every run, recording or not.
#pragma once

#include "VideoEncoder.h"

namespace video {

// What the module hands the program. `note` is never null; checkSpec returns "" when the settings can be
// written, else why not.
struct CodecModule {
    std::unique_ptr<VideoEncoder> (*openEncoder)(const VideoSpec& spec, NoteSink note);
    std::string (*checkSpec)(const VideoSpec& spec);
    std::vector<float> (*decodeAudioFile)(const std::filesystem::path& file, AudioFormat format,
                                          std::int64_t maxFrames);
};

// The module's file name and the C symbol that returns its table.
inline constexpr const char* codecModuleFile = "libstarloom_codecs.so";
inline constexpr const char* codecModuleEntry = "starloom_codec_module";

} // namespace video
