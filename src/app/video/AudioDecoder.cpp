// The codec module's audio decoding (decodeAudioFile of VideoEncoder.h): demux, decode and resample
// (libswresample) in one pass, stopping once enough samples are out.
#include "FfmpegHandles.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace video::ffmpeg {

std::vector<float> decodeAudioFile(const std::filesystem::path& file, AudioFormat out,
                                   std::int64_t maxFrames) {
    quietLibraries();
    const std::string name = file.string();
    auto fail = [&name](const std::string& why) {
        return VideoError(name + ": cannot decode audio (" + why + ")");
    };
    AVFormatContext* rawInput = nullptr;
    if (int ret = avformat_open_input(&rawInput, name.c_str(), nullptr, nullptr); ret < 0)
        throw fail(ffmpegError(ret));
    // Wrapped at once, so every later throw releases the input.
    FormatContextPtr input(rawInput);
    if (int ret = avformat_find_stream_info(input.get(), nullptr); ret < 0) throw fail(ffmpegError(ret));
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) throw fail("no audio stream");
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) throw fail("out of memory");
    if (int ret = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar); ret < 0)
        throw fail(ffmpegError(ret));
    if (int ret = avcodec_open2(decoder.get(), codec, nullptr); ret < 0) throw fail(ffmpegError(ret));
    // For decoders that report only a channel count, this supplies the default layout for that
    // count, which the resampler needs.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoder->ch_layout, decoder->ch_layout.nb_channels);

    AVChannelLayout layout;
    av_channel_layout_default(&layout, out.channels);
    SwrContext* rawSwr = nullptr;
    // Converts from the decoder's sample format, rate and layout to interleaved float at the
    // requested rate and channel count.
    int ret = swr_alloc_set_opts2(&rawSwr, &layout, AV_SAMPLE_FMT_FLT, out.sampleRate, &decoder->ch_layout,
                                  decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    SwrContextPtr resample(rawSwr);
    if (ret < 0 || (ret = swr_init(resample.get())) < 0) throw fail(ffmpegError(ret));

    std::vector<float> samples;
    const std::size_t channels = std::size_t(out.channels);
    // A negative maxFrames counts as zero; the limit is in floats, which is sample frames times
    // channels.
    const std::size_t limit = std::size_t(std::max<std::int64_t>(maxFrames, 0)) * channels;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) throw fail("out of memory");

    // Converts `in` (or flushes the resampler when null) and appends, up to the limit.
    auto append = [&](const AVFrame* in) {
        // swr_get_out_samples bounds the output for this input plus anything buffered. The vector
        // grows to that bound, then shrinks to what swr_convert produced; a negative result counts
        // as none.
        const int inCount = in ? in->nb_samples : 0;
        const int room = swr_get_out_samples(resample.get(), inCount);
        if (room <= 0) return;
        const std::size_t at = samples.size();
        samples.resize(at + std::size_t(room) * channels);
        auto* dst = reinterpret_cast<std::uint8_t*>(samples.data() + at);
        const int got =
            swr_convert(resample.get(), &dst, room,
                        in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr, inCount);
        samples.resize(at + std::size_t(std::max(got, 0)) * channels);
    };
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            append(frame.get());
            av_frame_unref(frame.get());
        }
    };
    bool decodedAny = false;
    // Reading stops once the limit is reached. With a limit of zero, the empty check keeps reading
    // until some audio decodes, so the file is still tested for decodable audio before it is cut
    // to nothing.
    while ((samples.empty() || samples.size() < limit) && av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets of other streams, and packets the decoder refuses, are skipped.
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            decodedAny = true;
            receive();
        }
        av_packet_unref(packet.get());
    }
    // At end of file, with room still left, the decoder is flushed with a null packet and the
    // resampler's buffered tail is collected.
    if (samples.empty() || samples.size() < limit) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
        append(nullptr);
    }
    if (!decodedAny || samples.empty()) throw fail("no decodable audio");
    // The last converted frame can overshoot; this cuts the result to exactly maxFrames sample
    // frames.
    if (samples.size() > limit) samples.resize(limit);
    return samples;
}

} // namespace video::ffmpeg
