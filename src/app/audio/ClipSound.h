// ClipSound: the sound track of a rendered clip heard in step with its picture: frame k hears the samples up
// to its own time, so the same clip, seed and frame times always give the same reaction.
#pragma once

#include "SoundAnalyser.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A sound that cannot be heard: one line for the user.
struct ClipSoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ClipSound {
  public:
    static constexpr int sampleRate = 44100;

    // Decodes at most `seconds` of `file` (any sound file the video module reads) to mono; throws
    // ClipSoundError when it cannot be read or holds no sound.
    static ClipSound load(const std::filesystem::path& file, double seconds);
    explicit ClipSound(std::vector<float> mono);

    // The levels heard from the last call up to `seconds` from the start (silence past the end).
    SoundLevels until(double seconds);
    const SoundAnalyser& analysis() const { return analyser; }

  private:
    std::vector<float> samples;
    std::size_t heardTo = 0;
    std::vector<float> silence;
    SoundAnalyser analyser{sampleRate};
};
