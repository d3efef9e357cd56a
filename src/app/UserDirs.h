// The user's folders as xdg-user-dir reports them (user-dirs.dirs), and file names made of the date and time,
// for screenshots and recordings.
#pragma once

#include <filesystem>
#include <string_view>

// The folder `key` (XDG_PICTURES_DIR, XDG_VIDEOS_DIR, ...) from user-dirs.dirs, else ~/`fallback`.
std::filesystem::path userFolder(std::string_view key, std::string_view fallback);

// "<folder>/Starloom <date> <time><extension>" that does not exist yet; a second file within the same second
// gets a number.
std::filesystem::path stampedFile(const std::filesystem::path& folder, std::string_view extension);
