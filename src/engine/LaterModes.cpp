// Rules of the flat play modes (wave, particle, gravity, electric, linear, HD), the breathing exercise, the
// drawing mode and the fluid mode. Each of them arrives with its own module; until then each leaves the
// particle (or the frame) unchanged, so the dispatch, the mode table and setPlayMode already work for them.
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
bool StarVertex::UpdateBreath(int) {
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
bool StarVertex::UpdateFluid() {
    return true;
}

// Play mode 8 holds the particles still.
bool StarVertex::UpdateIdle(int) {
    return true;
}

// Entry into the breathing exercise: every line collapses onto the screen centre.
bool StarVertex::StartBreath() {
    breathElapsedMs = 0;
    if (hasBuffers())
        for (int i = 0; i < 2 * particleCapacity; ++i)
            positionBuffer[i] = {screenCenter.x, screenCenter.y, 0, 0};
    return true;
}
