// See UserDirs.h.
#include "UserDirs.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the working directory.
    return home && home[0] ? fs::path(home) : fs::path(".");
}

// KEY="$HOME/Folder" from user-dirs.dirs; empty if absent. Only "$HOME/..." and absolute paths are valid
// there.
fs::path fromUserDirs(std::string_view wanted) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is absolute; if the file cannot be opened, getline fails
    // at once and the result is empty.
    fs::path file =
        (config && config[0] == '/' ? fs::path(config) : homeFolder() / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = std::string(wanted) + "=";
    while (std::getline(in, line)) {
        std::string_view v(line);
        // Leading blanks are skipped, and the first line with the key decides: a malformed value
        // returns empty rather than reading further lines.
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        if (!v.starts_with(key)) continue;
        v.remove_prefix(key.size());
        if (v.size() < 2 || v.front() != '"') return {};
        v.remove_prefix(1);
        auto close = v.find('"');
        if (close == std::string_view::npos) return {};
        v = v.substr(0, close);
        if (v.starts_with("$HOME")) {
            v.remove_prefix(5);
            // Slashes after "$HOME" are dropped because joining an absolute path with / would
            // replace the home folder; "$HOME/Bilder" gives <home>/Bilder.
            while (!v.empty() && v.front() == '/')
                v.remove_prefix(1);
            return v.empty() ? fs::path() : homeFolder() / std::string(v); // "$HOME" alone means unset
        }
        if (v.starts_with("/")) return fs::path(std::string(v));
        return {};
    }
    return {};
}

} // namespace

fs::path userFolder(std::string_view key, std::string_view fallback) {
    fs::path folder = fromUserDirs(key);
    // An empty result, whether the key is absent or the value is unusable, means ~/fallback, e.g.
    // ~/Pictures.
    return folder.empty() ? homeFolder() / std::string(fallback) : folder;
}

fs::path stampedFile(const fs::path& folder, std::string_view extension) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The name uses local time; with the stamp "Starloom 2020-01-02 03.04.05", the file becomes
    // "<folder>/Starloom 2020-01-02 03.04.05.png".
    localtime_r(&now, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "Starloom %Y-%m-%d %H.%M.%S", &local);
    const std::string ext(extension);
    fs::path file = folder / (std::string(stamp) + ext);
    std::error_code ec;
    // If the plain name exists, " 2", " 3" and so on are tried, up to 999; an error from exists
    // counts as "not there".
    for (int n = 2; fs::exists(file, ec) && n < 1000; ++n)
        file = folder / (std::string(stamp) + " " + std::to_string(n) + ext);
    return file;
}
