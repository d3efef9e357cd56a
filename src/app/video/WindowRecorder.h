// WindowRecorder: F9 recording of the window's composited field (taken before the interface is drawn over
// it) into a video file of the chosen container (MP4 unless told) with the music that plays. Frames are
// read back asynchronously and encoded on the writer's thread, straight from the read-back buffers, at the
// display's rate (at most 60 per second; the window holds that rate while recording, see fps()). When the
// encoder falls behind it first switches to a faster setting; when every buffer is still taken, frames are
// skipped and counted as dropped. The size is fixed when the recording starts: a resized window is scaled
// into it. Stopping finalises the file on the writer's thread while the frame loop goes on; any fault ends
// the recording with one line and leaves no partial file. Every outcome is one short line through
// RecorderHooks::log.
#pragma once

#include "AsyncReadBack.h"
#include "VideoWriter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace gpu {
class ColorTarget;
class Device;
} // namespace gpu
class SdlMixerPlayer;

struct RecorderHooks {
    std::function<void(const std::string&)> log;
    std::function<void()> savingStarted; // a stopped recording is being finalised ("Saving video")
    std::function<void()> savingEnded;
};

class WindowRecorder {
  public:
    using Clock = std::chrono::steady_clock;

    // `folder`: where recordings go (created when the first one starts).
    WindowRecorder(gpu::Device& device, std::filesystem::path folder, RecorderHooks hooks);
    // Finishes a recording and waits for the file.
    ~WindowRecorder();
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;

    // F9: starts a recording of `width` x `height` pixels at `refreshHz` (0: unknown), with the music of
    // `music` when it is playing; or stops the one under way.
    void toggle(int width, int height, int refreshHz, SdlMixerPlayer* music);
    bool start(int width, int height, int refreshHz, SdlMixerPlayer* music);
    void stop();
    // False at once when the recording failed, before update() has said so: F9 then starts a new one.
    bool recording() const;
    bool saving() const { return saving_; }
    // The container of the next recording.
    void setFormat(video::Container format) { format_ = format; }
    video::Container format() const { return format_; }
    // The recording's frame rate while one runs (the window's frame cap), else 0.
    int fps() const { return recording() ? fps_ : 0; }

    // Once the field is drawn, before the interface: takes this frame if it is due. `picture` is the field as
    // shown, or, when `inverted`, the field before the screen's inversion (the conversion applies it).
    void capture(const gpu::ColorTarget& picture, bool inverted = false,
                 Clock::time_point now = Clock::now());
    // Once a frame: notices a failed recording and a finished save.
    void update();
    // While recording: a red dot and the elapsed time in the upper left corner (inside an ImGui frame).
    void drawIndicator(Clock::time_point now = Clock::now()) const;
    // Stops a recording and waits until its file is written (before the application quits).
    void finishBeforeQuit();

    const std::filesystem::path& file() const { return file_; }
    // Of the recording under way, or else of the last one.
    std::uint64_t framesDropped() const { return readsSkipped_; }
    std::uint64_t framesEncoded() const;

  private:
    // Hands the finished reads to the writer and takes back the buffers it is done with.
    void collect(bool wait);
    void untap(); // the music stops feeding the writer
    void log(const std::string& line) const;

    gpu::Device& device_;
    std::filesystem::path folder_;
    RecorderHooks hooks_;
    std::filesystem::path file_;
    // The read-back stays until the writer is done: it encodes from the read-back's buffers.
    std::unique_ptr<gpu::AsyncReadBack> readBack_;
    std::unique_ptr<video::VideoWriter> writer_;
    std::uint64_t released_ = 0; // frames queued to the writer whose buffers went back
    SdlMixerPlayer* tapped_ = nullptr;
    Clock::time_point started_{};
    Clock::time_point stopped_{};
    std::uint64_t windowFrames_ = 0; // frames the window drew while recording, for the saved line
    video::Container format_ = video::Container::Mp4;
    int fps_ = 60;
    std::int64_t lastIndex_ = -1;
    std::uint64_t readsSkipped_ = 0; // frames dropped because every read-back buffer was taken
    std::uint64_t lastEncoded_ = 0;  // by the last recording
    bool saving_ = false;
};
