// The codec module: the part of video that calls FFmpeg, built as a shared object of its own
// (libstarloom_codecs.so) and loaded on first use. Linking FFmpeg into the program would map its libraries
// and their whole dependency tree at start-up, about 37 MB resident in every run, recording or not.
#pragma once

#include "VideoEncoder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace video {

// One open video file inside the module; VideoEncoder forwards to it. Destroying an unfinished one removes
// its file.
class EncoderBackend {
  public:
    virtual ~EncoderBackend() = default;
    virtual void addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) = 0;
    virtual void addAudio(std::span<const float> samples) = 0;
    virtual void finish(std::int64_t durationFrames) = 0;
    virtual void abandon() = 0;
    virtual const std::string& videoCodecName() const = 0;
    virtual bool hasAudio() const = 0;
    virtual int encodedWidth() const = 0;
    virtual int encodedHeight() const = 0;
};

// What the module hands the program: its two entry points. `note` is never null.
struct CodecModule {
    std::unique_ptr<EncoderBackend> (*openEncoder)(const VideoSpec& spec, NoteSink note);
    std::vector<float> (*decodeAudioFile)(const std::filesystem::path& file, AudioFormat format,
                                          std::int64_t maxFrames);
};

// The module's file name and the C symbol that returns its table.
inline constexpr const char* codecModuleFile = "libstarloom_codecs.so";
inline constexpr const char* codecModuleEntry = "starloom_codec_module";

// Loads the module on the first call (next to the executable, else in the installed library folder) and
// keeps it for the life of the process; throws VideoError with one line when it cannot be loaded.
const CodecModule& codecModule();
// Throws the VideoError of codecModule() when the module cannot be loaded, without keeping it loaded.
void checkCodecModule();

} // namespace video
