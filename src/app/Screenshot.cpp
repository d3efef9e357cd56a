// See Screenshot.h.
#include "Screenshot.h"

#include "UserDirs.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>

#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

// stb_image_write calls this once per chunk of encoded PNG bytes; the context is the ofstream that
// write opened, so the bytes go straight into the ".part" file.
void writeToStream(void* context, void* data, int size) {
    auto* out = static_cast<std::ofstream*>(context);
    out->write(static_cast<const char*>(data), size);
}

} // namespace

fs::path screenshotFolder() {
    return userFolder("XDG_PICTURES_DIR", "Pictures") / "Starloom";
}

// std::async's future would block here anyway; waiting explicitly means the destructor returns
// only after the file has been renamed into place or removed.
ScreenshotWriter::~ScreenshotWriter() {
    if (pending.valid()) pending.wait();
}

// The buffer must hold width × height × 4 bytes (1280×720 needs 3,686,400); the image and folder
// are moved into the lambda, so the thread owns its own copies.
bool ScreenshotWriter::start(CapturedImage image, fs::path folder) {
    if (pending.valid() || image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
        return false;
    pending = std::async(std::launch::async,
                         [img = std::move(image), dir = std::move(folder)] { return write(img, dir); });
    return true;
}

// wait_for(0) only checks without blocking; get() consumes the future, so busy() turns false and
// start() is accepted again.
std::optional<ScreenshotWriter::Result> ScreenshotWriter::poll() {
    if (!pending.valid() || pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return pending.get();
}

// When idle this returns nothing at once; otherwise get() blocks until the thread's Result is
// ready and leaves the writer idle.
std::optional<ScreenshotWriter::Result> ScreenshotWriter::wait() {
    if (!pending.valid()) return std::nullopt;
    return pending.get();
}

ScreenshotWriter::Result ScreenshotWriter::write(const CapturedImage& image, const fs::path& folder) {
    Result result;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        result.error = "cannot create " + folder.string() + (ec ? " (" + ec.message() + ")" : "");
        return result;
    }

    const fs::path file = stampedFile(folder, ".png");

    // Written under a temporary name, then renamed, so the folder never shows half a picture.
    fs::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            result.error = "cannot write into " + folder.string() + " (" + std::strerror(errno) + ")";
            return result;
        }
        // Example: width 4 gives a stride of 16, and top points 16 × (height − 1) bytes into the
        // buffer, where the last row in memory starts.
        const int stride = image.width * 4;
        // The last row in memory is the top of the picture: a negative stride walks it top-down.
        const std::uint8_t* top = image.rgba.data() + std::size_t(image.height - 1) * std::size_t(stride);
        int ok = stbi_write_png_to_func(writeToStream, &out, image.width, image.height, 4, top, -stride);
        out.flush();
        // A failed encode or stream leaves no partial file: the ".part" file is closed and removed
        // before the error is returned.
        if (!ok || !out) {
            out.close();
            fs::remove(part, ec);
            result.error = "cannot write " + file.string();
            return result;
        }
    }
    // Only a complete PNG is renamed to the stamped name; if the rename fails, the part file is
    // removed too.
    fs::rename(part, file, ec);
    if (ec) {
        fs::remove(part, ec);
        result.error = "cannot write " + file.string();
        return result;
    }
    result.ok = true;
    result.file = file;
    return result;
}
