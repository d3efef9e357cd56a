// Touch events into the field's touch record.
#include "TouchInput.h"

#include <algorithm>

void deliverTouches(StarTouch& record, const TouchFrame& touches, float viewHeight, float scale) {
    // Flips y and scales: for viewHeight 600 and scale 2, the point (10, 100) becomes (20, 1000).
    const auto toPixels = [&](float2 p) { return float2{p.x * scale, (viewHeight - p.y) * scale}; };
    record.count = std::max(touches.count, 0);
    // A negative count becomes 0; count keeps the full number of touches, but only the first
    // StarTouch::slots positions are written.
    const int written = std::min(record.count, StarTouch::slots);
    for (int k = 0; k < written; ++k) {
        record.current[k] = toPixels(touches.current[k]);
        // Ended and Cancelled leave previous[k] as it was and only update current[k].
        if (touches.phase == TouchPhase::Began) {
            record.previous[k] = record.current[k];
        } else if (touches.phase == TouchPhase::Moved) {
            record.previous[k] = toPixels(touches.previous[k]);
        }
    }
    switch (touches.phase) {
    case TouchPhase::Began:
        record.ended = false;
        if (record.delegate != nullptr) {
            record.delegate->TouchBegan();
        }
        break;
    case TouchPhase::Moved:
        record.ended = false;
        if (record.delegate != nullptr) {
            record.delegate->TouchMoved();
        }
        break;
    case TouchPhase::Ended:
        record.count = 0;
        record.ended = true;
        if (record.delegate != nullptr) {
            record.delegate->TouchEnded();
        }
        break;
    case TouchPhase::Cancelled:
        record.count = 0;
        record.ended = true;
        break;
    }
}
