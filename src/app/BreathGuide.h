// The breathing guide's line of text: what to do now ("Breathe in", "Hold", ...), the seconds left in the
// phase and, while breathing, the breath within the cycle ("12 / 24"). A pure function of the engine's
// breath phase and the programme, in the words of the user's language.
#pragma once

#include "modes/BreathProgram.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

// wellDone: the line shown for a few seconds once a programme has run to its end.
enum class GuideWord { settle, breatheIn, breatheOut, hold, rest, wellDone, count };

// The words in one language, by GuideWord.
struct GuideWords {
    std::array<std::string, std::size_t(GuideWord::count)> text{"Settle", "Breathe in", "Breathe out",
                                                                "Hold",   "Rest",       "Well done"};
    const std::string& operator[](GuideWord w) const { return text[std::size_t(w)]; }
};

// The words of `language` from assets/i18n (English where a file or key is missing).
GuideWords loadGuideWords(const std::filesystem::path& assetsDir, std::string_view language);

// The line for `phase` of `program`; empty once the exercise has finished.
std::string guideLine(const GuideWords& words, const BreathProgram& program, const BreathPhase& phase);
