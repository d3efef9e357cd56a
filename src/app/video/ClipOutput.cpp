// See ClipOutput.h.
#include "ClipOutput.h"

#include "Encoders.h"

#include <algorithm>
#include <cstring>

namespace video {

namespace {
// A read-back two frames deep lets the GPU finish a frame while the next one is drawn.
constexpr std::size_t readBackDepth = 3;
constexpr std::size_t framesHeldBack = 2;

// MP4 frames are converted to the encoder's YUV 4:2:0 on the GPU (less to read back, no CPU conversion);
// GIF's palette is made from the RGB picture.
gpu::ReadBackFormat readBackFormat(Container container) {
    return container == Container::Mp4 ? gpu::ReadBackFormat::Yuv420 : gpu::ReadBackFormat::Rgba8;
}
} // namespace

ClipOutput::ClipOutput(gpu::Device& device, const VideoSpec& spec, std::optional<ClipSound> sound)
    : fps_(spec.fps), sound_(std::move(sound)),
      readBack_(device, spec.width, spec.height, readBackDepth, readBackFormat(spec.container)),
      writer_(
          [&] {
              VideoSpec s = spec;
              if (sound_) s.audio = sound_->format;
              s.frames = readBack_.format() == gpu::ReadBackFormat::Yuv420 ? FrameFormat::Yuv420
                                                                           : FrameFormat::Rgba8;
              return s;
          }(),
          VideoWriter::WhenFull::Wait) {}

ClipOutput::~ClipOutput() = default;

void ClipOutput::addFrame(const gpu::ColorTarget& drawable) {
    if (readBack_.pending() >= framesHeldBack) handOver(true);
    readBack_.request(drawable, std::uint64_t(frames_));
    ++frames_;
}

void ClipOutput::handOver(bool wait) {
    const auto frame = readBack_.oldest(wait);
    if (!frame) return;
    const std::int64_t index = std::int64_t(frame->tag);
    if (sound_ && writer_.hasAudio()) {
        // The sound up to the end of this frame goes in before the frame.
        const std::size_t channels = std::size_t(sound_->format.channels);
        const std::size_t until = std::min(std::size_t((index + 1) * sound_->format.sampleRate / fps_),
                                           sound_->samples.size() / channels);
        if (until > soundFed_) {
            writer_.addAudio(std::span<const float>(sound_->samples)
                                 .subspan(soundFed_ * channels, (until - soundFed_) * channels));
            soundFed_ = until;
        }
    }
    const std::span<std::uint8_t> slot = writer_.beginFrame();
    if (slot.size() == frame->pixels.size()) {
        std::memcpy(slot.data(), frame->pixels.data(), slot.size());
        writer_.commitFrame(index);
    }
    readBack_.release();
    if (writer_.state() == VideoWriter::State::Failed) throw VideoError(writer_.error());
}

void ClipOutput::finish() {
    while (readBack_.pending() > 0)
        handOver(true);
    writer_.finish(frames_);
    if (!writer_.wait()) throw VideoError(writer_.error());
}

std::string ClipOutput::progress() const {
    return "encoder: " + std::to_string(writer_.framesEncoded()) + " frames written, " +
           std::to_string(writer_.framesQueued()) + " queued (" + writer_.videoCodecName() + ")";
}

} // namespace video
