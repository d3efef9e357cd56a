// The guided breathing exercise's timetable: the eight breath programmes and the phase function that turns
// the time since the exercise started into a phase code 0 .. 28 with the seconds left in that phase.
// Plain data and one pure function; the particle rule that draws the phases lives in Breath.cpp.
#pragma once

#include <array>

// Segment lengths in seconds. Cycle k runs: intro, breaths[k] breaths (in, out), segment D, segment E[k],
// segment F, pause; after the last cycle comes the closing.
struct BreathProgram {
    float intro = 0, breatheIn = 0, breatheOut = 0;
    int cycles = 0;
    std::array<int, 5> breaths{}; // breaths per cycle
    float segmentD = 0;
    std::array<float, 5> segmentE{}; // per cycle
    float segmentF = 0, pause = 0, closing = 0;
};

// Where the exercise stands at one moment.
//   code:        0 first seconds of an intro, 1 .. 5 rest of the intro of cycle 1 .. 5, 8 7 6 its last three
//                seconds; 9 breathe in, 10 breathe out; 11 12 (15 14 13) segment D, 16 17 (20 19 18)
//                segment E, 21 22 (25 24 23) segment F; 26 pause; 27 closing; 28 finished.
//   secondsLeft: until the code changes (0 once finished).
//   cycle:       1-based cycle the time falls in (the last one during the closing).
//   breath:      1-based breath within the cycle during codes 9 and 10, else 0; breaths: that cycle's total.
inline constexpr int breathFinishedCode = 28;

struct BreathPhase {
    int code = 0;
    float secondsLeft = 0;
    int cycle = 0;
    int breath = 0;
    int breaths = 0;
};

inline constexpr int breathProgramCount = 8;

// The programme with key 0 .. 7, or nullptr for a key with no entry.
const BreathProgram* findBreathProgram(int key);

// The phase at `seconds` since the exercise started.
BreathPhase breathPhaseAt(const BreathProgram& program, double seconds);
