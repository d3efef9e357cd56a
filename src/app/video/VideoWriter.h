// VideoWriter: a VideoEncoder on its own thread behind a bounded queue of frame slots, allocated once. The
// frame loop fills a slot and moves on; when every slot is still queued, an offline render waits for the
// encoder, a live recording drops the frame and counts it (and encodes only on idle time, so that the frame
// loop keeps its pace). Audio arrives from any thread (the mixer's) into a bounded buffer. A failure on the
// thread (a full disk, ...) removes the file and is reported by state() and error(); finishing (flush,
// index, rename) also runs on the thread.
#pragma once

#include "VideoEncoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace video {

class VideoWriter {
  public:
    enum class WhenFull { Wait, Drop };
    enum class State { Recording, Finishing, Done, Failed };

    // Opens the encoder on the calling thread (throws VideoError) and starts the encoding thread.
    // `audioSeconds`: how much audio may wait for the thread before more is dropped.
    VideoWriter(const VideoSpec& spec, WhenFull whenFull, std::size_t slots = 3, double audioSeconds = 4.0,
                NoteSink note = nullptr);
    // Abandons an unfinished file (removed); waits for a finish under way.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // A free slot for one frame (frameBytes() bytes, in the VideoSpec's frame format), or an empty span when
    // the frame is dropped (queue full in Drop mode) or the writer no longer takes frames.
    std::span<std::uint8_t> beginFrame();
    // Queues the slot from beginFrame, shown at `index / fps` seconds.
    void commitFrame(std::int64_t index);
    // Interleaved samples of the VideoSpec's audio format; thread-safe and never blocks for the encoder.
    void addAudio(std::span<const float> samples);
    void addAudio(std::span<const std::int16_t> samples);
    // Stops taking frames; the thread encodes what is queued, cuts the audio to `durationFrames` and
    // finalises the file. Returns at once.
    void finish(std::int64_t durationFrames);
    // Blocks until the file is done or failed; true when done.
    bool wait();

    State state() const;
    std::string error() const; // one line once Failed
    const std::string& videoCodecName() const { return codecName_; }
    bool hasAudio() const { return hasAudio_; }
    std::uint64_t framesEncoded() const { return encoded_.load(); }
    std::uint64_t framesDropped() const { return dropped_.load(); }
    std::uint64_t audioSamplesDropped() const { return audioDropped_.load(); }
    std::size_t framesQueued() const;

  private:
    struct Queued {
        std::size_t slot;
        std::int64_t index;
    };
    template <class Sample> void appendAudio(std::span<const Sample> samples);
    void run();

    VideoEncoder encoder_;
    std::string codecName_;
    bool hasAudio_;
    WhenFull whenFull_;
    std::size_t frameBytes_;
    std::vector<std::vector<std::uint8_t>> slots_;
    std::vector<std::size_t> free_;
    std::deque<Queued> queue_;
    std::size_t filling_ = SIZE_MAX;
    std::vector<float> audio_;   // waiting for the thread
    std::vector<float> working_; // the thread's copy
    std::size_t audioCapacity_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the thread: work or finish
    std::condition_variable slotFreed_; // Wait mode: a slot came back
    State state_ = State::Recording;
    bool finishing_ = false;
    std::int64_t duration_ = 0;
    std::string error_;
    std::atomic<std::uint64_t> encoded_{0}, dropped_{0}, audioDropped_{0};
    std::thread thread_;
};

} // namespace video
