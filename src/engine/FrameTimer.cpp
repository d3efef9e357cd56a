// Frame and one-second clock of the particle field (see FrameTimer.h).
#include "FrameTimer.h"

#include <chrono>

namespace {
// Process-wide, shared by every timer: frame count, last one-second mark, last tick (ms).
std::uint64_t frameCount = 0;
std::uint64_t lastMarkMs = 0;
std::uint64_t lastTickMs = 0;
} // namespace

FrameTimer::FrameTimer(StarTimerDelegate* owner) : delegate(owner) {}

void FrameTimer::setClock(Clock nowMs) {
    clock = std::move(nowMs);
}

std::uint64_t FrameTimer::monotonicMs() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(ns.count()) / 1000000u;
}

void FrameTimer::resetProcessMarks() {
    frameCount = lastMarkMs = lastTickMs = 0;
}

void FrameTimer::Tick() {
    std::uint64_t now = clock ? clock() : monotonicMs();
    frameCount += 1;
    // Signed differences: a clock handed in that steps backwards must not wrap into a huge interval.
    auto sinceMark = static_cast<std::int64_t>(now - lastMarkMs);
    if (sinceMark > 1000) {
        lastMarkMs = now;
        if (delegate) delegate->OnSecond(static_cast<int>(frameCount));
        seconds += 1;
        frameCount = 0;
    }
    auto sinceTick = static_cast<double>(static_cast<std::int64_t>(now - lastTickMs));
    if (delegate) delegate->OnFrame(sinceTick);
    lastTickMs = now;
}
