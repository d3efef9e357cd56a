// The preferences loader on any file content: loading, every read, one change and a save must neither
// crash nor leave a file the next launch cannot read.
#include "Preferences.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A save syncs the file to disk, which on a real disk costs more than everything else here; the folder
    // lives in memory (tmpfs) where there is one.
    static const fs::path folder = [] {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "starloom-prefs-fuzz-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    const fs::path file = folder / "preferences.json";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove(entry.path(), ec);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Preferences preferences(file);
    StoredSettings settings = preferences.settings();
    // The file keeps lengths and widths as 32-bit floats.
    settings.particleLength = double(float(settings.particleLength));
    settings.particleWidth = double(float(settings.particleWidth));
    const std::int64_t visits = preferences.visitNumber();
    preferences.setVisitNumber(visits + 1);
    preferences.setSettings(settings);
    if (preferences.synchronize()) {
        Preferences again(file);
        if (again.settings() != settings || again.visitNumber() != visits + 1) {
            std::fprintf(stderr, "saved preferences do not read back\n");
            std::abort();
        }
    }
    return 0;
}
