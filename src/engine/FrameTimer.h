// Frame and one-second clock of the particle field. Reads a millisecond clock once per frame, reports the
// elapsed time of every frame and, once a second, the frames counted in that second.
//
// The frame count, the time of the last one-second mark and the time of the last tick are process-wide
// values (a single field per process is assumed) and all start at 0: the first tick therefore reports a
// second at once and an elapsed time far above 1000 ms, which the field's OnFrame ignores.
#pragma once

#include <cstdint>
#include <functional>

class StarTimerDelegate {
  public:
    virtual ~StarTimerDelegate() = default;
    virtual bool OnSecond(int frames) = 0;
    virtual bool OnFrame(double deltaMs) = 0;
};

class FrameTimer {
  public:
    using Clock = std::function<std::uint64_t()>;

    explicit FrameTimer(StarTimerDelegate* owner);

    // One frame: may call OnSecond once, always calls OnFrame once.
    void Tick();

    // Replaces the clock (whole milliseconds, never going backwards); an empty function restores the default.
    void setClock(Clock nowMs);

    // The default clock: the monotonic clock in whole milliseconds (nanoseconds / 1000000, truncated).
    static std::uint64_t monotonicMs();

    // Puts the three process-wide values back to 0, as at process start (tests, headless restarts).
    static void resetProcessMarks();

    std::uint64_t seconds = 0; // one-second periods seen
    StarTimerDelegate* delegate;

  private:
    Clock clock;
};
