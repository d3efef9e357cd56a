// Video files: the containers we write (chosen by the file's extension), what an encoder is asked for, and
// the encoder itself. Every file is written by FFmpeg's libraries inside the codec module (CodecModule.h),
// which the program loads the first time a video is made, so runs without video never map them. A file is
// written under a temporary name and renamed when finished: a failed or abandoned file never shows under
// its final name.
#pragma once

#include "Yuv420Layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace video {

// One line saying what went wrong (opening, encoding or writing).
struct VideoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Container { Mp4, Mov, Webm, Mkv, Gif };

// What each container holds: FFmpeg's muxer and encoder names. The fallback video encoder is taken when the
// first is not installed (and a line says so); a container without sound ("") drops the audio.
struct ContainerFormat {
    Container container;
    std::string_view extension, muxer, video, fallbackVideo, audio;
};
inline constexpr std::array<ContainerFormat, 5> containerFormats{{
    {Container::Mp4, ".mp4", "mp4", "libx264", "mpeg4", "aac"},      // phones, the web, upload forms
    {Container::Mov, ".mov", "mov", "prores_ks", "", "pcm_s16le"},   // editors: ProRes 422 HQ
    {Container::Webm, ".webm", "webm", "libvpx-vp9", "", "libopus"}, // web pages
    {Container::Mkv, ".mkv", "matroska", "libx264", "mpeg4", "aac"}, //
    {Container::Gif, ".gif", "gif", "gif", "", ""},                  // short loops, palette of the clip
}};
constexpr const ContainerFormat& formatOf(Container container) {
    return containerFormats[std::size_t(container)];
}

// The container a file name asks for by its extension (case-insensitive); none for anything else.
std::optional<Container> containerFor(const std::filesystem::path& file);

// What addFrame is handed: RGBA8 rows bottom-up, as GL reads them, or the planar YUV 4:2:0 of
// gpu::Yuv420Layout (top row first, BT.601 limited range, converted on the GPU). GIF takes RGBA8 only.
enum class FrameFormat { Rgba8, Yuv420 };

struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;
};

struct VideoSpec {
    std::filesystem::path file;
    Container container = Container::Mp4;
    int width = 0; // of the frames handed in; 4:2:0 codecs encode the largest even size inside
    int height = 0;
    int fps = 30;
    int crf = 19; // constant quality of H.264 and VP9: lower is better; fine lines need a low value
    // H.264 speed/size trade-off. On a software-rendered machine the encoder shares the cores with the
    // renderer; "superfast" keeps its cost near a fifth of the render's.
    std::string preset = "superfast";
    std::string videoCodec;           // an encoder name instead of the container's (tests)
    std::optional<AudioFormat> audio; // a sound track from interleaved float samples
    int threads = 0;                  // encoder threads; 0 lets the encoder choose
    FrameFormat frames = FrameFormat::Rgba8;
    // A recording as it happens: the encoder may switch to a faster setting mid-file (speedUp), so H.264
    // carries its parameter sets in the stream and VP9 encodes in real-time mode.
    bool live = false;
};

// The bytes of one frame handed to addFrame.
inline std::size_t frameBytes(const VideoSpec& spec) {
    if (spec.frames == FrameFormat::Yuv420) return gpu::yuv420Layout(spec.width, spec.height).bytes;
    return std::size_t(spec.width) * std::size_t(spec.height) * 4;
}

// Where the fallback line and other notes go; the log's warning level when unset.
using NoteSink = void (*)(const std::string& line);

// One open video file. Destroying an unfinished one removes its file.
class VideoEncoder {
  public:
    virtual ~VideoEncoder() = default;
    // One frame of the video's size and format, shown at `index / fps` seconds. Indices must increase; gaps
    // are allowed (the previous frame stays up).
    virtual void addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) = 0;
    // Interleaved float samples of the video's audio format; ignored without an audio track.
    virtual void addAudio(std::span<const float> samples) = 0;
    // Flushes the encoders, cuts (or pads) the sound to `durationFrames` frames' time, writes the index and
    // renames the file into place; throws VideoError (the file is then removed).
    virtual void finish(std::int64_t durationFrames) = 0;
    // Gives up on the file: closes and removes it.
    virtual void abandon() = 0;
    // A live encoder that falls behind: the next frames go to a faster setting of the same codec (a new
    // key frame). False when there is none.
    virtual bool speedUp() = 0;
    virtual const std::string& videoCodecName() const = 0;
    virtual bool hasAudio() const = 0;
};

// Opens the encoders and creates the temporary file; throws VideoError (also when the codec module cannot
// be loaded).
std::unique_ptr<VideoEncoder> openVideoEncoder(const VideoSpec& spec, NoteSink note = nullptr);
// Throws VideoError (one line) when such a video cannot be written here: no codec module, or no muxer or
// encoder for it in the installed libraries. Opens nothing, so a run can check before it renders anything.
void requireEncoder(const VideoSpec& spec);
// At most `maxFrames` sample frames (one sample per channel each) from the start of a sound file in any
// format libavformat reads, interleaved; throws VideoError with one line when it holds no decodable audio.
std::vector<float> decodeAudioFile(const std::filesystem::path& file, AudioFormat format,
                                   std::int64_t maxFrames);

} // namespace video
