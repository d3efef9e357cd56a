// LiveSound: one live source heard on a thread of its own. The thread reads 10 ms fragments from the input,
// mixes them to mono, runs the analyser and hands each fragment's levels to the frame through a lock-free
// ring; the frame takes them with poll(). When the input cannot be opened at the start, one line says so
// and the reaction stays off; when it goes away later, it is tried again every few seconds, with one line
// when it went and one when it came back.
#pragma once

#include "SoundAnalyser.h"
#include "SoundInput.h"
#include "SpscRing.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// What the frame shows the user beside the levels.
struct SoundStatus {
    bool listening = false; // the input is open and being read
    float level = 0;        // RMS of the latest hop, 0..1
    float tempo = 0;        // beats per minute, 0 until known
    std::int64_t beats = 0; // heard since the start
};

class LiveSound {
  public:
    static constexpr std::chrono::milliseconds retryEvery{3000};

    LiveSound(SoundSource source, std::unique_ptr<SoundInput> input);
    ~LiveSound(); // stops and joins the thread
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    SoundSource source() const { return which; }
    // False once the input failed to open at the start: the reaction is off.
    bool alive() const { return !failed.load(std::memory_order_acquire); }
    // Frame thread: the levels heard since the last poll (beats summed, the newest levels).
    SoundLevels poll();
    const SoundStatus& status() const { return shown; }

  private:
    struct Heard {
        SoundLevels levels;
        float level = 0, tempo = 0;
        std::int64_t beats = 0;
        // The capture clock when the fragment was read, for latency measurements.
        std::int64_t readAtUs = 0;
    };
    void run();

    SoundSource which;
    std::unique_ptr<SoundInput> input;
    SpscRing<Heard> heard{512};
    std::atomic<bool> stopping{false}, failed{false}, connected{false};
    SoundStatus shown;
    SoundLevels last;
    std::thread thread; // last: starts after everything it reads
};
