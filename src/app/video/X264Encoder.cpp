// See X264Encoder.h.
#include "X264Encoder.h"

#include "Mp4Writer.h"
#include "OpusTrack.h"
#include "X264Library.h"

#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace video {

namespace {

// The handle is closed through the library's function table, so the deleter carries that table;
// unique_ptr never calls it for a null handle.
struct CloseEncoder {
    const X264Library* x264;
    void operator()(x264_t* h) const { x264->encoderClose(h); }
};
using EncoderPtr = std::unique_ptr<x264_t, CloseEncoder>;

// Builds the encoder settings in three layers: the preset and tune defaults, then the fixed fields
// below, then the user's extra settings, with B-frames switched off last.
x264_param_t parameters(const VideoSpec& spec, const gpu::Yuv420Layout& l, const X264Library& x264) {
    x264_param_t p{};
    if (x264.paramDefaultPreset(&p, spec.preset.c_str(), spec.tune.empty() ? nullptr : spec.tune.c_str()) < 0)
        throw VideoError("cannot open the libx264 encoder: no preset " + spec.preset +
                         (spec.tune.empty() ? "" : " with tune " + spec.tune));
    p.i_log_level = X264_LOG_NONE;
    p.i_threads = spec.threads; // 0: the encoder's choice
    p.i_width = l.width;
    p.i_height = l.height;
    p.i_csp = X264_CSP_I420;
    // Frame rate fps/1 and time base 1/fps make one tick one frame, so the frame index can serve
    // directly as the timestamp: at 60 fps, index 120 lies at 2 s.
    p.i_fps_num = std::uint32_t(spec.fps);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = std::uint32_t(spec.fps);
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = float(spec.crf);
    // BT.601 on the limited range, as the GPU converts; said in the stream.
    p.vui.b_fullrange = 0;
    p.vui.i_colorprim = 6;
    p.vui.i_transfer = 6;
    p.vui.i_colmatrix = 6;
    // MP4 keeps the parameter sets in its index and the NAL units length-prefixed.
    p.b_repeat_headers = 0;
    p.b_annexb = 0;
    std::size_t at = 0;
    const std::string& extra = spec.x264Params;
    // Splits the extra settings at ':' and each item at '='; an item without '=' is set to "1".
    // For example, "ref=2::no-fast-pskip" gives ref=2, skips the empty item and gives
    // no-fast-pskip=1. A trailing ':' ends the loop, since `at` then passes the size.
    while (at < extra.size()) {
        const std::size_t end = std::min(extra.find(':', at), extra.size());
        const std::string item = extra.substr(at, end - at);
        const std::size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (!name.empty() && x264.paramParse(&p, name.c_str(), value.c_str()) != 0)
            throw VideoError("cannot open the libx264 encoder: bad setting " + item);
        at = end + 1;
    }
    // Set after the extra settings, so that no setting given there can bring B-frames back.
    p.i_bframe = 0; // display order is decoding order: no composition offsets in the file
    return p;
}

class X264Encoder final : public EncoderBackend {
  public:
    // The file is written under the name plus ".part" and only takes its real name in finish().
    X264Encoder(const VideoSpec& spec, const X264Library& x264)
        : spec_(spec), x264_(x264), layout_(gpu::yuv420Layout(spec.width, spec.height)),
          part_(fs::path(spec.file) += ".part"), encoder_(nullptr, CloseEncoder{&x264}) {
        // The failed size check comes before the encoder is opened, so nothing is opened or
        // created yet.
        if (layout_.bytes == 0) throw VideoError("a video needs at least 2x2 pixels");
        x264_param_t p = parameters(spec, layout_, x264);
        encoder_.reset(x264.encoderOpen(&p));
        if (!encoder_) throw VideoError("cannot open the libx264 encoder with these settings");
        try {
            file_.emplace(part_, spec.file.string(), layout_.width, layout_.height, spec.fps);
            x264_nal_t* nals = nullptr;
            int count = 0;
            if (x264.encoderHeaders(encoder_.get(), &nals, &count) < 0)
                throw VideoError("libx264 gave no stream headers");
            std::span<const std::uint8_t> sps, pps;
            // If the headers hold several SPS or PPS units, the last of each kind is kept.
            for (int i = 0; i < count; ++i) {
                // Each unit begins with its 4-byte length.
                const std::span<const std::uint8_t> unit(nals[i].p_payload + 4,
                                                         std::size_t(nals[i].i_payload - 4));
                if (nals[i].i_type == NAL_SPS) sps = unit;
                if (nals[i].i_type == NAL_PPS) pps = unit;
            }
            if (sps.empty() || pps.empty()) throw VideoError("libx264 gave no parameter sets");
            file_->setParameterSets(sps, pps);
            if (spec.audio) {
                // OpusTrack hands each encoded packet back through this callback, which writes it
                // straight into the MP4 as a sound sample.
                sound_.emplace(*spec.audio,
                               [this](std::span<const std::uint8_t> frame, std::uint32_t samples) {
                                   file_->addSoundSample(frame, samples);
                               });
                file_->setSound(sound_->format(), sound_->preSkip());
            }
        } catch (...) {
            abandon();
            throw;
        }
    }
    // An encoder destroyed without a successful finish() leaves no file behind.
    ~X264Encoder() override {
        if (!finished_) abandon();
    }

