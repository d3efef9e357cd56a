// The codec module's encoder: VideoEncoder's work done through FFmpeg's libraries (see VideoEncoder.h), and
// the module's entry point. Every FFmpeg object is held by a unique_ptr with its free function; errors from
// the libraries become VideoError with the library's own words.
#include "AacEncoder.h"
#include "CodecModule.h"
#include "FfmpegHandles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace fs = std::filesystem;

namespace video {

namespace {

void check(int ret, const std::string& what) {
    if (ret < 0) throw VideoError(what + ": " + ffmpegError(ret));
}

void keepCallersMemory(void*, std::uint8_t*) {}

// The palette is made from every frame of the clip, so the palette filter holds them all until the end.
constexpr const char* gifFilters = "vflip,split[a][b];[a]palettegen=stats_mode=full:reserve_transparent=0[p];"
                                   "[b][p]paletteuse=dither=sierra2_4a";

} // namespace

struct State {
    VideoSpec spec;
    NoteSink note = nullptr; // never null: the caller's sink or its default
    fs::path part;
    FormatContextPtr format;
    bool fileOpen = false;
    bool finished = false;
    CodecContextPtr video;
    AVStream* videoStream = nullptr;
    std::optional<AacEncoder> audio; // its frames go to the container as packets
    AVStream* audioStream = nullptr;
    std::int64_t audioPts = 0; // the next packet's start, in samples from the first one
    FramePtr videoFrame;
    bool borrowFrames = false; // YUV frames encoded from the caller's memory (see addFrame)
    PacketPtr packet;
    SwsContextPtr convert;
    FilterGraphPtr graph;
    AVFilterContext* graphIn = nullptr;
    AVFilterContext* graphOut = nullptr;
    FramePtr filtered;
    std::string codecName;
    int encodedWidth = 0, encodedHeight = 0;

    void openFile();
    void openVideo();
    void openGifFilters();
    void openAudio();
    void writePackets(AVCodecContext* codec, AVStream* stream);
    void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    void drainFilters();
    void writeAudioPacket(std::span<const std::uint8_t> frame, std::uint32_t samples);
    void abandon();
};

class FfmpegEncoder final : public EncoderBackend {
  public:
    FfmpegEncoder(const VideoSpec& spec, NoteSink note);
    ~FfmpegEncoder() override;

    void addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) override;
    void addAudio(std::span<const float> samples) override;
    void finish(std::int64_t durationFrames) override;
    void abandon() override;
    const std::string& videoCodecName() const override;
    bool hasAudio() const override;
    int encodedWidth() const override;
    int encodedHeight() const override;

  private:
    std::unique_ptr<State> s_;
};

void State::openFile() {
    part = spec.file;
    part += ".part";
    AVFormatContext* raw = nullptr;
    const char* muxer = spec.container == Container::Gif ? "gif" : "mp4";
    check(avformat_alloc_output_context2(&raw, nullptr, muxer, part.c_str()), "video container");
    format.reset(raw);
}

