// The choice of the block passes' vector path (see VectorPath.h).
#include "VectorPath.h"

#include "Log.h"

#include <cstdlib>

namespace modes {

std::string_view nameOf(VectorPath path) {
    switch (path) {
    case VectorPath::avx512:
        return "avx512";
    case VectorPath::avx2:
        return "avx2";
    case VectorPath::sse2:
        break;
    }
    // VectorPath::sse2 breaks out of the switch to this return, so sse2 and any value outside the
    // three enumerators are both named "sse2".
    return "sse2";
}

std::optional<VectorPath> vectorPathNamed(std::string_view name) {
    // Compares against nameOf for each path, so a match must be exact and case-sensitive: "avx2"
    // gives avx2, while "AVX2" or "avx" gives nullopt.
    for (const VectorPath path : vectorPaths)
        if (name == nameOf(path)) return path;
    return std::nullopt;
}

VectorPath widestVectorPath() {
#if defined(__x86_64__) || defined(__i386__)
    // Probed once, at the first call; the static's initialisation is thread-safe. AVX-512 counts
    // only with f, dq and vl together, the same feature set the avx512 copies are compiled for.
    static const VectorPath widest = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl"))
            return VectorPath::avx512;
        return __builtin_cpu_supports("avx2") ? VectorPath::avx2 : VectorPath::sse2;
    }();
    return widest;
#else
    // Other architectures report the narrowest path, so cpuRuns accepts only sse2 there.
    return VectorPath::sse2;
#endif
}

VectorChoice chooseVectorPath(std::optional<std::string_view> asked, VectorPath widest) {
    // Unset takes the widest path without a warning.
    if (!asked) return {widest, "STARLOOM_SIMD unset", {}};
    const std::string setting = "STARLOOM_SIMD=" + std::string(*asked);
    const std::optional<VectorPath> named = vectorPathNamed(*asked);
    if (!named)
        return {widest, setting + ", not a path",
                setting + " is not one of sse2, avx2, avx512; using " + std::string(nameOf(widest))};
    // Relies on the enum's narrowest-to-widest order. For example, avx512 asked on an avx2
    // processor gives avx2 with the warning "STARLOOM_SIMD=avx512: this processor has no avx512;
    // using avx2".
    if (*named > widest)
        return {widest, setting + ", not on this processor",
                setting + ": this processor has no " + std::string(nameOf(*named)) + "; using " +
                    std::string(nameOf(widest))};
    return {*named, setting, {}};
}

void logVectorChoice(const VectorChoice& choice) {
    if (!choice.warning.empty()) logging::console.warn("%s", choice.warning.c_str());
    const std::string_view name = nameOf(choice.path);
    // A string_view need not end in a NUL, so its length goes in through %.*s.
    logging::console.debug("engine: vector path %.*s (%s)", static_cast<int>(name.size()), name.data(),
                           choice.reason.c_str());
}

// The one process-wide value of the engine besides the frame timer's: read once, never changed, so every
// field of the process starts on the same path.
VectorPath processVectorPath() {
    static const VectorPath path = [] {
        const char* asked = std::getenv("STARLOOM_SIMD");
        const VectorChoice choice = chooseVectorPath(
            asked && *asked ? std::optional<std::string_view>(asked) : std::nullopt, widestVectorPath());
        logVectorChoice(choice);
        return choice.path;
    }();
    return path;
}

} // namespace modes
