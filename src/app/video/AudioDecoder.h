// Decoding a sound file (any format the installed FFmpeg libraries read) into interleaved float samples at a
// chosen rate and channel count, for the audio track of rendered clips.
#pragma once

#include "VideoEncoder.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace video {

// At most `maxFrames` sample frames (one sample per channel each) from the start of the file; throws
// VideoError with one line when the file cannot be opened or holds no decodable audio.
std::vector<float> decodeAudioFile(const std::filesystem::path& file, AudioFormat format,
                                   std::int64_t maxFrames);

} // namespace video
