// See VideoWriter.h.
#include "VideoWriter.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace video {

VideoWriter::VideoWriter(const VideoSpec& spec, WhenFull whenFull, std::size_t slots, double audioSeconds,
                         NoteSink note)
    : encoder_(spec, note), codecName_(encoder_.videoCodecName()), hasAudio_(encoder_.hasAudio()),
      whenFull_(whenFull), frameBytes_(frameBytes(spec)) {
    slots = std::max<std::size_t>(slots, 1);
    slots_.resize(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        slots_[i].resize(frameBytes_);
        free_.push_back(slots - 1 - i);
    }
    if (hasAudio_) {
        audioCapacity_ =
            std::size_t(audioSeconds * spec.audio->sampleRate) * std::size_t(spec.audio->channels);
        audio_.reserve(audioCapacity_);
        working_.reserve(audioCapacity_);
    }
    thread_ = std::thread([this] { run(); });
}

VideoWriter::~VideoWriter() {
    {
        std::lock_guard lock(mutex_);
        if (!finishing_) {
            // Not finished: the thread stops without finalising and the encoder removes its file.
            finishing_ = true;
            duration_ = -1;
        }
    }
    wake_.notify_all();
    thread_.join();
}

std::span<std::uint8_t> VideoWriter::beginFrame() {
    std::unique_lock lock(mutex_);
    if (whenFull_ == WhenFull::Wait)
        slotFreed_.wait(lock, [this] { return !free_.empty() || state_ != State::Recording || finishing_; });
    if (state_ != State::Recording || finishing_ || filling_ != SIZE_MAX) return {};
    if (free_.empty()) {
        dropped_.fetch_add(1);
        return {};
    }
    filling_ = free_.back();
    free_.pop_back();
    return slots_[filling_];
}

void VideoWriter::commitFrame(std::int64_t index) {
    {
        std::lock_guard lock(mutex_);
        if (filling_ == SIZE_MAX) return;
        queue_.push_back({filling_, index});
        filling_ = SIZE_MAX;
    }
    wake_.notify_one();
}

template <class Sample> void VideoWriter::appendAudio(std::span<const Sample> samples) {
    if (!hasAudio_) return;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Recording || finishing_) return;
        const std::size_t room = audioCapacity_ - std::min(audio_.size(), audioCapacity_);
        const std::size_t taken = std::min(room, samples.size());
        for (std::size_t i = 0; i < taken; ++i) {
            if constexpr (std::is_same_v<Sample, float>) {
                audio_.push_back(samples[i]);
            } else {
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
        if (finishing_) return;
        finishing_ = true;
        duration_ = std::max<std::int64_t>(durationFrames, 0);
        if (filling_ != SIZE_MAX) free_.push_back(std::exchange(filling_, SIZE_MAX));
        if (state_ == State::Recording) state_ = State::Finishing;
    }
    wake_.notify_all();
    slotFreed_.notify_all();
}

bool VideoWriter::wait() {
    std::unique_lock lock(mutex_);
    slotFreed_.wait(lock, [this] { return state_ == State::Done || state_ == State::Failed; });
    return state_ == State::Done;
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
    if (whenFull_ == WhenFull::Drop) {
        // A live recording must not slow the window it records: the encoder runs only on time the frame loop
        // and the renderer leave idle (the scheduler's idle class gives way at once to any other thread), and
        // a frame it cannot take in time is dropped and counted. Failing to change the class only costs
        // frame rate.
        const sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !queue_.empty() || !audio_.empty() || finishing_; });
        if (finishing_ && duration_ < 0) return; // abandoned: the encoder's destructor removes the file
        const bool haveFrame = !queue_.empty();
        const Queued next = haveFrame ? queue_.front() : Queued{};
        if (haveFrame) queue_.pop_front();
        working_.clear();
        std::swap(working_, audio_);
        const bool lastRound = finishing_ && queue_.empty();
        const std::int64_t duration = duration_;
        lock.unlock();
        std::string failure;
        try {
            if (!working_.empty()) encoder_.addAudio(working_);
            if (haveFrame) {
                encoder_.addFrame(slots_[next.slot], next.index);
                encoded_.fetch_add(1);
            }
            if (lastRound && !haveFrame) encoder_.finish(duration);
        } catch (const std::exception& e) {
            failure = e.what();
            encoder_.abandon();
        }
        lock.lock();
        if (haveFrame) free_.push_back(next.slot);
        if (!failure.empty()) {
            // The file is gone; nothing more is taken.
            error_ = failure;
            state_ = State::Failed;
            queue_.clear();
            audio_.clear();
            slotFreed_.notify_all();
            return;
        }
        if (lastRound && !haveFrame) {
            state_ = State::Done;
            slotFreed_.notify_all();
            return;
        }
        slotFreed_.notify_all();
    }
}

} // namespace video
