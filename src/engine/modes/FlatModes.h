// Entry points of the flat play modes for the field's per-frame update: wave (0), particle (1), gravity (2),
// electric (3), linear (4) and the HD field (6). Each mode family lives in its own file of this folder.
#pragma once

class StarVertex;

namespace modes {

// The frame of the current play mode over particles begin..end-1 when it is one of the flat modes: the rule
// for the finger count (the 2D drift without fingers) and the colour step. False for any other mode.
bool runFlatMode(StarVertex& field, int begin, int end);

// Play mode 6 with nine fingers: the first nine sorted fingers in ascending order along the longer screen
// axis (x when the drawable is wider than high, else y).
void sortAlongLongerAxis(StarVertex& field);

void runWave(StarVertex& field, int begin, int end);
void runBoom(StarVertex& field, int begin, int end);
void runGravity(StarVertex& field, int begin, int end);
void runLightning(StarVertex& field, int begin, int end);
void runLinear(StarVertex& field, int begin, int end);
void runHDField(StarVertex& field, int begin, int end);

} // namespace modes
