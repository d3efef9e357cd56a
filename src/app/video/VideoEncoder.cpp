// See VideoEncoder.h: the container choice, and the encoder's calls handed to the codec module.
#include "VideoEncoder.h"

#include "CodecModule.h"
#include "Log.h"
#include "X264Encoder.h"
#include "X264Library.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace video {

std::optional<Container> containerFor(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mp4") return Container::Mp4;
    if (ext == ".gif") return Container::Gif;
    return std::nullopt;
}

namespace {

void defaultNote(const std::string& line) {
    logging::system.warn("%s", line.c_str());
}

// An MP4 of the GPU's frames goes through libx264 (and libopus for its sound); everything
// else (GIF, other codecs, RGBA frames, no libx264) through the codec module.
std::unique_ptr<EncoderBackend> openBackend(const VideoSpec& spec, NoteSink note) {
    if (spec.fps < 1 || spec.fps > 1000)
        throw VideoError("the frame rate must be 1 to 1000 frames per second");
    if (ownH264Encoder(spec))
        if (const X264Library* x264 = x264Library()) return openX264Encoder(spec, *x264);
    return codecModule().openEncoder(spec, note ? note : defaultNote);
}

} // namespace

void requireEncoder(const VideoSpec& spec) {
    if (ownH264Encoder(spec) && x264Library()) return;
    codecModule();
}

VideoEncoder::VideoEncoder(const VideoSpec& spec, NoteSink note) : backend_(openBackend(spec, note)) {}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) {
    backend_->addFrame(pixels, index);
}
void VideoEncoder::addAudio(std::span<const float> samples) {
    backend_->addAudio(samples);
}
void VideoEncoder::finish(std::int64_t durationFrames) {
    backend_->finish(durationFrames);
}
void VideoEncoder::abandon() {
    backend_->abandon();
}
const std::string& VideoEncoder::videoCodecName() const {
    return backend_->videoCodecName();
}
bool VideoEncoder::hasAudio() const {
    return backend_->hasAudio();
}
int VideoEncoder::encodedWidth() const {
    return backend_->encodedWidth();
}
int VideoEncoder::encodedHeight() const {
    return backend_->encodedHeight();
}

} // namespace video
