// See BreathGuide.h.
#include "BreathGuide.h"

#include "Localization.h"

#include <cmath>

namespace {

constexpr std::array<const char*, std::size_t(GuideWord::count)> keys{
    "guide-settle", "guide-breathe-in", "guide-breathe-out", "guide-hold", "guide-rest", "guide-well-done"};

// The hold segments (D, E, F) carry five codes each; a segment of no length in the programme (the single
// cycle programmes have none) only marks the short wait after the last breath.
float holdLength(const BreathProgram& p, int code, int cycle) {
    if (code <= 15) return p.segmentD;
    if (code <= 20)
        return cycle >= 1 && cycle <= int(p.segmentE.size()) ? p.segmentE[std::size_t(cycle - 1)] : 0;
    return p.segmentF;
}

} // namespace

GuideWords loadGuideWords(const std::filesystem::path& assetsDir, std::string_view language) {
    GuideWords words;
    for (std::size_t i = 0; i < keys.size(); ++i)
        words.text[i] = localizedString(assetsDir, language, keys[i], words.text[i]);
    return words;
}

std::string guideLine(const GuideWords& words, const BreathProgram& program, const BreathPhase& phase) {
    GuideWord word;
    if (phase.code >= 0 && phase.code <= 8)
        word = GuideWord::settle;
    else if (phase.code == 9)
        word = GuideWord::breatheIn;
    else if (phase.code == 10)
        word = GuideWord::breatheOut;
    else if (phase.code >= 11 && phase.code <= 25)
        word = holdLength(program, phase.code, phase.cycle) > 0 ? GuideWord::hold : GuideWord::rest;
    else if (phase.code == 26 || phase.code == 27)
        word = GuideWord::rest;
    else
        return {}; // finished (28), or a code the timetable does not produce

    std::string line = words[word];
    const int seconds = int(std::ceil(std::max(0.0f, phase.secondsLeft)));
    line += "  " + std::to_string(seconds);
    if (phase.breath > 0)
        line += "  ·  " + std::to_string(phase.breath) + " / " + std::to_string(phase.breaths);
    return line;
}
