// The H.264 encoder for MP4 files: libx264 through its own interface (X264Library.h) into an MP4 written
// here (Mp4Writer.h), with the sound (if any) encoded to Opus by libopus (OpusTrack.h), so that recording
// loads no FFmpeg library. It
// takes the GPU's YUV 4:2:0 frames where they lie (x264 copies each picture into its own frame before the
// encode call returns) and uses the VideoSpec's preset, tune, quality and x264 settings as FFmpeg's path
// would, without B-frames (frames are stored in display order).
#pragma once

#include "CodecModule.h"

#include <memory>

namespace video {

struct X264Library;

// Whether this encoder writes the file a VideoSpec asks for: an MP4 of YUV frames, H.264 chosen, and for
// sound libopus available.
bool ownH264Encoder(const VideoSpec& spec);
// Opens the encoder and creates the (temporary) file; throws VideoError.
std::unique_ptr<EncoderBackend> openX264Encoder(const VideoSpec& spec, const X264Library& x264);

} // namespace video
