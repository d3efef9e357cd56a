// Stored preferences: a small JSON object in $XDG_CONFIG_HOME/starloom/preferences.json (default
// ~/.config/starloom/). Owns reading, validating and atomically writing that file; what the values mean to
// the particle field is the view controller's business.
#pragma once

#include "ModeTable.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace prefkeys {
inline constexpr std::string_view particleMode = "particleModeKey";
inline constexpr std::string_view particleNumber = "particleNumberKey";
inline constexpr std::string_view particleLength = "particleLengthKey";
inline constexpr std::string_view particleWidth = "particleWidthKey";
inline constexpr std::string_view visitNumber = "visitNumberKey";
inline constexpr std::string_view playMode = "playModeKey";
inline constexpr std::string_view relaxGroup = "relaxGroupKey";
inline constexpr std::string_view breathProgram = "breathProgramKey";
inline constexpr std::string_view drawingStyle = "drawingStyleKey";
inline constexpr std::string_view soundSource = "soundSourceKey";           // "off", "music", "system", "mic"
inline constexpr std::string_view soundSensitivity = "soundSensitivityKey"; // 0.25 .. 4
inline constexpr std::string_view recordingFormat = "recordingFormatKey";
inline constexpr std::string_view hdrTrails = "hdrTrailsKey";
inline constexpr std::string_view renderScale = "renderScaleKey";
} // namespace prefkeys

// The containers an F9 recording can be written in, as stored (the file's extension); the first is the
// default.
inline constexpr std::array<std::string_view, 5> recordingFormats{"mp4", "mov", "webm", "mkv", "gif"};

// The four settings the panel stores together; the defaults are the first-launch values.
struct StoredSettings {
    std::int64_t playMode = 0; // colour scheme 0..2
    std::int64_t particleNumber = 40000;
    double particleLength = 0.93;
    double particleWidth = 3.0;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// The mode the user chose. "playModeKey" holds a play mode number: the relax entry's stands for a relax group
// (the mode the relax presets start from), the breathing mode's for the breathing exercise. The other three
// keep their values whichever mode is chosen, so going back to a mode finds its last group, programme or
// style. Defaults are today's start: the 3D field.
struct StoredMode {
    static constexpr std::int64_t relaxPlayMode = code(PlayMode::relaxEntry),
                                  breathPlayMode = code(PlayMode::breath);
    std::int64_t playMode = code(PlayMode::nebulo3D);
    std::int64_t relaxGroup = 0;    // 0 .. relaxGroupCount - 1
    std::int64_t breathProgram = 0; // 0 .. breathProgramCount - 1
    std::int64_t drawingStyle = 0;  // 0 .. drawingStyleCount - 1

    friend bool operator==(const StoredMode&, const StoredMode&) = default;
};

// How the trails are drawn: HDR trails or the classic 8-bit ones, and the render scale (the trails' size
// over the window's, 0.25 to 2). The defaults are a new preferences file's.
struct StoredLook {
    static constexpr double minRenderScale = 0.25, maxRenderScale = 2.0;
    bool hdrTrails = true;
    double renderScale = 1.0;

    friend bool operator==(const StoredLook&, const StoredLook&) = default;
};

class Preferences {
  public:
    static constexpr std::int64_t maxParticleNumber = 40000;

    // Reads the file at once. A missing file is a first launch; a file that cannot be parsed (or is not a
    // JSON object) is renamed aside with the time in its name and reported in one line, and defaults are
    // used. Something at the path that cannot be read at all (a folder, no permission) is reported and left
    // alone: defaults are used and nothing is saved over it. Temporary files of saves whose writer process
    // was killed ("<file name>.tmp-<pid>" next to the file, that process gone) are removed first.
    explicit Preferences(std::filesystem::path file);

    // $XDG_CONFIG_HOME/starloom/preferences.json, or ~/.config/starloom/preferences.json.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return path; }
    bool hasKey(std::string_view key) const;

    // The four settings: all first-launch values when "particleModeKey" is absent; otherwise each key that is
    // missing, of the wrong type or outside what the field can take falls back to its default with a warning.
    StoredSettings settings() const;
    void setSettings(const StoredSettings& values);

    // The chosen mode: each key that is missing falls back to its default, one that is of the wrong type or
    // out of range also says so in a warning line. The still mode (no motion) is not a mode one chooses.
    StoredMode storedMode() const;
    void setStoredMode(const StoredMode& mode);

    // What the field reacts to ("off" when absent or unknown, with a warning for the latter) and how strongly
    // (1 when absent; out of 0.25 .. 4 or not a number: 1 with a warning).
    std::string soundSource() const;
    void setSoundSource(std::string_view source);
    double soundSensitivity() const;
    void setSoundSensitivity(double value);

    // The index in recordingFormats of the format F9 records in: 0 (MP4) when absent, and with a warning
    // when it names no format.
    std::int64_t recordingFormat() const;
    void setRecordingFormat(std::int64_t index);

    // The look: each key that is missing or unusable falls back to its default (a bad one with a warning).
    // A file that stored the panel's settings before the HDR key existed keeps the classic trails.
    StoredLook look() const;
    void setLook(const StoredLook& look);

    // Launches counted so far (0 when absent or unusable).
    std::int64_t visitNumber() const;
    void setVisitNumber(std::int64_t value);

    // Writes the object to disk: temporary file in the same folder, flushed and synced, then renamed over the
    // old one, so a crash never leaves half a file. Creates the folder. Reports failure in one line (false,
    // without a line, when the file could not be read and so must not be replaced).
    bool synchronize();

  private:
    void readInteger(std::string_view key, std::int64_t& field, std::int64_t lo, std::int64_t hi) const;

    std::filesystem::path path;
    nlohmann::json values = nlohmann::json::object();
    bool writable = true;
};
