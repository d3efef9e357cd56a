// Dispatch of the flat play modes: the play mode picks its family's loop once per frame.
#include "FlatModes.h"

#include "DenormalGuard.h"
#include "StarVertex.h"

#include <optional>
#include <utility>

namespace modes {

bool runFlatMode(StarVertex& field, int begin, int end) {
    const engine_math::DenormalGuard flushDenormals;
    const std::optional<PlayMode> mode = playModeOf(field.playMode);
    if (!mode) return false;
    switch (*mode) {
    case PlayMode::wave:
        runWave(field, begin, end);
        return true;
    case PlayMode::particle:
        runBoom(field, begin, end);
        return true;
    case PlayMode::gravity:
        runGravity(field, begin, end);
        return true;
    case PlayMode::electric:
        runLightning(field, begin, end);
        return true;
    case PlayMode::linear:
        runLinear(field, begin, end);
        return true;
    case PlayMode::nebuloHD:
        runHDField(field, begin, end);
        return true;
    default:
        return false;
    }
}

void sortAlongLongerAxis(StarVertex& field) {
    const bool alongX = field.screenSize.x > field.screenSize.y;
    auto key = [alongX](const float2* p) { return alongX ? p->x : p->y; };
    // Insertion sort: nine pointers, and no ordering requirement a non-finite position could break.
    auto& s = field.sortedTouches;
    for (int a = 1; a < 9; ++a)
        for (int b = a; b > 0 && key(s[b]) < key(s[b - 1]); --b)
            std::swap(s[b], s[b - 1]);
}

} // namespace modes
