// The codec module's encoder: VideoEncoder's work done by FFmpeg's libraries (libavformat writes every
// container, libavcodec encodes, libswscale and libswresample convert, libavfilter makes the GIF palette),
// and the module's entry point. Errors from the libraries become VideoError with the library's own words.
#include "CodecModule.h"
#include "FfmpegHandles.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace fs = std::filesystem;

namespace video {

namespace {

void keepCallersMemory(void*, std::uint8_t*) {}

// The palette is made from every frame of the clip, so the palette filter holds them all until the end.
constexpr const char* gifFilters = "vflip,split[a][b];[a]palettegen=stats_mode=full:reserve_transparent=0[p];"
                                   "[b][p]paletteuse=dither=sierra2_4a";

const AVCodec* encoderNamed(std::string_view name) {
    return name.empty() ? nullptr : avcodec_find_encoder_by_name(std::string(name).c_str());
}

// The settings' own encoder, else the container's, else its fallback; null when none is installed.
const AVCodec* videoEncoderFor(const VideoSpec& spec) {
    const ContainerFormat& f = formatOf(spec.container);
    if (!spec.videoCodec.empty()) return encoderNamed(spec.videoCodec);
    if (const AVCodec* codec = encoderNamed(f.video)) return codec;
    return encoderNamed(f.fallbackVideo);
}

std::string checkSpec(const VideoSpec& spec) {
    const ContainerFormat& f = formatOf(spec.container);
    const std::string cannot = "cannot write " + std::string(f.extension) + " files here: ";
    if (!av_guess_format(std::string(f.muxer).c_str(), nullptr, nullptr))
        return cannot + "the installed FFmpeg has no " + std::string(f.muxer) + " muxer";
    if (!videoEncoderFor(spec))
        return cannot + "the installed FFmpeg has no " +
               (spec.videoCodec.empty() ? std::string(f.video) : spec.videoCodec) + " encoder";
    if (spec.audio && !f.audio.empty() && !encoderNamed(f.audio))
        return cannot + "the installed FFmpeg has no " + std::string(f.audio) + " encoder";
    return {};
}

// The first of the encoder's sample formats that is float, else its first; and its rate nearest to ours.
AVSampleFormat sampleFormatFor(const AVCodec* codec) {
    const AVSampleFormat* f = codec->sample_fmts;
    for (const AVSampleFormat* p = f; p && *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == AV_SAMPLE_FMT_FLT || *p == AV_SAMPLE_FMT_FLTP) return *p;
    return f ? f[0] : AV_SAMPLE_FMT_S16;
}
int sampleRateFor(const AVCodec* codec, int wanted) {
    const int* r = codec->supported_samplerates;
    if (!r) return wanted;
    bool has48k = false;
    for (const int* p = r; *p; ++p) {
        if (*p == wanted) return wanted;
        has48k = has48k || *p == 48000;
    }
    return has48k ? 48000 : r[0];
}

class FfmpegEncoder final : public VideoEncoder {
  public:
    FfmpegEncoder(const VideoSpec& spec, NoteSink note);
    ~FfmpegEncoder() override {
        if (!finished_) abandon();
    }

    void addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) override;
    void addAudio(std::span<const float> samples) override;
    void finish(std::int64_t durationFrames) override;
    void abandon() override;
    bool speedUp() override;
    const std::string& videoCodecName() const override { return codecName_; }
    bool hasAudio() const override { return audio_ != nullptr; }

  private:
    CodecContextPtr openVideo(const AVCodec* codec, bool faster);
    void openGifFilters();
    void openAudio(const AVCodec* codec);
    void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    void encodeBorrowed(std::span<const std::uint8_t> pixels, std::int64_t index);
    void drainFilters();
    // Converts interleaved float samples (or flushes the resampler when empty) into the FIFO.
    void resample(std::span<const float> samples);
    void encodeAudio(int samples); // from the FIFO, or silence beyond what it holds

