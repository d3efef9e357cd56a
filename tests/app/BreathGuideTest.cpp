// The breathing guide's line for a table of (programme, time since the exercise started), through the
// engine's own timetable, and its words (and the opening text's hint) in the seven languages of assets/i18n.
#include "BreathGuide.h"
#include "Localization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(BreathGuide, LineForProgrammeAndTime) {
    struct Case {
        int program;
        double seconds;
        const char* line;
    };
    const Case cases[] = {
        {0, 1.0, "Settle  1"},                  // the intro's first two seconds
        {0, 4.5, "Settle  1"},                  // its last second
        {0, 5.5, "Breathe in  2  ·  1 / 12"},   // 0.5 s into the first breath
        {0, 8.6, "Breathe out  2  ·  1 / 12"},  // 1.1 s into its out-breath
        {0, 61.0, "Breathe in  2  ·  12 / 12"}, // the last breath
        {0, 65.5, "Rest  1"},                   // the short wait of a programme without holds
        {0, 70.0, ""},                          // finished
        {1, 10.5, "Breathe in  2  ·  2 / 24"},
        {5, 5.0 + 128.0 + 13.0 + 10.0, "Hold  47"},             // 10 s into the first long hold (60 s)
        {5, 5.0 + 128.0 + 5.0, "Hold  5"},                      // segment D
        {5, 5.0 + 128.0 + 13.0 + 60.0 + 13.0 + 4.0, "Rest  6"}, // the pause
    };
    const GuideWords english;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.program) + " at " + std::to_string(c.seconds) + " s");
        const BreathProgram* p = findBreathProgram(c.program);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(guideLine(english, *p, breathPhaseAt(*p, c.seconds)), c.line);
    }
}

TEST(BreathGuide, WordsInEveryLanguage) {
    const GuideWords english = loadGuideWords(STARLOOM_SOURCE_ASSETS, "en");
    EXPECT_EQ(english[GuideWord::breatheIn], "Breathe in");
    EXPECT_EQ(loadGuideWords(STARLOOM_SOURCE_ASSETS, "ja")[GuideWord::breatheIn], "吸って");
    for (const char* language : {"de", "es", "fr", "ja", "ko", "zh"}) {
        SCOPED_TRACE(language);
        const GuideWords words = loadGuideWords(STARLOOM_SOURCE_ASSETS, language);
        for (std::size_t i = 0; i < english.text.size(); ++i) {
            EXPECT_FALSE(words.text[i].empty());
            EXPECT_NE(words.text[i], english.text[i]) << "translated, not the English fallback";
        }
    }
    // A language without a file speaks English.
    EXPECT_EQ(loadGuideWords(STARLOOM_SOURCE_ASSETS, "pt").text, english.text);
}

// The hint under the opening text is in every language the assets carry, each its own translation.
TEST(OpeningHint, EveryLanguageFileCarriesItsOwn) {
    const std::string english = localizedString(STARLOOM_SOURCE_ASSETS, "en", "opening-hint", "");
    EXPECT_EQ(english, "Click to start · H for help");
    int languages = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(STARLOOM_SOURCE_ASSETS) / "i18n")) {
        const std::string language = entry.path().stem().string();
        if (entry.path().extension() != ".json" || language == "en") continue;
        SCOPED_TRACE(language);
        ++languages;
        const std::string hint = localizedString(STARLOOM_SOURCE_ASSETS, language, "opening-hint", "");
        EXPECT_FALSE(hint.empty());
        EXPECT_NE(hint, english) << "translated, not the English fallback";
        EXPECT_NE(hint.find('H'), std::string::npos) << "names the help key";
    }
    EXPECT_GE(languages, 6);
}

} // namespace
