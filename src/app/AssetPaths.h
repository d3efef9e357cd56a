// Where the application's resources live: <prefix>/share/starloom next to an installed executable
// (<prefix>/bin/starloom), else the assets/ folder of the source tree the program was built from.
#pragma once

#include <filesystem>

// The assets folder; empty if neither place holds one (callers then log what they miss and go on).
std::filesystem::path assetsDir();

// The lookup itself, for a given executable path and source tree.
std::filesystem::path findAssetsDir(const std::filesystem::path& executable,
                                    const std::filesystem::path& sourceAssets);
