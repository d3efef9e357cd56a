// Holds the window's frame rate under a cap by sleeping out the rest of each frame's period. Several owners
// may ask for a cap at once (the user's --max-fps, a recording's rate); the lowest one holds.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

enum class FrameLimit : std::size_t { user, recording, count };

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // `fps` 0 or less: no cap from this owner.
    void setLimit(FrameLimit owner, double fps);
    // The cap that holds now, in frames per second; 0 when there is none.
    double maxFps() const;
    // Once per presented frame: sleeps until the next frame is due. A frame that ran late moves the schedule
    // on instead of letting the following frames rush to catch up.
    void wait();

  private:
    std::array<double, std::size_t(FrameLimit::count)> limits{};
    Clock::time_point next{};
};
