// See ModePicker.h.
#include "ModePicker.h"

// Unlisted current: stepping forward starts before entry 0, stepping back starts after the last
// entry.
int modeIndex(std::span<const ModeEntry> entries, const ModeChoice& choice) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].choice == choice) return static_cast<int>(i);
    return -1;
}

int steppedIndex(int count, int current, int delta) {
    if (count <= 0) return -1;
    if (current < 0 || current >= count) current = delta > 0 ? -1 : count;
    const int next = (current + delta) % count;
    // % keeps the sign: count 3, current 0, delta -1 gives -1, wrapped to 2.
    return next < 0 ? next + count : next;
}