    VideoSpec spec_;
    NoteSink note_;
    fs::path part_;
    FormatContextPtr format_;
    bool fileOpen_ = false, finished_ = false, faster_ = false, borrowFrames_ = false;
    const AVCodec* codec_ = nullptr;
    std::string codecName_;
    CodecContextPtr video_;
    AVStream* videoStream_ = nullptr;
    FramePtr videoFrame_ = FramePtr(av_frame_alloc());
    FramePtr filtered_ = FramePtr(av_frame_alloc()); // the palette filter's output
    PacketPtr packet_ = PacketPtr(av_packet_alloc());
    SwsContextPtr convert_;
    FilterGraphPtr graph_;
    AVFilterContext* graphIn_ = nullptr;
    AVFilterContext* graphOut_ = nullptr;
    CodecContextPtr audio_;
    AVStream* audioStream_ = nullptr;
    SwrContextPtr resampler_;
    AudioFifoPtr fifo_;
    FramePtr audioFrame_ = FramePtr(av_frame_alloc());
    std::vector<std::uint8_t> converted_; // one resampled chunk, planes one after the other
    std::int64_t audioSent_ = 0;          // sample frames handed to the audio encoder
    std::int64_t audioShift_ = 0;         // added to the sound's timestamps (see openAudio)
    int audioFrameSize_ = 1024;
};

FfmpegEncoder::FfmpegEncoder(const VideoSpec& spec, NoteSink note) : spec_(spec), note_(note) {
    quietLibraries();
    const ContainerFormat& f = formatOf(spec.container);
    if (f.audio.empty()) spec_.audio.reset();
    if (spec.container == Container::Gif && spec.frames != FrameFormat::Rgba8)
        throw VideoError("GIF frames must be RGBA");
    if (const std::string why = checkSpec(spec_); !why.empty()) throw VideoError(why);
    if (!videoFrame_ || !filtered_ || !packet_ || !audioFrame_)
        throw VideoError("out of memory for video frames");
    part_ = spec.file;
    part_ += ".part";
    try {
        AVFormatContext* raw = nullptr;
        check(avformat_alloc_output_context2(&raw, nullptr, std::string(f.muxer).c_str(), part_.c_str()),
              "video container");
        format_.reset(raw);
        codec_ = videoEncoderFor(spec_);
        codecName_ = codec_->name;
        if (spec_.videoCodec.empty() && codecName_ != f.video)
            note_(("video: no " + std::string(f.video) + " encoder in the installed libraries; writing " +
                   codecName_ + " instead"));
        video_ = openVideo(codec_, false);
        videoStream_ = avformat_new_stream(format_.get(), nullptr);
        if (!videoStream_) throw VideoError("out of memory for the video stream");
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;
        check(avcodec_parameters_from_context(videoStream_->codecpar, video_.get()), "video stream");
        if (spec_.audio) openAudio(encoderNamed(f.audio));
        check(avio_open(&format_->pb, part_.c_str(), AVIO_FLAG_WRITE), "cannot create " + spec.file.string());
        fileOpen_ = true;
        AVDictionary* options = nullptr;
        // The index goes to the front once the clip is complete, so players can start before the download
        // ends.
        if (f.muxer == "mp4" || f.muxer == "mov") av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(format_.get(), &options);
        av_dict_free(&options);
        check(header, "cannot write " + spec.file.string());
    } catch (...) {
        abandon();
        throw;
    }
}

CodecContextPtr FfmpegEncoder::openVideo(const AVCodec* codec, bool faster) {
    const bool gif = codec->id == AV_CODEC_ID_GIF;
    const bool prores = codec->id == AV_CODEC_ID_PRORES;
    // 4:2:0 and 4:2:2 chroma need even sizes; the odd last row (top of the picture) or column is cut off.
    const int width = gif ? spec_.width : spec_.width & ~1, height = gif ? spec_.height : spec_.height & ~1;
    if (width < 2 || height < 2) throw VideoError("a video needs at least 2x2 pixels");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw VideoError("out of memory for the video encoder");
    AVCodecContext* c = context.get();
    c->width = width;
    c->height = height;
    c->time_base = {1, spec_.fps};
    c->framerate = {spec_.fps, 1};
    c->thread_count = spec_.threads;
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : prores ? AV_PIX_FMT_YUV422P10 : AV_PIX_FMT_YUV420P;
    if (!gif) {
        // The frames are BT.601 on the limited range (the GPU's conversion and swscale's); say so in the
        // file.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
    }
    const std::string name = codec->name;
    bool globalHeader = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    if (name == "libx264") {
        av_opt_set(c->priv_data, "preset", faster ? "ultrafast" : spec_.preset.c_str(), 0);
        // One frame held in the encoder instead of several (no B-frames, no look-ahead): about 125 MB less
        // at 1920x1080 for files about 8 % larger. Without sub-pixel refinement and weighted prediction no
        // interpolated or weighted copies of the reference are kept: about 16 MB less, 2 % larger; without
        // scene-cut detection no quarter-size copies of each frame either (key frames come at fixed
        // intervals).
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set_double(c->priv_data, "crf", spec_.crf, 0);
        av_opt_set(c->priv_data, "x264-params", "subme=0:weightp=0:scenecut=0", 0);
        // A live MP4 may change encoders mid-stream: each key frame carries the parameter sets it needs
        // (Matroska needs them in its header).
        if (spec_.live && spec_.container == Container::Mp4) globalHeader = false;
    } else if (name == "libvpx-vp9") {
        av_opt_set_double(c->priv_data, "crf", spec_.crf + 13, 0); // VP9's scale runs higher than H.264's
        c->bit_rate = 0;
        // The real-time mode: "good" took ten times the render's time and twice its memory at 1080p.
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(c->priv_data, "cpu-used", faster ? 8 : spec_.live ? 7 : 6, 0);
        av_opt_set_int(c->priv_data, "row-mt", 1, 0);
        if (c->thread_count == 0) c->thread_count = 2;       // each further thread holds buffers of its own
        av_opt_set_int(c->priv_data, "lag-in-frames", 0, 0); // no frames held back: less memory
    } else if (prores) {
        av_opt_set(c->priv_data, "profile", "hq", 0);
        // A fixed quantiser instead of the encoder's search for one per slice: many times faster, and at
        // this quantiser still near the profile's full rate.
        c->global_quality = FF_QP2LAMBDA * 4;
    } else if (codec->id == AV_CODEC_ID_MPEG4) {
        c->flags |= AV_CODEC_FLAG_QSCALE; // constant quality: a fixed quantiser
        c->global_quality = FF_QP2LAMBDA * 3;
        c->gop_size = 2 * spec_.fps;
    }
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr), "cannot open the " + name + " encoder");
    if (faster) return context;

    videoFrame_->format = gif ? AV_PIX_FMT_RGB0 : c->pix_fmt;
    videoFrame_->width = gif ? spec_.width : width;
    videoFrame_->height = gif ? spec_.height : height;
    // These encoders copy a 4:2:0 frame (or finish with it) before avcodec_send_frame returns, so the GPU's
    // frames can be handed over in the caller's memory; the others get a converted copy in one of ours.
    borrowFrames_ = spec_.frames == FrameFormat::Yuv420 && c->pix_fmt == AV_PIX_FMT_YUV420P &&
                    (name == "libx264" || name == "mpeg4" || name == "libvpx-vp9");
    if (!borrowFrames_) check(av_frame_get_buffer(videoFrame_.get(), 0), "video frame");
    if (gif) {
        openGifFilters();
    } else if (!borrowFrames_) {
        const AVPixelFormat from = spec_.frames == FrameFormat::Yuv420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB0;
        convert_.reset(sws_getContext(width, height, from, width, height, c->pix_fmt, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
        if (!convert_) throw VideoError("no conversion to the " + name + " encoder's pixels available");
    }
    return context;
}

void FfmpegEncoder::openGifFilters() {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) throw VideoError("out of memory for the GIF palette filters");
    char args[160];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1",
                  spec_.width, spec_.height, int(AV_PIX_FMT_RGB0), spec_.fps);
    check(avfilter_graph_create_filter(&graphIn_, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                       graph_.get()),
          "GIF filter input");
    check(avfilter_graph_create_filter(&graphOut_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                       nullptr, graph_.get()),
          "GIF filter output");
    const AVPixelFormat pal8[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
    check(av_opt_set_int_list(graphOut_, "pix_fmts", pal8, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
          "GIF filter output format");
    InOutPtr outputs(avfilter_inout_alloc()), inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) throw VideoError("out of memory for the GIF palette filters");
    outputs->name = av_strdup("in");
    outputs->filter_ctx = graphIn_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = graphOut_;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(graph_.get(), gifFilters, &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    check(parsed, "GIF palette filters");
    check(avfilter_graph_config(graph_.get(), nullptr), "GIF palette filters");
}

void FfmpegEncoder::openAudio(const AVCodec* codec) {
    audio_.reset(avcodec_alloc_context3(codec));
    if (!audio_) throw VideoError("out of memory for the audio encoder");
    AVCodecContext* a = audio_.get();
    a->sample_fmt = sampleFormatFor(codec);
    a->sample_rate = sampleRateFor(codec, spec_.audio->sampleRate);
    av_channel_layout_default(&a->ch_layout, spec_.audio->channels);
    a->bit_rate = codec->id == AV_CODEC_ID_AAC ? 192000 : 128000;
    a->time_base = {1, a->sample_rate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(a, codec, nullptr), std::string("cannot open the ") + codec->name + " encoder");
    if (a->frame_size > 0) audioFrameSize_ = a->frame_size;
    // Matroska states Opus's priming as a codec delay that players take off the sound's timestamps: the
    // packets start at 0, not before it, or the muxer would move the picture later to make room.
    if (codec->id == AV_CODEC_ID_OPUS && format_->oformat->name == std::string_view("webm"))
        audioShift_ = a->initial_padding;
    audioStream_ = avformat_new_stream(format_.get(), nullptr);
    if (!audioStream_) throw VideoError("out of memory for the audio stream");
    audioStream_->time_base = a->time_base;
    check(avcodec_parameters_from_context(audioStream_->codecpar, a), "audio stream");

    AVChannelLayout in;
    av_channel_layout_default(&in, spec_.audio->channels);
    SwrContext* raw = nullptr;
    check(swr_alloc_set_opts2(&raw, &a->ch_layout, a->sample_fmt, a->sample_rate, &in, AV_SAMPLE_FMT_FLT,
                              spec_.audio->sampleRate, 0, nullptr),
          "sound conversion");
    resampler_.reset(raw);
    check(swr_init(raw), "sound conversion");
    fifo_.reset(av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, audioFrameSize_ * 4));
    audioFrame_->format = a->sample_fmt;
    audioFrame_->nb_samples = audioFrameSize_;
    check(av_channel_layout_copy(&audioFrame_->ch_layout, &a->ch_layout), "audio frame");
    check(av_frame_get_buffer(audioFrame_.get(), 0), "audio frame");
    if (!fifo_) throw VideoError("out of memory for the audio encoder");
}

