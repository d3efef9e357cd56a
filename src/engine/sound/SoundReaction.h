// SoundReaction: how the field answers what it hears. Takes one frame of plain numbers (beats since the last
// frame and the gain-controlled bass, middle, treble and loudness, each 0..1) and turns them into the
// multipliers the field and the renderer apply: the speed and pull of the rules, the 3D field's burst, the
// line brightness and the trail length, and the step of auto play's virtual fingers. Knows nothing of where
// the sound comes from. Deterministic: the same levels and frame times give the same answers.
//
// The flash limiter keeps the brightness and motion pulses from flashing the picture more than three times
// a second (a flash: a rise and a fall of at least a tenth of full scale).
#pragma once

#include <array>

// One frame of what the field hears.
struct SoundLevels {
    int beats = 0;  // beats heard since the last frame
    float bass = 0; // band energies after the automatic gain, 0..1
    float mid = 0;
    float treble = 0;
    float loudness = 0; // whole-signal level after the automatic gain, 0..1
};

// What the field and the renderer apply this frame. All exactly 1 (and no step) while nothing is heard.
struct SoundResponse {
    float speed = 1;       // multiplies the rules' step (speed and pull)
    float burst = 1;       // the 3D field's scale
    float brightness = 1;  // line brightness (the beat's rise, the loudness glow and the treble sparkle)
    float trail = 1;       // trail length
    float width = 1;       // line width: the beat's swell, seen even where lines are already at full white
    bool beatStep = false; // a beat this frame: auto play's fingers step
};

// Counts and limits flashes of a positive intensity signal: a change of its logarithm by `threshold` or
// more, against the last extreme, is a transition; two opposite transitions are a flash. A transition that
// would make more than maxTransitions within one second is held back just short of the threshold.
class FlashLimiter {
  public:
    // The log-intensity step that counts: a pixel at full scale after a gain g2 was at (g1/g2)^2.2 of it
    // before (display gamma), so a rise of ln(1/0.9)/2.2 changes some pixel by a tenth of full scale.
    static constexpr float threshold = 0.045f;
    static constexpr int maxTransitions = 6; // three flashes

    // The limited log intensity for the wanted one at `nowMs` (frame time, never decreasing).
    float limit(float wantedLog, double nowMs, bool enabled);
    // Transitions counted so far (limited or not), for tests and the status line.
    int transitions() const { return counted; }

  private:
    float extreme = 0;  // the last extreme of the limited signal
    int direction = -1; // of the last transition: the signal starts at rest, as after a fall
    std::array<double, maxTransitions> times{}; // ring of the latest transition times
    int counted = 0;
};

class SoundReaction {
  public:
    void setFlashLimit(bool on) { flashLimit = on; }
    bool flashLimitOn() const { return flashLimit; }
    // One frame of `deltaMs` milliseconds with the levels heard since the last one.
    SoundResponse advance(const SoundLevels& heard, float deltaMs);
    const SoundResponse& response() const { return current; }
    const FlashLimiter& limiter() const { return flashes; }

  private:
    bool flashLimit = true;
    double nowMs = 0;
    float pulse = 0;                          // the beat's envelope, 1 on a beat, decaying
    float bass = 0, treble = 0, loudness = 0; // smoothed levels
    unsigned frame = 0;                       // the sparkle's alternation
    FlashLimiter flashes;
    SoundResponse current;
};
