// ClipOutput: the frames of an offline render encoded into one MP4 or GIF as they are drawn. Frames are read
// back asynchronously and handed to a VideoWriter that never drops (the render waits for the encoder when
// its queue is full); the sound under the clip is fed alongside, frame by frame, so the two stay in step.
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

    // Reads the drawable of the frame just drawn (the next frame in the clip).
    void addFrame(const gpu::ColorTarget& drawable);
    // Encodes what is left and finalises the file; throws VideoError.
    void finish();
    // "encoder: N frames written, Q queued (codec)".
    std::string progress() const;

  private:
    void handOver(bool wait);

    int fps_;
    std::optional<ClipSound> sound_;
    std::size_t soundFed_ = 0; // sample frames handed to the writer
    std::int64_t frames_ = 0;
    gpu::AsyncReadBack readBack_;
    VideoWriter writer_;
};

} // namespace video
