// Mp4Writer: an MP4 file holding an H.264 video track and optionally an Opus sound track, written as the
// samples come (a video sample is one encoded frame of length-prefixed NAL units, a sound sample one Opus
// packet), with the index moved in front of the samples when the file is finished so that players can start
// before a download ends. Frame times are whole frames at a fixed rate, with gaps where frames were left
// out; the video track starts at its first frame, the sound after its pre-skip samples. Write
// failures throw VideoError with the system's words (a full disk reads "No space left on device").
#pragma once

#include "VideoEncoder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace video {

class Boxes;

class Mp4Writer {
  public:
    // Creates `file` (replacing one that exists); throws VideoError. `name` is the file as reported in
    // messages.
    Mp4Writer(const std::filesystem::path& file, std::string name, int width, int height, int fps);
    ~Mp4Writer(); // closes the file as it stands
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // The stream's parameter sets (NAL units without start codes or length prefixes), before finish().
    void setParameterSets(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps);
    // The Opus track: its format (48 kHz, one or two channels) and the samples at its start that decoders
    // skip (the encoder's look-ahead). Before the first sample.
    void setSound(AudioFormat format, int preSkip);
    // One Opus packet, of which `samples` sample frames belong to the track.
    void addSoundSample(std::span<const std::uint8_t> frame, std::uint32_t samples);
    // One frame shown from frame `index` (indices increase) until the next.
    void addSample(std::span<const std::uint8_t> sample, std::int64_t index, bool keyframe);
    // Writes the index (the last frame lasts until `endIndex`) in front of the samples and closes the file.
    void finish(std::int64_t endIndex);

  private:
    void write(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> index(std::uint64_t shift, std::int64_t endIndex) const;
    void soundTrack(Boxes& b, std::uint64_t shift, bool wide, std::uint64_t total,
                    std::uint64_t millis) const;
    void soundEntry(Boxes& b) const;
    [[noreturn]] void fail() const;

    int fd_ = -1;
    std::string name_;
    int width_, height_, fps_;
    std::vector<std::uint8_t> sps_, pps_;
    std::uint64_t written_ = 0; // bytes in the file
    std::uint64_t mdatStart_ = 0;
    struct Sample {
        std::uint64_t offset;
        std::uint32_t size;
        std::int64_t index;
        bool keyframe;
    };
    std::vector<Sample> samples_;
    struct SoundSample {
        std::uint64_t offset;
        std::uint32_t size, samples;
    };
    std::optional<AudioFormat> sound_;
    int preSkip_ = 0;
    std::vector<SoundSample> soundSamples_;
};

} // namespace video
