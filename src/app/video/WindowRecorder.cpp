// See WindowRecorder.h.
#include "WindowRecorder.h"

#include "Encoders.h"
#include "Log.h"
#include "SdlMixerPlayer.h"
#include "UserDirs.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

namespace fs = std::filesystem;

namespace {
constexpr int maxFps = 60;
// Reads in flight on the GPU plus frames waiting for (or in) the encoder: how far the encoder may fall
// behind before frames are dropped. With one buffer left the encoder is asked for its faster setting, so a
// frame is dropped only when even that falls behind. Each buffer is 3 MB at 1080p.
constexpr std::size_t readBackDepth = 3;
} // namespace

WindowRecorder::WindowRecorder(gpu::Device& device, fs::path folder, RecorderHooks hooks)
    : device_(device), folder_(std::move(folder)), hooks_(std::move(hooks)) {}

WindowRecorder::~WindowRecorder() {
    finishBeforeQuit();
}

void WindowRecorder::log(const std::string& line) const {
    if (hooks_.log) {
        hooks_.log(line);
    } else {
        logging::system.info("%s", line.c_str());
    }
}

void WindowRecorder::toggle(int width, int height, int refreshHz, SdlMixerPlayer* music) {
    if (recording()) {
        stop();
    } else {
        start(width, height, refreshHz, music);
    }
}

bool WindowRecorder::recording() const {
    return writer_ != nullptr && !saving_ && writer_->state() == video::VideoWriter::State::Recording;
}

bool WindowRecorder::start(int width, int height, int refreshHz, SdlMixerPlayer* music) {
    update(); // a failed recording is said and cleared first
    if (recording()) return true;
    if (saving_) {
        log("Recording not started: the last video is still being saved");
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_)) {
        log("Recording not started: cannot create " + folder_.string() +
            (ec ? " (" + ec.message() + ")" : ""));
        return false;
    }
    video::VideoSpec spec;
    spec.file = stampedFile(folder_, std::string(video::formatOf(format_).extension).c_str());
    spec.container = format_;
    spec.width = width;
    spec.height = height;
    spec.fps = refreshHz > 0 ? std::min(refreshHz, maxFps) : maxFps;
    spec.live = true;
    // One encoding thread: the encoder needs far less than a frame's time at the window's rate, and each
    // further thread of x264's holds buffers of its own at the recording's size.
    spec.threads = 1;
    // Sound only when music plays now: without it the file has no audio track rather than silence.
    const auto tap = music && music->isPlaying() ? music->tapFormat() : std::nullopt;
    if (tap) spec.audio = video::AudioFormat{tap->sampleRate, tap->channels};
    // Converted to YUV 4:2:0 on the GPU: 1.5 bytes a pixel to read back and queue instead of 4, and no
    // conversion on the encoder's thread for 4:2:0 codecs. A GIF's palette needs the RGB picture.
    const bool gif = format_ == video::Container::Gif;
    spec.frames = gif ? video::FrameFormat::Rgba8 : video::FrameFormat::Yuv420;
    if (gif) spec.audio.reset();
    try {
        video::requireEncoder(spec);
        readBack_ = std::make_unique<gpu::AsyncReadBack>(device_, width, height, readBackDepth,
                                                         gif ? gpu::ReadBackFormat::Rgba8
                                                             : gpu::ReadBackFormat::Yuv420);
        writer_ = std::make_unique<video::VideoWriter>(spec);
    } catch (const std::exception& e) {
        writer_.reset();
        readBack_.reset();
        log(std::string("Recording not started: ") + e.what());
        return false;
    }
    file_ = spec.file;
    fps_ = spec.fps;
    lastIndex_ = -1;
    released_ = 0;
    readsSkipped_ = 0;
    windowFrames_ = 0;
    started_ = Clock::now();
    if (writer_->hasAudio()) {
        tapped_ = music;
        video::VideoWriter* writer = writer_.get();
        music->setOutputTap([writer](std::span<const std::int16_t> samples) { writer->addAudio(samples); });
    }
    char line[160];
    std::snprintf(line, sizeof line, "Recording %dx%d at %d fps (%s%s) to ", width, height, fps_,
                  writer_->videoCodecName().c_str(), writer_->hasAudio() ? ", with the music" : "");
    log(line + file_.string());
    return true;
}

