// UTF-16 conversion, the localised application name, the CPU prefix sum of character areas and finding a font
// through fontconfig.
#include "FontMatch.h"
#include "Localization.h"
#include "Log.h"
#include "PrefixSum.h"
#include "TextParticleCoordinator.h"
#include "Utf8.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Valid surrogate pairs become one code point each, while every unpaired surrogate passes through
// as its own code unit value.
TEST(ToWideString, JoinsSurrogatePairsAndKeepsEverythingElse) {
    struct Case {
        std::u16string in;
        std::u32string out;
    };
    const Case cases[] = {
        {u"", U""},
        {u"Starloom", U"Starloom"},
        {u"スタールーム", U"スタールーム"},
        {u"a\U0001F600b", U"a\U0001F600b"},                         // one code point outside the basic plane
        {std::u16string{char16_t(0xD83D)}, std::u32string{0xD83D}}, // lone high surrogate at the end
        {std::u16string{char16_t(0xDE00), u'x'}, std::u32string{0xDE00, U'x'}}, // lone low surrogate
        {std::u16string{char16_t(0xD83D), u'x'}, std::u32string{0xD83D, U'x'}}, // high without its low
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextParticleCoordinator::ToWideString(c.in), c.out);
}

TEST(Utf8, SpellsCodePointsAsUtf8) {
    EXPECT_EQ(unicode::utf8(U'A'), "A");
    EXPECT_EQ(unicode::utf8(0xE9u), "\xC3\xA9");
    EXPECT_EQ(unicode::utf8(0x30B9u), "\xE3\x82\xB9");
    EXPECT_EQ(unicode::utf8(0x1F600u), "\xF0\x9F\x98\x80");
    // A lone surrogate is not encoded; the replacement character U+FFFD is written in its place.
    EXPECT_EQ(unicode::utf8(0xD800u), "\xEF\xBF\xBD");
}

// The language is the leading part of the locale, before any _, ., @ or -; C, POSIX, C.UTF-8 and a
// path-like string all give en.
TEST(Localization, LanguageOfLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"ja_JP.UTF-8", "ja"}, {"de_DE", "de"}, {"zh_CN.utf8@x", "zh"}, {"pt-BR", "pt"},
        {"C", "en"},           {"POSIX", "en"}, {"C.UTF-8", "en"},      {"../../etc", "en"},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(languageOfLocale(locale), language) << locale;
}

// Each test gets its own folder, named from the run's random seed and the fixture's address, and
// the folder is removed in TearDown.
class LocalizationFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("starloom-i18n-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir / "i18n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& body) {
        std::ofstream(dir / "i18n" / name) << body;
    }
    std::filesystem::path dir;
};

// A non-string name (fr), broken JSON (de) and a missing file (xx) all fall back to en.json; once
// en.json is gone, the built-in name is used.
TEST_F(LocalizationFiles, FallsBackToEnglishThenToTheBuiltInName) {
    write("en.json", R"({"app-name": "Starloom"})");
    write("ja.json", R"({"app-name": "スタールーム"})");
    write("fr.json", R"({"app-name": 5})");
    write("de.json", "{not json");
    EXPECT_EQ(localizedAppName(dir, "ja_JP.UTF-8"), "スタールーム");
    EXPECT_EQ(localizedAppName(dir, "fr_FR"), "Starloom");
    EXPECT_EQ(localizedAppName(dir, "de"), "Starloom");
    EXPECT_EQ(localizedAppName(dir, "xx"), "Starloom");
    std::filesystem::remove(dir / "i18n" / "en.json");
    EXPECT_EQ(localizedAppName(dir, "xx"), "Starloom");
}

// An empty LC_ALL is skipped in favour of LC_MESSAGES; once LC_ALL is set, it wins; with both
// unset, LANG decides.
TEST_F(LocalizationFiles, EnvironmentOrderIsLcAllThenLcMessagesThenLang) {
    write("ja.json", R"({"app-name": "J"})");
    write("ko.json", R"({"app-name": "K"})");
    write("de.json", R"({"app-name": "D"})");
    const ScopedEnv all("LC_ALL", "");
    const ScopedEnv messages("LC_MESSAGES", "ko_KR.UTF-8");
    const ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(localizedAppName(dir), "K");
    all.set("ja_JP.UTF-8");
    EXPECT_EQ(localizedAppName(dir), "J");
    all.set(std::nullopt);
    messages.set(std::nullopt);
    EXPECT_EQ(localizedAppName(dir), "D");
}