void FfmpegEncoder::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "encoding");
    for (;;) {
        const int ret = avcodec_receive_packet(codec, packet_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        check(ret, "encoding");
        if (stream == audioStream_) {
            packet_->pts += audioShift_;
            packet_->dts += audioShift_;
        }
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Write errors (a full disk, a file size limit) come back here, from the container's own buffer.
        check(av_interleaved_write_frame(format_.get(), packet_.get()),
              "cannot write " + spec_.file.string());
    }
}

void FfmpegEncoder::drainFilters() {
    for (;;) {
        const int ret = av_buffersink_get_frame(graphOut_, filtered_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        check(ret, "GIF palette filters");
        encode(video_.get(), videoStream_, filtered_.get());
        av_frame_unref(filtered_.get());
    }
}

// A YUV frame encoded where it lies: the frame's planes point into `pixels`, held by a buffer reference that
// frees nothing. The encoder has let go of it when encode() returns; a reference it still held would point
// at memory the caller reuses, so that fails the file instead.
void FfmpegEncoder::encodeBorrowed(std::span<const std::uint8_t> pixels, std::int64_t index) {
    const gpu::Yuv420Layout l = gpu::yuv420Layout(spec_.width, spec_.height);
    auto* base = const_cast<std::uint8_t*>(pixels.data());
    AVFrame* f = videoFrame_.get();
    av_frame_unref(f);
    f->format = AV_PIX_FMT_YUV420P;
    f->width = l.width;
    f->height = l.height;
    f->buf[0] = av_buffer_create(base, l.bytes, keepCallersMemory, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!f->buf[0]) throw VideoError("out of memory for video frames");
    f->data[0] = base;
    f->data[1] = base + l.uOffset;
    f->data[2] = base + l.vOffset;
    f->linesize[0] = int(l.lumaStride);
    f->linesize[1] = f->linesize[2] = int(l.chromaStride);
    f->pts = index;
    encode(video_.get(), videoStream_, f);
    const bool held = av_buffer_get_ref_count(f->buf[0]) > 1;
    av_frame_unref(f);
    if (held) throw VideoError("the " + codecName_ + " encoder holds on to its input frames");
}

void FfmpegEncoder::addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) {
    if (pixels.size() < frameBytes(spec_)) throw VideoError("a video frame is too small");
    if (borrowFrames_) return encodeBorrowed(pixels, index);
    AVFrame* f = videoFrame_.get();
    // The encoder or the palette filter may still hold the last frame's buffer; then this gets a new one.
    check(av_frame_make_writable(f), "video frame");
    f->pts = index;
    const std::size_t stride = std::size_t(spec_.width) * 4;
    if (graph_) {
        for (int y = 0; y < spec_.height; ++y)
            std::copy_n(pixels.data() + std::size_t(y) * stride, stride,
                        f->data[0] + std::ptrdiff_t(y) * f->linesize[0]);
        check(av_buffersrc_add_frame_flags(graphIn_, f, AV_BUFFERSRC_FLAG_KEEP_REF), "GIF palette filters");
        return drainFilters();
    }
    const std::uint8_t* planes[3] = {};
    int strides[3] = {};
    if (spec_.frames == FrameFormat::Yuv420) {
        const gpu::Yuv420Layout l = gpu::yuv420Layout(spec_.width, spec_.height);
        planes[0] = pixels.data();
        planes[1] = pixels.data() + l.uOffset;
        planes[2] = pixels.data() + l.vOffset;
        strides[0] = int(l.lumaStride);
        strides[1] = strides[2] = int(l.chromaStride);
    } else {
        // Rows arrive bottom-up: start at the last kept row and walk backwards, which flips the picture.
        planes[0] = pixels.data() + std::size_t(f->height - 1) * stride;
        strides[0] = -int(stride);
    }
    sws_scale(convert_.get(), planes, strides, 0, f->height, f->data, f->linesize);
    encode(video_.get(), videoStream_, f);
}

