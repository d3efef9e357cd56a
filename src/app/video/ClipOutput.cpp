// See ClipOutput.h.
#include "ClipOutput.h"

#include "Encoders.h"

#include <algorithm>

namespace video {

namespace {
// One read in flight lets the GPU convert a frame while the next one is drawn; the other buffer holds the
// frame the encoder works on. The encoder takes far less time than drawing a frame, so a third buffer only
// costs memory (3.1 MB at 1080p; no slower in 300-frame 720p clips).
constexpr std::size_t readBackDepth = 2;
constexpr std::size_t framesHeldBack = 1;

// Video frames are converted to YUV 4:2:0 on the GPU (less to read back, no CPU conversion for 4:2:0
// encoders); GIF's palette is made from the RGB picture.
gpu::ReadBackFormat readBackFormat(Container container) {
    return container == Container::Gif ? gpu::ReadBackFormat::Rgba8 : gpu::ReadBackFormat::Yuv420;
}
} // namespace

ClipOutput::ClipOutput(gpu::Device& device, const VideoSpec& spec, std::optional<ClipSound> sound)
    : fps_(spec.fps), sound_(std::move(sound)),
      readBack_(device, spec.width, spec.height, readBackDepth, readBackFormat(spec.container)), writer_([&] {
          VideoSpec s = spec;
          if (sound_) s.audio = sound_->format;
          s.frames =
              readBack_.format() == gpu::ReadBackFormat::Yuv420 ? FrameFormat::Yuv420 : FrameFormat::Rgba8;
          // One H.264 encoding thread: the render, not the encoder, sets the pace, and each further
          // thread of x264's costs about 1.5 MB at 1080p (no slower in 300-frame 720p clips). VP9 and
          // ProRes, several times slower, take what they need.
          const Container c = spec.container;
          s.threads = c == Container::Mp4 || c == Container::Mkv ? 1 : 0;
          return s;
      }()) {}

ClipOutput::~ClipOutput() = default;

void ClipOutput::addFrame(const gpu::ColorTarget& drawable, bool inverted) {
    releaseReturned();
    if (readBack_.pending() - readBack_.handedOut() >= framesHeldBack) handOver(true);
    if (readBack_.pending() == readBack_.depth()) {
        // Every buffer is with the encoder or the GPU: the render waits for the encoder.
        writer_.waitForReturned(released_ + 1);
        releaseReturned();
        throwIfFailed();
    }
    readBack_.request(drawable, std::uint64_t(frames_), inverted && invertsOnRead());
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
    writer_.queueFrame({reinterpret_cast<const std::uint8_t*>(frame->pixels.data()), frame->pixels.size()},
                       index);
    throwIfFailed();
}

void ClipOutput::releaseReturned() {
    for (const std::uint64_t returned = writer_.framesReturned(); released_ < returned; ++released_)
        readBack_.release();
}

void ClipOutput::throwIfFailed() const {
    if (writer_.state() == VideoWriter::State::Failed) throw VideoError(writer_.error());
}

void ClipOutput::finish() {
    while (readBack_.handedOut() < readBack_.pending())
        handOver(true);
    writer_.finish(frames_);
    const bool done = writer_.wait();
    releaseReturned();
    if (!done) throw VideoError(writer_.error());
}

std::string ClipOutput::progress() const {
    return "encoder: " + std::to_string(writer_.framesEncoded()) + " frames written, " +
           std::to_string(writer_.framesQueued()) + " queued (" + writer_.videoCodecName() + ")";
}

} // namespace video
