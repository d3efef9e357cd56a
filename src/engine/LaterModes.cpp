// Rules of the flat play modes (wave, particle, gravity, electric, linear, HD). Each of them arrives with its
// own module; until then each leaves the particle unchanged, so the dispatch, the mode table and setPlayMode
// already work for them. (Breathing: modes/Breath.cpp; fluid: fluid/FluidMode.cpp; drawing:
// drawing/ParticleDrawing.cpp.)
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

// Play mode 8 holds the particles still.
bool StarVertex::UpdateIdle(int) {
    return true;
}
