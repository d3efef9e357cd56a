// Mp3Decoder: an MP3 file decoded by libmpg123 (opened on first use with dlopen; the audio mixer maps it
// anyway) and converted to a chosen rate and channel count, so that clips with our own music tracks need no
// codec module. Other formats go through decodeAudioFile (AudioDecoder.h).
#pragma once

#include "VideoEncoder.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace video {

// At most `maxFrames` sample frames from the start of the file, interleaved; throws VideoError with one
// line when libmpg123 is missing or the file cannot be opened or decoded.
std::vector<float> decodeMp3File(const std::filesystem::path& file, AudioFormat format,
                                 std::int64_t maxFrames);

} // namespace video
