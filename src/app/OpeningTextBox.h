// The box in which the opening text is laid out, for a drawable of w x h pixels (origin at the lower left):
// the middle half of a portrait drawable, nearly all of a landscape one. Products in double precision, then
// narrowed to float, as the text coordinator takes them.
#pragma once

#include "VecMath.h"

struct TextBox {
    float2 position; // lower-left corner
    float2 bounds;   // width, height
};

inline TextBox openingTextBox(double w, double h) {
    if (h > w) return {{float(0.05 * w), float(0.25 * h)}, {float(0.9 * w), float(0.5 * h)}};
    return {{float(0.05 * w), float(0.05 * h)}, {float(0.9 * w), float(0.9 * h)}};
}
