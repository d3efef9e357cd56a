// VideoEncoder: one video file written synchronously through FFmpeg's libraries. MP4 holds H.264 (yuv420p,
// constant quality, index at the front) or, when the installed libraries have no H.264 encoder, MPEG-4 Part
// 2, plus an optional sound track; GIF gets a palette made from the whole clip. The file is written under a
// temporary name and renamed when finished, so a failed or abandoned file never shows under the final name.
// The FFmpeg side lives in the codec module (CodecModule.h), loaded by the first encoder or decoder that
// needs it; an MP4 of the GPU's YUV frames is written by libx264 and, for an Opus sound track, libopus
// (X264Encoder.h). The codec module's sound track is AAC.
#pragma once

#include "Yuv420Layout.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace video {

// One line saying what went wrong (opening, encoding or writing).
struct VideoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Container { Mp4, Gif };

// What addFrame is handed: RGBA8 rows bottom-up, as GL reads them, or the planar YUV 4:2:0 of
// gpu::Yuv420Layout (top row first, converted on the GPU), which MP4 encodes without converting; GIF takes
// RGBA8 only.
enum class FrameFormat { Rgba8, Yuv420 };

// The container a file name asks for by its extension (case-insensitive); none for anything else.
std::optional<Container> containerFor(const std::filesystem::path& file);

struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;
};

struct VideoSpec {
    std::filesystem::path file;
    Container container = Container::Mp4;
    int width = 0; // of the frames handed in; MP4 encodes the largest even size inside (a row/column cropped)
    int height = 0;
    int fps = 30;
    int crf = 19; // constant quality: lower is better; fine lines need a low value
    // H.264 speed/size trade-off. On a software-rendered machine the encoder shares the cores with the
    // renderer; "superfast" keeps its cost near a fifth of the render's.
    std::string preset = "superfast";
    // H.264 tuning. "zerolatency" (no B-frames, no frame look-ahead, threads working on slices of one frame)
    // holds one frame in the encoder instead of several: about 125 MB less at 1920x1080 for files about 8 %
    // larger at the same quality.
    std::string tune = "zerolatency";
    // Settings on top of the preset (libx264 only). Without sub-pixel refinement and weighted prediction the
    // encoder keeps no interpolated or weighted copies of the reference frame: about 16 MB less at 1920x1080
    // for files about 2 % larger at the same quality ("ultrafast" needs as little but makes them 37 %
    // larger).
    std::string x264Params = "subme=0:weightp=0";
    std::string videoCodec;           // an encoder name instead of the automatic choice (tests, fallbacks)
    std::optional<AudioFormat> audio; // MP4 only: a sound track from interleaved float samples
    int threads = 0;                  // encoder threads; 0 lets the encoder choose
    FrameFormat frames = FrameFormat::Rgba8;
};

// The bytes of one frame handed to addFrame.
inline std::size_t frameBytes(const VideoSpec& spec) {
    if (spec.frames == FrameFormat::Yuv420) return gpu::yuv420Layout(spec.width, spec.height).bytes;
    return std::size_t(spec.width) * std::size_t(spec.height) * 4;
}

// Throws VideoError (one line) when nothing installed can write the file the VideoSpec asks for; loads what
// it needs, so that a run can check this before it renders anything.
void requireEncoder(const VideoSpec& spec);

// Where the fallback line and other notes go; stderr when unset.
using NoteSink = void (*)(const std::string& line);

class EncoderBackend;

class VideoEncoder {
  public:
    // Opens the encoders and creates the (temporary) file; throws VideoError (also when the codec module
    // cannot be loaded).
    explicit VideoEncoder(const VideoSpec& spec, NoteSink note = nullptr);
    // Abandons an unfinished file (removed).
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame of the VideoSpec's size and frame format, shown at `index / fps` seconds. Indices must
    // increase; gaps are allowed (the previous frame stays up).
    void addFrame(std::span<const std::uint8_t> pixels, std::int64_t index);
    // Interleaved float samples of the audio format, appended to the track; ignored without an audio track.
    void addAudio(std::span<const float> samples);
    // Flushes the encoders, writes the index and renames the file into place; throws VideoError (the
    // temporary file is then removed). `durationFrames`: the audio track is cut to this many frames' time.
    void finish(std::int64_t durationFrames);
    // Gives up on the file: closes and removes it. Nothing more can be added.
    void abandon();

    const std::string& videoCodecName() const;
    bool hasAudio() const;
    int encodedWidth() const;
    int encodedHeight() const;

  private:
    std::unique_ptr<EncoderBackend> backend_; // the codec module's encoder
};

} // namespace video
