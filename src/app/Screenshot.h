// Screenshots: where they go ($(xdg-user-dir PICTURES)/Starloom/, else ~/Pictures/Starloom/) and writing one
// as PNG on a background thread, so the frame loop never waits for the encoder or the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

// Pixels as read back from the drawable: RGBA8, rows bottom-up (the drawable's origin is its lower left).
struct CapturedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The user's pictures folder from user-dirs.dirs (as xdg-user-dir reads it), else ~/Pictures; plus
// "Starloom".
std::filesystem::path screenshotFolder();

class ScreenshotWriter {
  public:
    struct Result {
        bool ok = false;
        std::filesystem::path file; // the PNG written
        std::string error;          // one line when not ok
    };

    ScreenshotWriter() = default;
    ~ScreenshotWriter(); // waits for a write under way
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    // Starts writing `image` into `folder` (created if missing) under a name made of the date and time.
    // Returns false, doing nothing, while a previous write is still running or the image is empty.
    bool start(CapturedImage image, std::filesystem::path folder);
    bool busy() const { return pending.valid(); }
    // The outcome once the write is done (then the writer is idle again); nothing while it runs.
    std::optional<Result> poll();
    // Blocks until the write under way is done.
    std::optional<Result> wait();

    // The synchronous part the thread runs; flips rows so the file's first row is the top of the picture.
    static Result write(const CapturedImage& image, const std::filesystem::path& folder);

  private:
    std::future<Result> pending;
};
