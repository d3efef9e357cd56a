// Work handed back to the main thread: "run soon" and "run after a delay". The frame loop drains it once per
// frame with its clock, so queued work runs between frames, never in the middle of one. Owned by the view
// controller: work queued by a controller that is gone never runs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class MainQueue {
  public:
    using Work = std::function<void()>;

    void async(Work work) { after(0.0, std::move(work)); }
    void after(double seconds, Work work) {
        items.push_back({now + std::uint64_t(seconds * 1000.0 + 0.5), order++, std::move(work)});
    }

    // Runs, in order of due time then of queueing, every item due at `nowMs`, including items that work
    // queues for immediate running meanwhile.
    void run(std::uint64_t nowMs) {
        now = nowMs;
        for (;;) {
            auto next = items.end();
            for (auto it = items.begin(); it != items.end(); ++it)
                if (it->due <= now && (next == items.end() || it->due < next->due ||
                                       (it->due == next->due && it->seq < next->seq)))
                    next = it;
            if (next == items.end()) return;
            Work work = std::move(next->work);
            items.erase(next);
            work();
        }
    }
    std::uint64_t nowMs() const { return now; }
    bool empty() const { return items.empty(); }

  private:
    struct Item {
        std::uint64_t due;
        std::uint64_t seq;
        Work work;
    };
    std::vector<Item> items;
    std::uint64_t now = 0;
    std::uint64_t order = 0;
};
