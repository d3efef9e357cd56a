// Asset lookup: an installed tree (<prefix>/bin/starloom next to <prefix>/share/starloom) wins over the
// source tree; with neither, the answer is empty.
#include "AssetPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(AssetPaths, InstalledTreeFirstThenSourceTreeThenNothing) {
    TempDir dir;
    const fs::path exe = dir.path / "prefix" / "bin" / "starloom";
    const fs::path source = dir.path / "src" / "assets";
    EXPECT_TRUE(findAssetsDir(exe, source).empty());
    fs::create_directories(source);
    EXPECT_EQ(findAssetsDir(exe, source), source);
    fs::create_directories(dir.path / "prefix" / "share" / "starloom");
    EXPECT_EQ(findAssetsDir(exe, source), dir.path / "prefix" / "share" / "starloom");
    EXPECT_EQ(findAssetsDir({}, source), source);
}
