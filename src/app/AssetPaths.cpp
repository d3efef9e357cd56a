// See AssetPaths.h.
#include "AssetPaths.h"

#include <system_error>

namespace fs = std::filesystem;

#ifndef STARLOOM_SOURCE_ASSETS
// Built without a source tree path this is empty, and findAssetsDir then skips the source tree, so
// an uninstalled build without it finds no assets.
#define STARLOOM_SOURCE_ASSETS ""
#endif

fs::path findAssetsDir(const fs::path& executable, const fs::path& sourceAssets) {
    std::error_code ec;
    if (!executable.empty()) {
        // An executable at /usr/bin/starloom gives /usr/share/starloom: one parent_path drops the
        // file name, the next drops bin.
        fs::path installed = executable.parent_path().parent_path() / "share" / "starloom";
        if (fs::is_directory(installed, ec)) return installed;
    }
    if (!sourceAssets.empty() && fs::is_directory(sourceAssets, ec)) return sourceAssets;
    return {};
}

fs::path assetsDir() {
    std::error_code ec;
    // With the error_code overloads a read or lookup failure counts as not found instead of
    // throwing; an unreadable link clears the path so only the source tree is tried.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe.clear();
    return findAssetsDir(exe, STARLOOM_SOURCE_ASSETS);
}
