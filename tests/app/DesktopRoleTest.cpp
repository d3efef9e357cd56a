// The desktop roles' pure parts: a saver's window id as daemons pass it, and the frame cap each role holds.
#include "DesktopRole.h"

#include <gtest/gtest.h>

#include <string>

TEST(DesktopRole, ReadsWindowIdsAsSaverDaemonsPassThem) {
    struct Case {
        std::string text;
        std::optional<unsigned long> id;
    };
    const Case cases[] = {
        {"0x1e00007", 0x1e00007},     // hex, as the daemon writes it into the environment
        {"0X1E00007", 0x1e00007},     // either case
        {"31457287", 31457287},       // decimal, as a caller may pass --window-id
        {" 0x400001\n", 0x400001},    // spaces around it
        {"4294967295", 4294967295u},  // the largest 32-bit id
        {"4294967296", std::nullopt}, // does not fit in an X id
        {"0x", std::nullopt},         {"0", std::nullopt}, // None is no window
        {"", std::nullopt},           {"-5", std::nullopt},    {"+5", std::nullopt},
        {"12abc", std::nullopt},      {"0x12g", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseWindowId(c.text), c.id) << '"' << c.text << '"';
}

TEST(DesktopRole, DesktopRolesCapAtThirtyUnlessTheUserSaysOtherwise) {
    EXPECT_EQ(frameCap(DesktopRole::window, std::nullopt), 0); // the display's rate
    EXPECT_EQ(frameCap(DesktopRole::window, 45.0), 45.0);
    EXPECT_EQ(frameCap(DesktopRole::screensaver, std::nullopt), 30.0);
    EXPECT_EQ(frameCap(DesktopRole::wallpaper, std::nullopt), 30.0);
    EXPECT_EQ(frameCap(DesktopRole::wallpaper, 10.0), 10.0);
    EXPECT_EQ(frameCap(DesktopRole::screensaver, 120.0), 120.0);
}
