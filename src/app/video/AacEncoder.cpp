// See AacEncoder.h. libavcodec's functions are looked up by name in the libraries of the major versions the
// program was built against, whose structures are those of the headers.
#include "AacEncoder.h"

#include "LibrarySymbols.h"

#include <algorithm>
#include <string>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace video {

namespace {

// Entry points of libavcodec and libavutil, filled by name at run time. Each stays null until it
// is found.
struct Avcodec {
    const AVCodec* (*findEncoder)(AVCodecID) = nullptr;
    AVCodecContext* (*allocContext)(const AVCodec*) = nullptr;
    int (*open)(AVCodecContext*, const AVCodec*, AVDictionary**) = nullptr;
    void (*freeContext)(AVCodecContext**) = nullptr;
    int (*sendFrame)(AVCodecContext*, const AVFrame*) = nullptr;
    int (*receivePacket)(AVCodecContext*, AVPacket*) = nullptr;
    AVPacket* (*packetAlloc)() = nullptr;
    void (*packetFree)(AVPacket**) = nullptr;
    void (*packetUnref)(AVPacket*) = nullptr;
    AVFrame* (*frameAlloc)() = nullptr;
    void (*frameFree)(AVFrame**) = nullptr;
    int (*frameGetBuffer)(AVFrame*, int) = nullptr;
    int (*frameMakeWritable)(AVFrame*) = nullptr;
    void (*defaultLayout)(AVChannelLayout*, int) = nullptr;
};

const Avcodec* avcodec() {
    // Built once by a static initialiser, and the result, table or null, is kept for the process's
    // life, so a failed load is not retried.
    static const Avcodec* const library = []() -> const Avcodec* {
        static Avcodec l;
        void* codec = dlopen(("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR)).c_str(),
                             RTLD_NOW | RTLD_LOCAL);
        void* util = dlopen(("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR)).c_str(),
                            RTLD_NOW | RTLD_LOCAL);
        if (!codec || !util) return nullptr;
        LibrarySymbols fromCodec(codec), fromUtil(util);
        fromCodec(l.findEncoder, "avcodec_find_encoder");
        fromCodec(l.allocContext, "avcodec_alloc_context3");
        fromCodec(l.open, "avcodec_open2");
        fromCodec(l.freeContext, "avcodec_free_context");
        fromCodec(l.sendFrame, "avcodec_send_frame");
        fromCodec(l.receivePacket, "avcodec_receive_packet");
        fromCodec(l.packetAlloc, "av_packet_alloc");
        fromCodec(l.packetFree, "av_packet_free");
        fromCodec(l.packetUnref, "av_packet_unref");
        fromUtil(l.frameAlloc, "av_frame_alloc");
        fromUtil(l.frameFree, "av_frame_free");
        fromUtil(l.frameGetBuffer, "av_frame_get_buffer");
        fromUtil(l.frameMakeWritable, "av_frame_make_writable");
        fromUtil(l.defaultLayout, "av_channel_layout_default");
        // Also demands that this libavcodec build actually contains an AAC encoder, so
        // aacAvailable reports a usable encoder.
        if (!fromCodec.complete() || !fromUtil.complete() || !l.findEncoder(AV_CODEC_ID_AAC)) return nullptr;
        return &l;
    }();
    return library;
}

} // namespace

bool aacAvailable() {
    return avcodec() != nullptr;
}

// Owns the libav objects. The destructor frees them through the libav free functions, which take
// the pointer's address and tolerate null, so a partly built State can be destroyed.
struct AacEncoder::State {
    const Avcodec& av;
    AudioFormat format;
    Sink sink;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<float> pending; // interleaved samples not yet a whole encoder frame
    std::int64_t sent = 0;      // sample frames handed to the encoder

    State(const Avcodec& a, AudioFormat f, Sink s) : av(a), format(f), sink(std::move(s)) {}
    ~State() {
        av.packetFree(&packet);
        av.frameFree(&frame);
        av.freeContext(&context);
    }
    // Negative return codes are libav errors; each becomes a VideoError that names the step and
    // the code.
    void check(int ret, const char* what) const {
        if (ret < 0) throw VideoError(std::string("AAC ") + what + " failed (" + std::to_string(ret) + ")");
    }
    // Pulls every packet that is ready. EAGAIN means more input is needed, and EOF follows the
    // flush. A packet's duration is its sample count, falling back to the frame size when the
    // packet gives none.
    void drain() {
        for (;;) {
            const int ret = av.receivePacket(context, packet);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
            check(ret, "encoding");
            const auto samples = std::uint32_t(packet->duration > 0 ? packet->duration : context->frame_size);
            sink({packet->data, std::size_t(packet->size)}, samples);
            av.packetUnref(packet);
        }
    }
    // Moves the first `samples` interleaved frames into planar float planes. Stereo L0 R0 L1 R1
    // becomes plane 0 = L0 L1 and plane 1 = R0 R1. The frame is made writable first because the
    // encoder may still reference its buffers.
    void encodeFrame(std::size_t samples) {
        const std::size_t channels = std::size_t(format.channels);
        check(av.frameMakeWritable(frame), "frame");
        frame->nb_samples = int(samples);
        for (std::size_t ch = 0; ch < channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
            for (std::size_t i = 0; i < samples; ++i)
                plane[i] = pending[i * channels + ch];
        }
        // The pts counts sample frames, matching the time_base of 1/sampleRate.
        frame->pts = sent;
        sent += std::int64_t(samples);
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(samples * channels));
        check(av.sendFrame(context, frame), "encoding");
        drain();
    }
};

AacEncoder::AacEncoder(AudioFormat format, Sink sink) {
    const Avcodec* av = avcodec();
    if (!av) throw VideoError("no AAC encoder: libavcodec is not available");
    s_ = std::make_unique<State>(*av, format, std::move(sink));
    const AVCodec* codec = av->findEncoder(AV_CODEC_ID_AAC);
    s_->context = av->allocContext(codec);
    s_->frame = av->frameAlloc();
    s_->packet = av->packetAlloc();
    // Throwing here is enough: s_ already owns whatever was allocated and frees it.
    if (!s_->context || !s_->frame || !s_->packet) throw VideoError("out of memory for the audio encoder");
    AVCodecContext* c = s_->context;
    // Planar float, the layout encodeFrame fills.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = format.sampleRate;
    av->defaultLayout(&c->ch_layout, format.channels);
    c->bit_rate = bitRate;
    c->time_base = {1, format.sampleRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the configuration goes into the file's index
    s_->check(av->open(c, codec, nullptr), "encoder opening");
    AVFrame* f = s_->frame;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    // The buffer is sized for one full encoder frame; only the last, partial frame sets nb_samples
    // lower.
    f->nb_samples = c->frame_size;
    av->defaultLayout(&f->ch_layout, format.channels);
    s_->check(av->frameGetBuffer(f, 0), "frame");
    // Reserves room for eight full frames of interleaved samples, to limit reallocation while add
    // appends.
    s_->pending.reserve(std::size_t(c->frame_size) * std::size_t(format.channels) * 8);
}

AacEncoder::~AacEncoder() = default;

std::span<const std::uint8_t> AacEncoder::config() const {
    // A negative size is clamped to zero before conversion to size_t.
    return {s_->context->extradata, std::size_t(std::max(s_->context->extradata_size, 0))};
}

int AacEncoder::priming() const {
    return s_->context->initial_padding;
}

int AacEncoder::frameSize() const {
    return s_->context->frame_size;
}

void AacEncoder::add(std::span<const float> samples) {
    State& s = *s_;
    s.pending.insert(s.pending.end(), samples.begin(), samples.end());
    // Encodes each whole frame and leaves the remainder pending. With frame_size 1024 in stereo,
    // 3000 floats yield one frame of 2048 floats, and 952 stay.
    const std::size_t frame = std::size_t(s.context->frame_size);
    const std::size_t channels = std::size_t(s.format.channels);
    while (s.pending.size() >= frame * channels)
        s.encodeFrame(frame);
}

void AacEncoder::finish(std::int64_t totalSamples) {
    State& s = *s_;
    // Whole frames already sent stay; the rest is cut to length.
    const std::size_t channels = std::size_t(s.format.channels);
    // With 2048 sent, totalSamples 2500 and 600 stereo floats pending (300 frames), left =
    // min(452, 300) = 300. If more was already sent than the total, left is 0.
    const std::int64_t left =
        std::clamp<std::int64_t>(totalSamples - s.sent, 0, std::int64_t(s.pending.size() / channels));
    if (left > 0) s.encodeFrame(std::size_t(left));
    // A null frame signals the end of the stream; drain then collects the encoder's final packets.
    s.check(s.av.sendFrame(s.context, nullptr), "flush");
    s.drain();
}

} // namespace video
