// See VideoWriter.h.
#include "VideoWriter.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace video {

// The members are initialised in declaration order, so the encoder is open before its name, audio
// flag and frame size are read; if opening throws, no thread is started.
VideoWriter::VideoWriter(const VideoSpec& spec, double audioSeconds, NoteSink note)
    : encoder_(openVideoEncoder(spec, note)), codecName_(encoder_->videoCodecName()),
      hasAudio_(encoder_->hasAudio()), frameBytes_(video::frameBytes(spec)) {
    if (hasAudio_) {
        // Capacity counts samples, not sample frames: 4.0 s at 44100 Hz stereo is 352,800 floats;
        // both buffers are reserved so appending and swapping stay within this capacity.
        audioCapacity_ =
            std::size_t(audioSeconds * spec.audio->sampleRate) * std::size_t(spec.audio->channels);
        audio_.reserve(audioCapacity_);
        working_.reserve(audioCapacity_);
    }
    // Started last, once every member run() reads is set.
    thread_ = std::thread([this] { run(); });
}

VideoWriter::~VideoWriter() {
    {
        std::lock_guard lock(mutex_);
        // After finish() the thread is left to finalise and join waits for it; otherwise duration_
        // -1 tells run() to abandon.
        if (!finishing_) {
            // Not finished: the thread stops without finalising and the encoder removes its file.
            finishing_ = true;
            duration_ = -1;
        }
    }
    wake_.notify_all();
    thread_.join();
}

bool VideoWriter::queueFrame(std::span<const std::uint8_t> frame, std::int64_t index) {
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        // framesReturned must still count past this frame, or a caller waiting for it would wait
        // for ever.
        if (state_ == State::Done || state_ == State::Failed) {
            // The thread has ended and holds nothing: back at once.
            returned_.fetch_add(1);
            return false;
        }
        // A frame not taken still waits its turn (empty), so frames come back in the order they came.
        taken = state_ == State::Recording && !finishing_ && frame.size() == frameBytes_;
        queue_.push_back({taken ? frame : std::span<const std::uint8_t>{}, index});
    }
    wake_.notify_one();
    return taken;
}

void VideoWriter::waitForReturned(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    gaveBack_.wait(
        lock, [&] { return returned_.load() >= count || state_ == State::Done || state_ == State::Failed; });
}

template <class Sample> void VideoWriter::appendAudio(std::span<const Sample> samples) {
    if (!hasAudio_) return;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Recording || finishing_) return;
        // The min keeps room at zero rather than wrapping when the buffer is full; samples beyond
        // the room are counted as dropped.
        const std::size_t room = audioCapacity_ - std::min(audio_.size(), audioCapacity_);
        const std::size_t taken = std::min(room, samples.size());
        for (std::size_t i = 0; i < taken; ++i) {
            if constexpr (std::is_same_v<Sample, float>) {
                audio_.push_back(samples[i]);
            } else {
                // Scales int16 into [-1, 1): -32768 becomes -1.0 and 32767 about 0.99997.
                audio_.push_back(float(samples[i]) / 32768.0f);
            }
        }
        audioDropped_.fetch_add(samples.size() - taken);
    }
    wake_.notify_one();
}

void VideoWriter::addAudio(std::span<const float> samples) {
    appendAudio(samples);
}
void VideoWriter::addAudio(std::span<const std::int16_t> samples) {
    appendAudio(samples);
}

void VideoWriter::finish(std::int64_t durationFrames) {
    {
        std::lock_guard lock(mutex_);
        // Only the first call counts; the duration is clamped at 0 so the -1 abandon signal cannot
        // be set from here.
        if (finishing_) return;
        finishing_ = true;
        duration_ = std::max<std::int64_t>(durationFrames, 0);
        // A writer that already failed stays Failed.
        if (state_ == State::Recording) state_ = State::Finishing;
    }
    wake_.notify_all();
}

bool VideoWriter::wait() {
    std::unique_lock lock(mutex_);
    gaveBack_.wait(lock, [this] { return state_ == State::Done || state_ == State::Failed; });
    return state_ == State::Done;
}

bool VideoWriter::speedUp() {
    // exchange makes only the first request return true.
    if (speedUpAsked_.exchange(true)) return false;
    wake_.notify_one();
    return true;
}

VideoWriter::State VideoWriter::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string VideoWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t VideoWriter::framesQueued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void VideoWriter::run() {
    bool speedUpTried = false;
    std::unique_lock lock(mutex_);
    // Every frame still held goes back to the caller, whatever way the thread ends.
    auto giveEverythingBack = [this] {
        returned_.fetch_add(queue_.size());
        queue_.clear();
    };
    for (;;) {
        // Sleeps until a frame, audio or a finish or abandon is waiting.
        wake_.wait(lock, [this] { return !queue_.empty() || !audio_.empty() || finishing_; });
        if (finishing_ && duration_ < 0) {
            // Abandoned: the encoder's destructor removes the file.
            giveEverythingBack();
            gaveBack_.notify_all();
            return;
        }
        const bool haveFrame = !queue_.empty();
        // The frame is copied but stays at the front until encoded, so its buffer is not given
        // back while the encoder reads it.
        const Queued next = haveFrame ? queue_.front() : Queued{};
        working_.clear();
        // The pending audio moves out under the lock; callers keep appending into the other
        // reserved vector.
        std::swap(working_, audio_);
        // The file is finished only on a round with no frame left, so every queued frame is
        // encoded first.
        const bool lastRound = finishing_ && queue_.empty();
        const std::int64_t duration = duration_;
        // Encoding runs without the lock, so queueFrame and addAudio never wait for the encoder.
        lock.unlock();
        std::string failure;
        try {
            if (!working_.empty()) encoder_->addAudio(working_);
            if (speedUpAsked_.load() && !speedUpTried) {
                speedUpTried = true;
                spedUp_ = encoder_->speedUp();
            }
            // An empty span is a frame that was not taken: it is passed over and still given back
            // below.
            if (haveFrame && !next.frame.empty()) {
                encoder_->addFrame(next.frame, next.index);
                encoded_.fetch_add(1);
            }
            if (lastRound && !haveFrame) encoder_->finish(duration);
        } catch (const std::exception& e) {
            failure = e.what();
            // The encoder removes its file when abandoned.
            encoder_->abandon();
        }
        lock.lock();
        if (haveFrame) {
            // Popped and counted only after the encoder is done, so the caller reuses a buffer
            // only once it has been read.
            queue_.pop_front();
            returned_.fetch_add(1);
        }
        if (!failure.empty()) {
            // The file is gone; nothing more is taken.
            error_ = failure;
            state_ = State::Failed;
            giveEverythingBack();
            audio_.clear();
            gaveBack_.notify_all();
            return;
        }
        if (lastRound && !haveFrame) {
            state_ = State::Done;
            // Frames queued while the file was being finished were not taken; they still come back.
            giveEverythingBack();
            gaveBack_.notify_all();
            return;
        }
        // Wakes waitForReturned after each round, since a frame may have come back.
        gaveBack_.notify_all();
    }
}

} // namespace video