void State::openVideo() {
    const AVCodec* codec = nullptr;
    if (!spec.videoCodec.empty()) {
        codec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
        if (!codec)
            throw VideoError("no video encoder named " + spec.videoCodec + " in the installed libraries");
    } else if (spec.container == Container::Gif) {
        codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    } else {
        codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) {
            codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
            if (codec)
                note("video: no H.264 encoder in the installed libraries; writing MPEG-4 Part 2 instead");
        }
    }
    if (!codec) throw VideoError("no video encoder for this container in the installed libraries");
    codecName = codec->name;

    const bool gif = spec.container == Container::Gif;
    // 4:2:0 chroma needs even sizes; the odd last row (top of the picture) or column (right) is cut off.
    encodedWidth = gif ? spec.width : spec.width & ~1;
    encodedHeight = gif ? spec.height : spec.height & ~1;
    if (encodedWidth < 2 || encodedHeight < 2) throw VideoError("a video needs at least 2x2 pixels");

    video.reset(avcodec_alloc_context3(codec));
    if (!video) throw VideoError("out of memory for the video encoder");
    AVCodecContext* c = video.get();
    c->width = encodedWidth;
    c->height = encodedHeight;
    c->time_base = {1, spec.fps};
    c->framerate = {spec.fps, 1};
    c->thread_count = spec.threads;
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    if (!gif) {
        // The RGB to YUV conversion below uses the BT.601 matrix on the limited range; say so in the file.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
    }
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(c->priv_data, "preset", spec.preset.c_str(), 0);
        if (!spec.tune.empty()) av_opt_set(c->priv_data, "tune", spec.tune.c_str(), 0);
        av_opt_set_double(c->priv_data, "crf", spec.crf, 0);
        if (!spec.x264Params.empty()) av_opt_set(c->priv_data, "x264-params", spec.x264Params.c_str(), 0);
    } else if (codec->id == AV_CODEC_ID_MPEG4) {
        c->flags |= AV_CODEC_FLAG_QSCALE; // constant quality: a fixed quantiser
        c->global_quality = FF_QP2LAMBDA * 3;
        c->gop_size = 2 * spec.fps;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr), "cannot open the " + codecName + " encoder");

    videoStream = avformat_new_stream(format.get(), nullptr);
    if (!videoStream) throw VideoError("out of memory for the video stream");
    videoStream->time_base = c->time_base;
    videoStream->avg_frame_rate = c->framerate;
    check(avcodec_parameters_from_context(videoStream->codecpar, c), "video stream parameters");

    videoFrame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!videoFrame || !packet) throw VideoError("out of memory for video frames");
    videoFrame->format = gif ? AV_PIX_FMT_RGB0 : c->pix_fmt;
    videoFrame->width = gif ? spec.width : encodedWidth;
    videoFrame->height = gif ? spec.height : encodedHeight;
    // These encoders copy a frame (or finish with it) before avcodec_send_frame returns, so YUV frames can
    // be handed over in the caller's memory; others may hold on to a frame and get a copy in one of ours.
    borrowFrames = spec.frames == FrameFormat::Yuv420 && (codecName == "libx264" || codecName == "mpeg4");
    if (!borrowFrames) check(av_frame_get_buffer(videoFrame.get(), 0), "video frame");
    if (gif) {
        openGifFilters();
    } else if (spec.frames == FrameFormat::Rgba8) {
        convert.reset(sws_getContext(encodedWidth, encodedHeight, AV_PIX_FMT_RGB0, encodedWidth,
                                     encodedHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr));
        if (!convert) throw VideoError("no RGB to YUV conversion available");
    }
}

void State::openGifFilters() {
    const FilterLibrary& af = filterLibrary();
    graph.reset(af.graphAlloc());
    filtered.reset(av_frame_alloc());
    if (!graph || !filtered) throw VideoError("out of memory for the GIF palette filters");
    char args[160];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1",
                  spec.width, spec.height, int(AV_PIX_FMT_RGB0), spec.fps);
    check(af.graphCreateFilter(&graphIn, af.getByName("buffer"), "in", args, nullptr, graph.get()),
          "GIF filter input");
    check(af.graphCreateFilter(&graphOut, af.getByName("buffersink"), "out", nullptr, nullptr, graph.get()),
          "GIF filter output");
    const AVPixelFormat pal8[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
    check(av_opt_set_int_list(graphOut, "pix_fmts", pal8, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
          "GIF filter output format");
    InOutPtr outputs(af.inOutAlloc());
    InOutPtr inputs(af.inOutAlloc());
    if (!outputs || !inputs) throw VideoError("out of memory for the GIF palette filters");
    outputs->name = av_strdup("in");
    outputs->filter_ctx = graphIn;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = graphOut;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = af.graphParse(graph.get(), gifFilters, &in, &out, nullptr);
    af.inOutFree(&in);
    af.inOutFree(&out);
    check(parsed, "GIF palette filters");
    check(af.graphConfig(graph.get(), nullptr), "GIF palette filters");
}

void State::openAudio() {
    audioStream = avformat_new_stream(format.get(), nullptr);
    if (!audioStream) throw VideoError("out of memory for the audio stream");
    audio.emplace(*spec.audio, [this](std::span<const std::uint8_t> frame, std::uint32_t samples) {
        writeAudioPacket(frame, samples);
    });
    AVCodecParameters* par = audioStream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->format = AV_SAMPLE_FMT_FLTP;
    par->sample_rate = spec.audio->sampleRate;
    av_channel_layout_default(&par->ch_layout, spec.audio->channels);
    par->bit_rate = AacEncoder::bitRate;
    par->frame_size = audio->frameSize();
    par->initial_padding = audio->priming();
    const std::span<const std::uint8_t> config = audio->config();
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) throw VideoError("out of memory for the audio stream");
    std::copy(config.begin(), config.end(), par->extradata);
    par->extradata_size = int(config.size());
    audioStream->time_base = {1, spec.audio->sampleRate};
}