// Every shipped language must have its file and a nonempty name, and English must be exactly
// Starloom.
TEST(Localization, ShippedTranslationsAllHaveAName) {
    const std::filesystem::path assets = STARLOOM_ASSETS_DIR;
    for (const char* language : {"en", "ja", "zh", "ko", "de", "fr", "es"}) {
        SCOPED_TRACE(language);
        EXPECT_TRUE(std::filesystem::exists(assets / "i18n" / (std::string(language) + ".json")));
        EXPECT_FALSE(localizedAppName(assets, language).empty());
    }
    EXPECT_EQ(localizedAppName(assets, "en"), "Starloom");
}

// Only the first count areas are summed: 5, 0, 7, 1 give 5, 5, 12, 13, and the rest of the output
// is zeroed over the 77s. The total is returned, and a count of 0 zeroes everything.
TEST(PrefixSum, RunningSumsAndZeroedTail) {
    std::array<std::uint32_t, 6> area{5, 0, 7, 1, 9, 9};
    std::array<std::uint32_t, 6> prefix{};
    prefix.fill(77);
    EXPECT_EQ(computeForegroundPrefixSum(area, prefix, 4), 13u);
    EXPECT_EQ(prefix, (std::array<std::uint32_t, 6>{5, 5, 12, 13, 0, 0}));
    EXPECT_EQ(computeForegroundPrefixSum(area, prefix, 0), 0u);
    EXPECT_EQ(prefix, (std::array<std::uint32_t, 6>{}));
}

// A count of 1001 is clamped to the output's size of 3, which the warning reports as
// MAX_CHAR_NUMS, so the total is that of all three areas: 1 + 2 + 3 = 6.
TEST(PrefixSum, MoreCharactersThanRoomAreClampedWithAWarning) {
    std::array<std::uint32_t, 3> area{1, 2, 3};
    std::array<std::uint32_t, 3> prefix{};
    logging::Capture capture(logging::Stream::out);
    const std::uint32_t total = computeForegroundPrefixSum(area, prefix, 1001);
    const std::string log = capture.text();
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(prefix, (std::array<std::uint32_t, 3>{1, 3, 6}));
    EXPECT_NE(log.find("Warning: curr_char_num (1001) exceeds MAX_CHAR_NUMS (3). Clamping to MAX_CHAR_NUMS."),
              std::string::npos);
    EXPECT_NE(log.find("Total area: 6 pixels"), std::string::npos);
}

TEST(FontMatch, NamesAnInstalledFaceAndNothingWhenThereIsNoFont) {
    // Faces are checked by name only where DejaVu is installed.
    if (std::filesystem::is_regular_file(kDejaVuPath)) {
        EXPECT_EQ(std::filesystem::path(fontconfigMatch("DejaVu Sans")).filename(), "DejaVuSans.ttf");
        EXPECT_EQ(std::filesystem::path(fontconfigMatch("DejaVu Sans:bold")).filename(),
                  "DejaVuSans-Bold.ttf");
    }
    // A configuration that lists no font folder, read in a fresh process (fontconfig keeps its first one).
    TempDir dir;
    // The configuration names a cache folder but lists no font folder, so no query can match.
    std::ofstream(dir.path / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                                           << dir.path.string() << "</cachedir></fontconfig>\n";
    const ScopedEnv config("FONTCONFIG_FILE", (dir.path / "fonts.conf").string());
    // The threadsafe style runs the test again in a new process, so fontconfig there reads
    // FONTCONFIG_FILE from the start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if both a family query and a style-only query come back empty.
    EXPECT_EXIT(std::exit(fontconfigMatch("sans-serif").empty() && fontconfigMatch(":bold").empty() ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
