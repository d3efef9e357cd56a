// See FramePacer.h.
#include "FramePacer.h"

#include <algorithm>
#include <thread>

void FramePacer::setLimit(FrameLimit owner, double fps) {
    limits[std::size_t(owner)] = fps > 0 ? fps : 0;
}

double FramePacer::maxFps() const {
    double cap = 0;
    for (double fps : limits)
        if (fps > 0) cap = cap > 0 ? std::min(cap, fps) : fps;
    return cap;
}

void FramePacer::wait() {
    const double fps = maxFps();
    const Clock::time_point now = Clock::now();
    if (fps <= 0) {
        next = now;
        return;
    }
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    // Late by more than a period (a slow frame, a cap just set): start the schedule again from now.
    if (next < now - period || next > now + period) next = now;
    next += period;
    std::this_thread::sleep_until(next);
}
