// The video side of `starloom render`: its options (--fps, --music, --audio) and the checks that turn them
// and a video --out (.mp4, .mov, .webm, .mkv, .gif) into an encoder spec and the decoded sound, before
// anything is rendered.
#pragma once

#include "ClipOutput.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// A malformed video option, a file the installed libraries cannot write or an undecodable sound file: one
// line for the user, exit status 2.
struct RenderVideoUsage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RenderVideoRequest {
    std::string out;
    int fps = 30;
    std::optional<int> music;
    std::string audio;
    std::filesystem::path assets; // where the music tracks are
    int frames = 0;
};

struct RenderVideoPlan {
    video::VideoSpec spec;
    std::optional<video::ClipSound> sound;
};

// True for an --out that names a video (a container's extension, any case).
bool isVideoFile(const std::string& out);

void addRenderVideoOptions(CLI::App& command, int& fps, std::optional<int>& music, std::string& audio);

// None when --out is no video; throws RenderVideoUsage for sound without a video, a GIF with sound, a size
// too small for a video, a GIF too large to keep in memory, a container or encoder that is not installed
// (or no codec module), or a sound that cannot be decoded.
std::optional<RenderVideoPlan> planRenderVideo(const RenderVideoRequest& request, int width, int height);
