// `starloom render`: headless rendering on an EGL context with the same particle field and renderer the
// window drives. Options are checked in full (and the gesture script parsed) before anything is rendered or
// written; a malformed one ends the command with one line and exit status 2.
#pragma once

#include "ModeCommandLine.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>

struct RenderOptions {
    std::filesystem::path assets; // where the localised application name is looked up; set by the caller
    std::string size = "1280x720";
    int frames = 120;
    double dtMs = 16;
    std::optional<unsigned> seed;
    std::string gestures;
    std::string out;
    int every = 1;
    int fps = 30;             // the rate of a video --out
    std::optional<int> music; // a track of ours under the video
    std::string audio;        // or a sound file
    std::optional<std::string> text;
    bool noText = false;
    int colorMode = 0;
    int particles = 40000;
    float length = 0.93f;
    float width = 3.0f;
    bool inverse = false;
    bool autoplay = false;
    ModeArgs mode; // the mode options; none: the 3D field
    LookArgs look; // HDR trails and the render scale; none: the classic look at scale 1
    std::string exportPly;
    std::string exportLines;
    bool stats = false;
    double presetEvery = 20;   // seconds of frame time between relax presets
    std::string react = "off"; // "music": the field reacts to the clip's own sound (--music or --audio)
    bool noFlashLimit = false;
};

// Adds the `render` subcommand to `app`, filling `options`.
CLI::App* addRenderCommand(CLI::App& app, RenderOptions& options);

// Runs a parsed render command; returns the process exit status (0, 1 for a failure while rendering or
// writing, 2 for malformed options or gesture scripts).
int runRenderCommand(const RenderOptions& options);
