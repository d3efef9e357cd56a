// See FontMatch.h.
#include "FontMatch.h"

#include <fontconfig/fontconfig.h>

#include <memory>

std::string fontconfigMatch(const char* pattern) {
    // The result is empty when fontconfig fails to start, cannot parse the pattern, or matches a
    // font without a file. The config and default substitutions complete the pattern before
    // matching, as FcFontMatch expects.
    if (!FcInit()) return {};
    struct PatternDeleter {
        void operator()(FcPattern* p) const { FcPatternDestroy(p); }
    };
    std::unique_ptr<FcPattern, PatternDeleter> query(FcNameParse(reinterpret_cast<const FcChar8*>(pattern)));
    if (!query) return {};
    FcConfigSubstitute(nullptr, query.get(), FcMatchPattern);
    FcDefaultSubstitute(query.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, query.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return {};
    // The path is copied into the returned string while `match` still owns the memory that `file`
    // points into.
    return reinterpret_cast<const char*>(file);
}