    // The three planes point into the caller's buffer at the layout's offsets, and the frame index
    // becomes the picture's timestamp.
    void addFrame(std::span<const std::uint8_t> pixels, std::int64_t index) override {
        if (finished_) throw VideoError("the video is already finished");
        if (pixels.size() < layout_.bytes) throw VideoError("a video frame is too small");
        x264_picture_t in;
        x264_.pictureInit(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        auto* base = const_cast<std::uint8_t*>(pixels.data()); // x264 only reads the picture
        in.img.plane[0] = base;
        in.img.plane[1] = base + layout_.uOffset;
        in.img.plane[2] = base + layout_.vOffset;
        in.img.i_stride[0] = int(layout_.lumaStride);
        in.img.i_stride[1] = in.img.i_stride[2] = int(layout_.chromaStride);
        in.i_pts = index;
        encode(&in);
    }
    void addAudio(std::span<const float> samples) override {
        if (sound_) sound_->add(samples);
    }
    // First drains the frames x264 still holds back, then cuts the sound to the picture's length.
    // For example, 600 frames at 60 fps with 48000 Hz sound gives 600 × 48000 / 60 = 480000
    // samples.
    void finish(std::int64_t durationFrames) override {
        try {
            while (x264_.encoderDelayedFrames(encoder_.get()) > 0)
                encode(nullptr);
            // The sound ends with the picture.
            if (sound_) sound_->finish(durationFrames * spec_.audio->sampleRate / spec_.fps);
            file_->finish(durationFrames);
            // The MP4 is closed before the rename, so the renamed file is complete.
            file_.reset();
            std::error_code ec;
            fs::rename(part_, spec_.file, ec);
            if (ec) throw VideoError("cannot write " + spec_.file.string() + ": " + ec.message());
            // Set only after the rename succeeds; any throw above abandons instead, removing the
            // .part file.
            finished_ = true;
        } catch (...) {
            abandon();
            throw;
        }
    }
    // Drops the sound before the file, because its packets go into the file. Setting finished_
    // makes later addFrame calls throw and keeps the destructor from abandoning twice.
    void abandon() override {
        sound_.reset();
        file_.reset();
        std::error_code ec;
        fs::remove(part_, ec);
        finished_ = true;
    }
    const std::string& videoCodecName() const override { return name_; }
    bool hasAudio() const override { return sound_.has_value(); }
    int encodedWidth() const override { return layout_.width; }
    int encodedHeight() const override { return layout_.height; }

  private:
    // A null picture asks x264 for one of its delayed frames; a result of 0 bytes means no frame
    // came out yet.
    void encode(x264_picture_t* in) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        const int bytes = x264_.encoderEncode(encoder_.get(), &nals, &count, in, &out);
        if (bytes < 0) throw VideoError("encoding: libx264 failed");
        // The units of one frame lie one after another from the first.
        if (bytes > 0)
            file_->addSample({nals[0].p_payload, std::size_t(bytes)}, out.i_pts, out.b_keyframe != 0);
    }

    VideoSpec spec_;
    const X264Library& x264_;
    gpu::Yuv420Layout layout_;
    fs::path part_;
    EncoderPtr encoder_;
    std::optional<Mp4Writer> file_;
    std::optional<OpusTrack> sound_; // after the file: its packets go there
    bool finished_ = false;
    std::string name_ = "libx264";
};

} // namespace

// An empty codec name counts as asking for libx264.
bool ownH264Encoder(const VideoSpec& spec) {
    return spec.container == Container::Mp4 && spec.frames == FrameFormat::Yuv420 &&
           (spec.videoCodec.empty() || spec.videoCodec == "libx264") && (!spec.audio || opusAvailable());
}

// Any failure to open the encoder or create the file comes out of here as a VideoError.
std::unique_ptr<EncoderBackend> openX264Encoder(const VideoSpec& spec, const X264Library& x264) {
    return std::make_unique<X264Encoder>(spec, x264);
}

} // namespace video
