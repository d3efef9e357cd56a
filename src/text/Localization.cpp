// Chooses the language from the environment and reads the application name and other texts from the i18n
// files.
#include "Localization.h"

#include "Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

// Returns the string stored under `key` in one JSON file. A file that cannot be opened gives
// nullopt silently. Parsing with exceptions off turns bad JSON into a discarded value instead of a
// throw, so bad JSON, a non-object, or a missing or non-string key each log a warning and give
// nullopt.
std::optional<std::string> readString(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        logging::system.warn("Localization: %s is not a JSON object; ignored", file.c_str());
        return std::nullopt;
    }
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) {
        logging::system.warn("Localization: %s has no string \"%s\"; ignored", file.c_str(), key.c_str());
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

// Keeps the part before the first '_', '.', '@' or '-' (the whole string when none occurs) and
// lower-cases it. Anything other than plain a–z letters, including the empty string, falls back to
// "en". For example, "sr@latin" gives "sr", "EN" gives "en", "de1" gives "en" and "" gives "en".
std::string languageOfLocale(std::string_view locale) {
    const auto end = locale.find_first_of("_.@-");
    std::string code(locale.substr(0, end));
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const bool letters = !code.empty() && std::all_of(code.begin(), code.end(),
                                                      [](unsigned char c) { return c >= 'a' && c <= 'z'; });
    if (!letters || code == "c" || code == "posix") return "en";
    return code;
}

// The first non-empty variable decides even when it names no language. With LC_ALL="C.UTF-8", the
// result is "en" and LANG is never read.
std::string languageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return languageOfLocale(value);
    }
    return "en";
}

std::string localizedString(const std::filesystem::path& assetsDir, std::string_view language,
                            const std::string& key, const std::string& fallback) {
    const std::filesystem::path dir = assetsDir / "i18n";
    // The language code only ever names a file inside i18n/: it is made of letters (languageOfLocale).
    const std::string code = languageOfLocale(language);
    // A file that exists but lacks the key also falls through to English, after its warning.
    if (auto text = readString(dir / (code + ".json"), key)) return *text;
    // Skips reading en.json a second time when it was already the first file tried.
    if (code != "en") {
        if (auto text = readString(dir / "en.json", key)) return *text;
    }
    return fallback;
}

std::string localizedAppName(const std::filesystem::path& assetsDir, std::string_view language) {
    return localizedString(assetsDir, language, "app-name", "Starloom");
}

std::string localizedAppName(const std::filesystem::path& assetsDir) {
    return localizedAppName(assetsDir, languageFromEnvironment());
}
