// Writes one touch event into the particle field's touch record and announces it to the field, the same way
// for real fingers, the mouse mapping and scripted gestures. Positions arrive in view points with the origin
// at the top left; the record holds drawable pixels with the origin at the bottom left.
#pragma once

#include "InputMapping.h"
#include "StarTouch.h"

// All touches of the event, in the order they went down: count = every touch (more than ten are counted,
// only ten positions written); current[k] = (x * scale, (viewHeight - y) * scale); then by phase:
//   Began:     previous = current, ended = false, TouchBegan()
//   Moved:     previous = the touch's previous location (same conversion), ended = false, TouchMoved()
//   Ended:     count = 0, ended = true, TouchEnded()
//   Cancelled: count = 0, ended = true, no callback
// `viewHeight` is the view's height in points, `scale` its pixels per point.
void deliverTouches(StarTouch& record, const TouchFrame& touches, float viewHeight, float scale);
