// Rules of the flat play modes (wave, particle, gravity, electric, linear, HD) and the drawing mode. Each of
// them arrives with its own module; until then each leaves the particle (or the frame) unchanged, so the
// dispatch, the mode table and setPlayMode already work for them. (Breathing: modes/Breath.cpp; fluid:
// fluid/FluidMode.cpp.)
#include "StarVertex.h"

bool StarVertex::UpdateWave(int) {
    return true;
}
bool StarVertex::UpdateGrav(int) {
    return true;
}
bool StarVertex::UpdateBoom(int) {
    return true;
}
bool StarVertex::UpdateLightning(int) {
    return true;
}
bool StarVertex::UpdateLinear(int) {
    return true;
}
bool StarVertex::UpdateHD(int) {
    return true;
}
bool StarVertex::RecordStroke() {
    return true;
}
bool StarVertex::ClearDrawing() {
    return true;
}
bool StarVertex::UpdateDrawing() {
    return true;
}

// Play mode 8 holds the particles still.
bool StarVertex::UpdateIdle(int) {
    return true;
}