void WindowRecorder::capture(const gpu::ColorTarget& picture, bool inverted, Clock::time_point now) {
    if (!recording()) return;
    ++windowFrames_;
    collect(false);
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const std::int64_t index = std::int64_t(elapsed * fps_);
    if (index <= lastIndex_) return; // the display runs faster than the recording's rate
    // One buffer left: the encoder falls behind; its faster setting comes before any dropped frame.
    if (readBack_->pending() + 1 >= readBack_->depth() && writer_->speedUp())
        logging::system.info("Recording: the encoder falls behind; switching to its faster setting");
    if (!readBack_->request(picture, std::uint64_t(index),
                            inverted && readBack_->format() == gpu::ReadBackFormat::Yuv420)) {
        ++readsSkipped_;
        return;
    }
    lastIndex_ = index;
}

void WindowRecorder::collect(bool wait) {
    while (auto frame = readBack_->oldest(wait)) {
        writer_->queueFrame(
            {reinterpret_cast<const std::uint8_t*>(frame->pixels.data()), frame->pixels.size()},
            std::int64_t(frame->tag));
    }
    for (const std::uint64_t returned = writer_->framesReturned(); released_ < returned; ++released_)
        readBack_->release();
}

void WindowRecorder::untap() {
    if (tapped_) {
        tapped_->setOutputTap({});
        tapped_ = nullptr;
    }
}

void WindowRecorder::stop() {
    if (!recording()) return;
    collect(true);
    stopped_ = Clock::now();
    untap();
    writer_->finish(lastIndex_ + 1);
    saving_ = true;
    if (hooks_.savingStarted) hooks_.savingStarted();
}

void WindowRecorder::update() {
    if (!writer_) return;
    const video::VideoWriter::State state = writer_->state();
    if (state == video::VideoWriter::State::Failed) {
        log((saving_ ? "Video not saved: " : "Recording stopped: ") + writer_->error());
    } else if (state == video::VideoWriter::State::Done) {
        const double seconds = std::chrono::duration<double>(stopped_ - started_).count();
        const auto encoded = static_cast<unsigned long long>(writer_->framesEncoded());
        const auto dropped = static_cast<unsigned long long>(framesDropped());
        logging::system.info("Recording: %llu frames encoded, %llu dropped; the window drew %.1f fps%s",
                             encoded, dropped, seconds > 0 ? double(windowFrames_) / seconds : 0.0,
                             writer_->spedUp() ? "; the encoder took its faster setting" : "");
        char line[96] = "";
        if (dropped > 0)
            std::snprintf(line, sizeof line, " (%llu of %llu frames dropped)", dropped, encoded + dropped);
        log("Video saved to " + file_.string() + line);
    } else {
        return;
    }
    untap();
    lastEncoded_ = writer_->framesEncoded();
    writer_.reset();
    readBack_.reset();
    if (saving_) {
        saving_ = false;
        if (hooks_.savingEnded) hooks_.savingEnded();
    }
}

void WindowRecorder::finishBeforeQuit() {
    if (!writer_) return;
    if (recording()) {
        logging::system.info("Saving video %s", file_.c_str());
        stop();
    }
    writer_->wait();
    update();
}

std::uint64_t WindowRecorder::framesEncoded() const {
    return writer_ ? writer_->framesEncoded() : lastEncoded_;
}

void WindowRecorder::drawIndicator(Clock::time_point now) const {
    if (!recording() || !ImGui::GetCurrentContext()) return;
    const int seconds = int(std::chrono::duration<double>(now - started_).count());
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 dot(22, 22);
    draw->AddCircleFilled(dot, 7.0f, IM_COL32(230, 30, 30, 255), 24);
    draw->AddText(ImVec2(dot.x + 14, dot.y - ImGui::GetFontSize() / 2), IM_COL32_WHITE, text);
}