void State::writeAudioPacket(std::span<const std::uint8_t> frame, std::uint32_t samples) {
    check(av_new_packet(packet.get(), int(frame.size())), "audio packet");
    std::copy(frame.begin(), frame.end(), packet->data);
    // The priming samples come before the track's start: the container skips them.
    packet->pts = packet->dts = audioPts - audio->priming();
    packet->duration = samples;
    audioPts += samples;
    packet->stream_index = audioStream->index;
    av_packet_rescale_ts(packet.get(), {1, spec.audio->sampleRate}, audioStream->time_base);
    const int written = av_interleaved_write_frame(format.get(), packet.get());
    av_packet_unref(packet.get());
    check(written, "cannot write " + spec.file.string());
}

void State::writePackets(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int ret = avcodec_receive_packet(codec, packet.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        check(ret, "encoding");
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Write errors (a full disk, a file size limit) come back here, from the container's own buffer.
        check(av_interleaved_write_frame(format.get(), packet.get()), "cannot write " + spec.file.string());
    }
}

void State::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "encoding");
    writePackets(codec, stream);
}

void State::drainFilters() {
    for (;;) {
        const int ret = filterLibrary().sinkGetFrame(graphOut, filtered.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        check(ret, "GIF palette filters");
        encode(video.get(), videoStream, filtered.get());
        av_frame_unref(filtered.get());
    }
}

void State::abandon() {
    if (fileOpen) {
        avio_closep(&format->pb);
        fileOpen = false;
    }
    std::error_code ec;
    if (!part.empty()) fs::remove(part, ec);
}

FfmpegEncoder::FfmpegEncoder(const VideoSpec& spec, NoteSink note) : s_(std::make_unique<State>()) {
    quietLibraries();
    s_->spec = spec;
    s_->note = note;
    if (spec.container == Container::Gif) s_->spec.audio.reset();
    if (spec.container == Container::Gif && spec.frames != FrameFormat::Rgba8)
        throw VideoError("GIF frames must be RGBA");
    try {
        s_->openFile();
        s_->openVideo();
        if (s_->spec.audio) s_->openAudio();
        const int opened = avio_open(&s_->format->pb, s_->part.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) throw VideoError("cannot create " + spec.file.string() + ": " + ffmpegError(opened));
        s_->fileOpen = true;
        AVDictionary* options = nullptr;
        // The index goes to the front once the clip is complete, so players can start before the download
        // ends.
        if (spec.container == Container::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(s_->format.get(), &options);
        av_dict_free(&options);
        check(header, "cannot write " + spec.file.string());
    } catch (...) {
        s_->abandon();
        throw;
    }
}

FfmpegEncoder::~FfmpegEncoder() {
    if (!s_->finished) s_->abandon();
}

namespace {

// A YUV frame encoded where it lies: the frame's planes point into `pixels`, held by a buffer reference
// that frees nothing. The encoder has let go of it when encode() returns; a reference it still held would
// point at memory the caller reuses, so that fails the file instead.
void encodeBorrowed(State& s, std::span<const std::uint8_t> pixels, std::int64_t index) {
    const gpu::Yuv420Layout l = gpu::yuv420Layout(s.spec.width, s.spec.height);
    auto* base = const_cast<std::uint8_t*>(pixels.data());
    AVFrame* f = s.videoFrame.get();
    av_frame_unref(f);
    f->format = s.video->pix_fmt;
    f->width = s.encodedWidth;
    f->height = s.encodedHeight;
    f->buf[0] = av_buffer_create(base, l.bytes, keepCallersMemory, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!f->buf[0]) throw VideoError("out of memory for video frames");
    f->data[0] = base;
    f->data[1] = base + l.uOffset;
    f->data[2] = base + l.vOffset;
    f->linesize[0] = int(l.lumaStride);
    f->linesize[1] = f->linesize[2] = int(l.chromaStride);
    f->pts = index;
    s.encode(s.video.get(), s.videoStream, f);
    const bool held = av_buffer_get_ref_count(f->buf[0]) > 1;
    av_frame_unref(f);
    if (held) throw VideoError("the " + s.codecName + " encoder holds on to its input frames");
}

} // namespace

void FfmpegEncoder::addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) {
    State& s = *s_;
    if (pixels.size() < frameBytes(s.spec)) throw VideoError("a video frame is too small");
    AVFrame* f = s.videoFrame.get();
    if (s.borrowFrames) {
        encodeBorrowed(s, pixels, index);
        return;
    }
    // The encoder or the palette filter may still hold the last frame's buffer; then this gets a new one.
    check(av_frame_make_writable(f), "video frame");
    f->pts = index;
    if (s.spec.frames == FrameFormat::Yuv420) {
        // Already in the encoder's format and row order: the planes are copied into the frame as they are.
        const gpu::Yuv420Layout l = gpu::yuv420Layout(s.spec.width, s.spec.height);
        const std::uint8_t* src = pixels.data();
        av_image_copy_plane(f->data[0], f->linesize[0], src, int(l.lumaStride), l.width, l.height);
        av_image_copy_plane(f->data[1], f->linesize[1], src + l.uOffset, int(l.chromaStride), l.width / 2,
                            l.height / 2);
        av_image_copy_plane(f->data[2], f->linesize[2], src + l.vOffset, int(l.chromaStride), l.width / 2,
                            l.height / 2);
        s.encode(s.video.get(), s.videoStream, f);
        return;
    }
    const std::size_t stride = std::size_t(s.spec.width) * 4;
    if (s.graph) {
        for (int y = 0; y < s.spec.height; ++y)
            std::copy_n(pixels.data() + std::size_t(y) * stride, stride,
                        f->data[0] + std::ptrdiff_t(y) * f->linesize[0]);
        check(filterLibrary().sourceAddFrame(s.graphIn, f, AV_BUFFERSRC_FLAG_KEEP_REF),
              "GIF palette filters");
        s.drainFilters();
        return;
    }
    // Rows arrive bottom-up: start at the last kept row and walk backwards, which also flips the picture.
    const std::uint8_t* top = pixels.data() + std::size_t(s.encodedHeight - 1) * stride;
    const std::uint8_t* planes[1] = {top};
    const int strides[1] = {-int(stride)};
    sws_scale(s.convert.get(), planes, strides, 0, s.encodedHeight, f->data, f->linesize);
    s.encode(s.video.get(), s.videoStream, f);
}

void FfmpegEncoder::addAudio(std::span<const float> samples) {
    if (s_->audio) s_->audio->add(samples);
}

void FfmpegEncoder::finish(std::int64_t durationFrames) {
    State& s = *s_;
    try {
        if (s.graph) {
            check(filterLibrary().sourceAddFrame(s.graphIn, nullptr, 0), "GIF palette filters");
            s.drainFilters();
        }
        s.encode(s.video.get(), s.videoStream, nullptr);
        // The sound ends with the picture.
        if (s.audio) s.audio->finish(durationFrames * s.spec.audio->sampleRate / s.spec.fps);
        check(av_write_trailer(s.format.get()), "cannot write " + s.spec.file.string());
        avio_flush(s.format->pb);
        const int error = s.format->pb->error;
        s.fileOpen = false;
        const int closed = avio_closep(&s.format->pb);
        check(error < 0 ? error : closed, "cannot write " + s.spec.file.string());
        std::error_code ec;
        fs::rename(s.part, s.spec.file, ec);
        if (ec) throw VideoError("cannot write " + s.spec.file.string() + ": " + ec.message());
        s.finished = true;
    } catch (...) {
        s.abandon();
        s.finished = true;
        throw;
    }
}

void FfmpegEncoder::abandon() {
    s_->abandon();
    s_->finished = true;
}

const std::string& FfmpegEncoder::videoCodecName() const {
    return s_->codecName;
}
bool FfmpegEncoder::hasAudio() const {
    return s_->audio.has_value();
}
int FfmpegEncoder::encodedWidth() const {
    return s_->encodedWidth;
}
int FfmpegEncoder::encodedHeight() const {
    return s_->encodedHeight;
}

} // namespace video

// The one symbol the module exports: the table the program finds with dlsym.
extern "C" __attribute__((visibility("default"))) const video::CodecModule* starloom_codec_module() {
    static const video::CodecModule module{
        [](const video::VideoSpec& spec, video::NoteSink note) -> std::unique_ptr<video::EncoderBackend> {
            return std::make_unique<video::FfmpegEncoder>(spec, note);
        },
        &video::ffmpeg::decodeAudioFile};
    return &module;
}