void FfmpegEncoder::resample(std::span<const float> samples) {
    const int channels = spec_.audio->channels;
    const int in = int(samples.size()) / channels;
    const int room = swr_get_out_samples(resampler_.get(), in);
    if (room <= 0) return;
    const int bytes = av_samples_get_buffer_size(nullptr, channels, room, audio_->sample_fmt, 1);
    converted_.resize(std::size_t(std::max(bytes, 0)));
    std::uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    check(av_samples_fill_arrays(planes, nullptr, converted_.data(), channels, room, audio_->sample_fmt, 1),
          "sound conversion");
    const auto* source = reinterpret_cast<const std::uint8_t*>(samples.data());
    const int got = swr_convert(resampler_.get(), planes, room, in > 0 ? &source : nullptr, in);
    check(got, "sound conversion");
    check(av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), got), "sound conversion");
}

void FfmpegEncoder::encodeAudio(int samples) {
    AVFrame* f = audioFrame_.get();
    check(av_frame_make_writable(f), "audio frame");
    f->nb_samples = samples;
    const int read = av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(f->data), samples);
    av_samples_set_silence(f->data, std::max(read, 0), samples - std::max(read, 0),
                           audio_->ch_layout.nb_channels, audio_->sample_fmt);
    f->pts = audioSent_;
    audioSent_ += samples;
    encode(audio_.get(), audioStream_, f);
}

