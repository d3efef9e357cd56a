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
// Live encoding competes with the software renderer for the same cores while the user watches: the fastest
// preset (larger files at the same quality).
constexpr const char* livePreset = "ultrafast";
// Reads in flight on the GPU plus frames waiting for (or in) the encoder: how far the encoder may fall
// behind before frames are dropped. Two: one read in flight while the encoder holds the other. Drops come
// from the idle-class encoder being starved by the renderer, and deeper rings dropped no fewer frames; each
// buffer is 3 MB at 1080p.
constexpr std::size_t readBackDepth = 2;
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

bool WindowRecorder::start(int width, int height, int refreshHz, SdlMixerPlayer* music) {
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
    spec.file = stampedFile(folder_, ".mp4");
    spec.width = width;
    spec.height = height;
    spec.fps = refreshHz > 0 ? std::min(refreshHz, maxFps) : maxFps;
    spec.preset = livePreset;
    // One encoding thread: the writer's own, whose idle scheduling class then covers all of the encoder's
    // work (helper threads the encoder would start run at the window's priority).
    spec.threads = 1;
    // Sound only when music plays now: without it the file has no audio track rather than silence.
    const auto tap = music && music->isPlaying() ? music->tapFormat() : std::nullopt;
    if (tap) spec.audio = video::AudioFormat{tap->sampleRate, tap->channels};
    // Converted to the encoder's YUV 4:2:0 on the GPU: 1.5 bytes a pixel to read back and queue instead of 4,
    // and no conversion on the encoder's thread.
    spec.frames = video::FrameFormat::Yuv420;
    try {
        readBack_ = std::make_unique<gpu::AsyncReadBack>(device_, width, height, readBackDepth,
                                                         gpu::ReadBackFormat::Yuv420);
        writer_ = std::make_unique<video::VideoWriter>(spec, video::VideoWriter::Pace::Live);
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
    if (tap) {
        tapped_ = music;
        video::VideoWriter* writer = writer_.get();
        music->setOutputTap([writer](std::span<const std::int16_t> samples) { writer->addAudio(samples); });
    }
    char line[160];
    std::snprintf(line, sizeof line, "Recording %dx%d at %d frames per second (%s%s) to ", width, height,
                  fps_, writer_->videoCodecName().c_str(), writer_->hasAudio() ? ", with the music" : "");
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
    if (!readBack_->request(picture, std::uint64_t(index), inverted)) {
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
        log((saving_ ? "Video not saved: " : "Recording stopped: ") + writer_->error() +
            "; nothing was kept");
    } else if (state == video::VideoWriter::State::Done) {
        const double seconds = std::chrono::duration<double>(stopped_ - started_).count();
        char line[160];
        std::snprintf(line, sizeof line,
                      " (%llu frames, %llu dropped; the window drew %.1f frames per second)",
                      static_cast<unsigned long long>(writer_->framesEncoded()),
                      static_cast<unsigned long long>(framesDropped()),
                      seconds > 0 ? double(windowFrames_) / seconds : 0.0);
        log("Video saved to " + file_.string() + line);
    } else {
        return;
    }
    untap();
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
        log("Saving video " + file_.string());
        stop();
    }
    writer_->wait();
    update();
}

std::uint64_t WindowRecorder::framesDropped() const {
    return readsSkipped_;
}

std::uint64_t WindowRecorder::framesEncoded() const {
    return writer_ ? writer_->framesEncoded() : 0;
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
