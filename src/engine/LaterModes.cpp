// Play mode 8, which holds the particles still. (Flat modes: modes/; breathing: modes/Breath.cpp; fluid:
// fluid/FluidMode.cpp; drawing: drawing/ParticleDrawing.cpp.)
#include "StarVertex.h"

// Play mode 8 holds the particles still.
bool StarVertex::UpdateIdle(int) {
    return true;
}
