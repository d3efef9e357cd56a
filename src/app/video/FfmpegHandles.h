// Owning handles for the FFmpeg objects of the codec module: each is a unique_ptr with the library's own
// free function, so every path out of a function releases what it made.
#pragma once

#include "VideoEncoder.h"

#include <cstdint> // before FFmpeg's headers, which need its constant macros in C++
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace video {

template <class T, void (*Free)(T**)> struct FreeByAddress {
    void operator()(T* p) const { Free(&p); }
};
template <class T, void (*Free)(T*)> struct FreeByValue {
    void operator()(T* p) const { Free(p); }
};

// An output context owns its file handle only while the encoder has it open (closed separately).
struct FreeFormatContext {
    void operator()(AVFormatContext* f) const {
        if (f->iformat) {
            avformat_close_input(&f);
        } else {
            avformat_free_context(f);
        }
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeByAddress<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, FreeByAddress<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeByAddress<AVPacket, av_packet_free>>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FreeFormatContext>;
using SwsContextPtr = std::unique_ptr<SwsContext, FreeByValue<SwsContext, sws_freeContext>>;
using SwrContextPtr = std::unique_ptr<SwrContext, FreeByAddress<SwrContext, swr_free>>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FreeByAddress<AVFilterGraph, avfilter_graph_free>>;
using InOutPtr = std::unique_ptr<AVFilterInOut, FreeByAddress<AVFilterInOut, avfilter_inout_free>>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FreeByValue<AVAudioFifo, av_audio_fifo_free>>;

// The libraries print warnings and progress of their own on stderr; this module reports in its own lines.
inline void quietLibraries() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

// The library's message for an error code.
inline std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

inline void check(int ret, const std::string& what) {
    if (ret < 0) throw VideoError(what + ": " + ffmpegError(ret));
}

namespace ffmpeg {
// decodeAudioFile of VideoEncoder.h, inside the codec module.
std::vector<float> decodeAudioFile(const std::filesystem::path& file, AudioFormat format,
                                   std::int64_t maxFrames);
} // namespace ffmpeg

} // namespace video
