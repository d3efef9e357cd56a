// Test helper: decodes a written clip with libavformat/libavcodec and reports what a player would see: the
// codecs, size, frame count and rate, each frame's mean luma, the last frame as RGBA (rows top-down), and
// the sound as interleaved float samples with the time each track starts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

struct ProbedClip {
    bool opened = false;
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    int frames = 0;
    AVRational rate{0, 1};
    double videoSeconds = 0;               // up to the end of the last frame (frames may be spaced unevenly)
    double audioSeconds = 0;               // decoded samples / sample rate
    double videoStart = 0, audioStart = 0; // when the first decoded frame of each track is shown or heard
    int audioFrameSize = 0;
    int sampleRate = 0, channels = 0;
    std::vector<float> audio; // interleaved, as decoded (with the container's start trimming applied)
    std::vector<std::uint8_t> lastFrame; // RGBA, top row first
    std::vector<double> meanLuma;        // per frame in decoding order, YUV frames only (0-255)
};

inline ProbedClip probeClip(const std::filesystem::path& file) {
    ProbedClip out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(format, nullptr);
    out.opened = true;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoders[2] = {nullptr, nullptr};
    const int streams[2] = {video, audio};
    for (int k = 0; k < 2; ++k) {
        if (streams[k] < 0) continue;
        const AVCodecParameters* par = format->streams[streams[k]]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoders[k] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[k], par);
        // Lets the decoder move the timestamps past the samples the container says to skip (priming).
        decoders[k]->pkt_timebase = format->streams[streams[k]]->time_base;
        avcodec_open2(decoders[k], codec, nullptr);
        (k == 0 ? out.videoCodec : out.audioCodec) = avcodec_get_name(par->codec_id);
    }
    if (video >= 0) {
        out.width = format->streams[video]->codecpar->width;
        out.height = format->streams[video]->codecpar->height;
        out.rate = format->streams[video]->avg_frame_rate;
    }
    SwrContext* toFloat = nullptr;
    if (audio >= 0) {
        out.sampleRate = format->streams[audio]->codecpar->sample_rate;
        out.audioFrameSize = format->streams[audio]->codecpar->frame_size;
        out.channels = decoders[1]->ch_layout.nb_channels;
        swr_alloc_set_opts2(&toFloat, &decoders[1]->ch_layout, AV_SAMPLE_FMT_FLT, out.sampleRate,
                            &decoders[1]->ch_layout, decoders[1]->sample_fmt, out.sampleRate, 0, nullptr);
        swr_init(toFloat);
    }
    std::int64_t samples = 0;
    std::int64_t lastPts = 0;
    bool firstVideo = true, firstAudio = true;
    auto seconds = [&](int k, std::int64_t pts) {
        return double(pts) * av_q2d(format->streams[streams[k]]->time_base);
    };
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&](int k) {
        while (avcodec_receive_frame(decoders[k], frame) >= 0) {
            if (k == 1) {
                if (firstAudio) out.audioStart = seconds(1, frame->best_effort_timestamp);
                firstAudio = false;
                const std::size_t at = out.audio.size();
                out.audio.resize(at + std::size_t(frame->nb_samples) * std::size_t(out.channels));
                auto* dst = reinterpret_cast<std::uint8_t*>(out.audio.data() + at);
                swr_convert(toFloat, &dst, frame->nb_samples,
                            const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                samples += frame->nb_samples;
                // Codecs without a fixed frame size in the container (Opus) give it here.
                out.audioFrameSize = std::max(out.audioFrameSize, frame->nb_samples);
            } else {
                if (firstVideo) out.videoStart = seconds(0, frame->best_effort_timestamp);
                firstVideo = false;
                ++out.frames;
                if (frame->format == AV_PIX_FMT_YUV420P) {
                    double sum = 0;
                    for (int y = 0; y < frame->height; ++y)
                        for (int x = 0; x < frame->width; ++x)
                            sum += frame->data[0][std::ptrdiff_t(y) * frame->linesize[0] + x];
                    out.meanLuma.push_back(sum / (double(frame->width) * frame->height));
                }
                lastPts = std::max<std::int64_t>(lastPts, frame->best_effort_timestamp);
                out.lastFrame.assign(std::size_t(frame->width) * std::size_t(frame->height) * 4, 0);
                SwsContext* sws =
                    sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                std::uint8_t* dst[1] = {out.lastFrame.data()};
                const int stride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                sws_freeContext(sws);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (decoders[k] && packet->stream_index == streams[k]) {
                avcodec_send_packet(decoders[k], packet);
                drain(k);
            }
        }
        av_packet_unref(packet);
    }
    for (int k = 0; k < 2; ++k) {
        if (!decoders[k]) continue;
        avcodec_send_packet(decoders[k], nullptr);
        drain(k);
        avcodec_free_context(&decoders[k]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&toFloat);
    if (video >= 0 && out.rate.num > 0)
        out.videoSeconds =
            double(lastPts) * av_q2d(format->streams[video]->time_base) + av_q2d(av_inv_q(out.rate));
    avformat_close_input(&format);
    if (out.sampleRate > 0) out.audioSeconds = double(samples) / out.sampleRate;
    return out;
}
