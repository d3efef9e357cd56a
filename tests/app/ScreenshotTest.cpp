// Screenshots: the PNG is valid, the drawable's size, top row first; an unwritable folder is reported; the
// pictures folder follows user-dirs.dirs.
#include "Screenshot.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
// Bottom half red, top half blue, as a drawable read back bottom-up.
CapturedImage halves(int w, int h) {
    CapturedImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &img.rgba[(std::size_t(y) * w + x) * 4];
            bool top = y >= h / 2;
            p[0] = top ? 0 : 255, p[1] = 0, p[2] = top ? 255 : 0, p[3] = 255;
        }
    return img;
}
} // namespace

TEST(Screenshot, WritesAPngOfTheDrawableSizeTopRowFirst) {
    TempDir dir;
    fs::path folder = dir.path / "Pictures" / "Starloom"; // created on demand
    ScreenshotWriter writer;
    ASSERT_TRUE(writer.start(halves(64, 40), folder));
    EXPECT_FALSE(writer.start(halves(8, 8), folder)); // one write at a time
    auto result = writer.wait();
    ASSERT_TRUE(result && result->ok) << (result ? result->error : "no result");
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(result->file.parent_path(), folder);
    EXPECT_EQ(result->file.extension(), ".png");

    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(result->file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(pixels[2], 255); // first row of the file: the top of the picture, blue
    EXPECT_EQ(pixels[(std::size_t(h - 1) * w) * 4], 255); // last row: red
    stbi_image_free(pixels);

    // A second picture in the same second gets its own name.
    ASSERT_TRUE(writer.start(halves(4, 4), folder));
    auto second = writer.wait();
    ASSERT_TRUE(second && second->ok);
    EXPECT_NE(second->file, result->file);
    for (auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".part");
}

TEST(Screenshot, AFolderThatCannotBeWrittenIsReported) {
    TempDir dir;
    std::ofstream(dir.path / "Pictures") << "a file where the folder should be";
    auto result = ScreenshotWriter::write(halves(4, 4), dir.path / "Pictures" / "Starloom");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

TEST(Screenshot, EmptyImagesAreRefused) {
    ScreenshotWriter writer;
    EXPECT_FALSE(writer.start(CapturedImage{}, "/tmp"));
    EXPECT_FALSE(writer.busy());
}

TEST(Screenshot, FolderFollowsUserDirsThenFallsBackToHomePictures) {
    TempDir dir;
    const ScopedEnv home("HOME", dir.path.string());
    const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(screenshotFolder(), dir.path / "Pictures" / "Starloom");
    fs::create_directories(dir.path / ".config");
    std::ofstream(dir.path / ".config" / "user-dirs.dirs")
        << "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(screenshotFolder(), dir.path / "Bilder" / "Starloom");
    std::ofstream(dir.path / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/pics\"\n";
    EXPECT_EQ(screenshotFolder(), fs::path("/srv/pics/Starloom"));
}
