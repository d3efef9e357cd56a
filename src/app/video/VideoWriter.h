// VideoWriter: a VideoEncoder on its own thread behind a queue of frames that stay in the caller's memory
// (the mapped read-back buffers), so no frame is copied on its way to the encoder. The caller keeps each
// frame untouched until the writer gives it back; frames come back in the order they were queued, so a ring
// of buffers can be reused as the writer goes, and that ring bounds the queue. The thread runs at the
// caller's priority; a live recording that falls behind asks it for a faster encoder (speedUp). Audio
// arrives from any thread (the mixer's) into a bounded buffer. A failure on the thread (a full disk, ...)
// removes the file, gives every frame back and is reported by state() and error(); finishing (flush, index,
// rename) also runs on the thread.
#pragma once

#include "VideoEncoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace video {

class VideoWriter {
  public:
    enum class State { Recording, Finishing, Done, Failed };

    // Opens the encoder on the calling thread (throws VideoError) and starts the encoding thread.
    // `audioSeconds`: how much audio may wait for the thread before more is dropped.
    explicit VideoWriter(const VideoSpec& spec, double audioSeconds = 4.0, NoteSink note = nullptr);
    // Abandons an unfinished file (removed); waits for a finish under way.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Queues a frame of frameBytes() bytes in the VideoSpec's frame format, shown at `index / fps` seconds.
    // Its memory must stay valid and unchanged until framesReturned() counts past it. False for a frame the
    // writer does not take (of the wrong size, or once finishing or failed); it is returned all the same.
    bool queueFrame(std::span<const std::uint8_t> frame, std::int64_t index);
    // Frames queued so far that the writer is done with (encoded or given up), in the order they were queued.
    std::uint64_t framesReturned() const { return returned_.load(); }
    // Blocks until at least `count` frames have been returned or the writer has stopped (done or failed).
    void waitForReturned(std::uint64_t count);
    // Interleaved samples of the VideoSpec's audio format; thread-safe and never blocks for the encoder.
    void addAudio(std::span<const float> samples);
    void addAudio(std::span<const std::int16_t> samples);
    // Stops taking frames; the thread encodes what is queued, cuts the audio to `durationFrames` and
    // finalises the file. Returns at once.
    void finish(std::int64_t durationFrames);
    // Blocks until the file is done or failed; true when done.
    bool wait();
    // Asks the thread to switch to the encoder's faster setting before its next frame (a live spec only;
    // once). True when it is asked now.
    bool speedUp();
    bool spedUp() const { return spedUp_.load(); } // the encoder did switch

    State state() const;
    std::string error() const; // one line once Failed
    const std::string& videoCodecName() const { return codecName_; }
    std::size_t frameBytes() const { return frameBytes_; }
    bool hasAudio() const { return hasAudio_; }
    std::uint64_t framesEncoded() const { return encoded_.load(); }
    std::uint64_t audioSamplesDropped() const { return audioDropped_.load(); }
    std::size_t framesQueued() const;

  private:
    struct Queued {
        std::span<const std::uint8_t> frame;
        std::int64_t index;
    };
    template <class Sample> void appendAudio(std::span<const Sample> samples);
    void run();

    std::unique_ptr<VideoEncoder> encoder_;
    std::string codecName_;
    bool hasAudio_;
    std::size_t frameBytes_;
    std::deque<Queued> queue_;
    std::vector<float> audio_;   // waiting for the thread
    std::vector<float> working_; // the thread's copy
    std::size_t audioCapacity_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the thread: work or finish
    std::condition_variable gaveBack_; // a frame came back, or the writer stopped
    State state_ = State::Recording;
    bool finishing_ = false;
    std::int64_t duration_ = 0;
    std::string error_;
    std::atomic<std::uint64_t> returned_{0}, encoded_{0}, audioDropped_{0};
    std::atomic<bool> speedUpAsked_{false}, spedUp_{false};
    std::thread thread_;
};

} // namespace video
