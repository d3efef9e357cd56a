// ClipOutput: the frames of an offline render encoded into one video file as they are drawn. Frames are read
// back asynchronously and the writer encodes them straight from the read-back buffers, which go back into
// the ring as it finishes them; nothing is dropped (the render waits for the encoder when every buffer is
// taken). The sound under the clip is fed alongside, frame by frame, so the two stay in step.
#pragma once

#include "AsyncReadBack.h"
#include "VideoWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gpu {
class ColorTarget;
class Device;
} // namespace gpu

namespace video {

struct ClipSound {
    AudioFormat format;
    std::vector<float> samples; // interleaved, from the clip's start
};

class ClipOutput {
  public:
    // Throws VideoError when the file or the encoder cannot be opened.
    ClipOutput(gpu::Device& device, const VideoSpec& spec, std::optional<ClipSound> sound);
    ~ClipOutput();

    // Reads the drawable of the frame just drawn (the next frame in the clip). `inverted`: the drawable holds
    // the picture before its inversion (only where invertsOnRead()).
    void addFrame(const gpu::ColorTarget& drawable, bool inverted = false);
    // Whether addFrame can invert the picture as it reads it: every clip but a GIF, converted on the GPU.
    bool invertsOnRead() const { return readBack_.format() == gpu::ReadBackFormat::Yuv420; }
    // Encodes what is left and finalises the file; throws VideoError.
    void finish();
    // "encoder: N frames written, Q queued (codec)".
    std::string progress() const;

  private:
    // The oldest finished read to the writer.
    void handOver(bool wait);
    // The buffers of the frames the writer is done with back to the read-back.
    void releaseReturned();
    void throwIfFailed() const;

    int fps_;
    std::optional<ClipSound> sound_;
    std::size_t soundFed_ = 0; // sample frames handed to the writer
    std::int64_t frames_ = 0;
    std::uint64_t released_ = 0; // frames queued to the writer whose buffers went back
    gpu::AsyncReadBack readBack_;
    VideoWriter writer_; // after the read-back: stops reading its buffers before they go
};

} // namespace video