void FfmpegEncoder::addAudio(std::span<const float> samples) {
    if (!audio_ || samples.empty()) return;
    resample(samples);
    while (av_audio_fifo_size(fifo_.get()) >= audioFrameSize_)
        encodeAudio(audioFrameSize_);
}

bool FfmpegEncoder::speedUp() {
    const bool canChange = codecName_ == "libvpx-vp9" ||
                           (codecName_ == "libx264" && !(video_->flags & AV_CODEC_FLAG_GLOBAL_HEADER));
    if (!spec_.live || faster_ || !canChange) return false;
    encode(video_.get(), videoStream_, nullptr); // what the old encoder holds goes out first
    video_.reset();                              // before the new one, so that two are never held
    video_ = openVideo(codec_, true);
    faster_ = true;
    return true;
}

void FfmpegEncoder::finish(std::int64_t durationFrames) {
    try {
        if (graph_) {
            check(av_buffersrc_add_frame_flags(graphIn_, nullptr, 0), "GIF palette filters");
            drainFilters();
        }
        encode(video_.get(), videoStream_, nullptr);
        if (audio_) {
            // The sound ends with the picture: cut, or padded with silence.
            const std::int64_t total = durationFrames * audio_->sample_rate / spec_.fps;
            resample({});
            while (audioSent_ < total)
                encodeAudio(int(std::min<std::int64_t>(audioFrameSize_, total - audioSent_)));
            encode(audio_.get(), audioStream_, nullptr);
        }
        check(av_write_trailer(format_.get()), "cannot write " + spec_.file.string());
        avio_flush(format_->pb);
        const int error = format_->pb->error;
        fileOpen_ = false;
        const int closed = avio_closep(&format_->pb);
        check(error < 0 ? error : closed, "cannot write " + spec_.file.string());
        std::error_code ec;
        fs::rename(part_, spec_.file, ec);
        if (ec) throw VideoError("cannot write " + spec_.file.string() + ": " + ec.message());
        finished_ = true;
    } catch (...) {
        abandon();
        throw;
    }
}

void FfmpegEncoder::abandon() {
    if (fileOpen_) avio_closep(&format_->pb);
    fileOpen_ = false;
    finished_ = true;
    std::error_code ec;
    if (!part_.empty()) fs::remove(part_, ec);
}

} // namespace

} // namespace video

// The one symbol the module exports: the table the program finds with dlsym.
extern "C" __attribute__((visibility("default"))) const video::CodecModule* starloom_codec_module() {
    static const video::CodecModule module{
        [](const video::VideoSpec& spec, video::NoteSink note) -> std::unique_ptr<video::VideoEncoder> {
            return std::make_unique<video::FfmpegEncoder>(spec, note);
        },
        &video::checkSpec, &video::ffmpeg::decodeAudioFile};
    return &module;
}
