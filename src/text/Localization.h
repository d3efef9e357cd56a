// The localised application name written in particles at launch: assets/i18n/<language>.json, key "app-name".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The language code (e.g. "ja") of the first of LC_ALL, LC_MESSAGES, LANG that is set and not empty;
// "en" when none is, or for the "C" and "POSIX" locales.
std::string languageFromEnvironment();

// "ja_JP.UTF-8" -> "ja", "pt-BR" -> "pt", "C" -> "en".
std::string languageOfLocale(std::string_view locale);

// The "app-name" of that language, else of English, else "Starloom". A missing or malformed file is reported
// on standard error and skipped.
std::string localizedAppName(const std::filesystem::path& assetsDir, std::string_view language);
// Any string of the i18n files by its key, with the same language fallback; `fallback` when no file has it.
std::string localizedString(const std::filesystem::path& assetsDir, std::string_view language,
                            const std::string& key, const std::string& fallback);
std::string localizedAppName(const std::filesystem::path& assetsDir);
