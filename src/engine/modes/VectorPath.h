// Which vector instructions the engine's block passes run with, chosen in this one place: the baseline
// (SSE2 on x86-64, plain code elsewhere), AVX2 or AVX-512, each a copy of the same pass compiled for that
// target. Every copy does the same operations in the same order and the engine is compiled without
// floating-point contraction, so all copies give the same results bit for bit; the wider ones are faster.
//
// The process takes the widest path its processor has, or the one STARLOOM_SIMD names (sse2, avx2, avx512).
// That choice is made once, at the first field's construction, and logged ("vector path ..."); a field keeps
// its own copy (StarVertex::vectorPath), which a test may set to run every path the processor has.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace modes {

// From the narrowest to the widest: a processor that has one path has every narrower one.
enum class VectorPath : unsigned char { sse2, avx2, avx512 };

inline constexpr VectorPath vectorPaths[] = {VectorPath::sse2, VectorPath::avx2, VectorPath::avx512};

std::string_view nameOf(VectorPath path);
std::optional<VectorPath> vectorPathNamed(std::string_view name);

// The widest path this processor runs.
VectorPath widestVectorPath();
inline bool cpuRuns(VectorPath path) {
    return path <= widestVectorPath();
}

// The path for a value of STARLOOM_SIMD (none: unset or empty) on a processor whose widest path is `widest`:
// the named one when the processor runs it, else `widest` with a warning. `reason` says how it was chosen.
struct VectorChoice {
    VectorPath path = VectorPath::sse2;
    std::string reason;  // "STARLOOM_SIMD unset", "STARLOOM_SIMD=avx2", ...
    std::string warning; // empty, or why the asked path was not taken
};
VectorChoice chooseVectorPath(std::optional<std::string_view> asked, VectorPath widest);

// The choice's lines: its warning, if any, and "engine: vector path <name> (<reason>)" (shown with
// --verbose).
void logVectorChoice(const VectorChoice& choice);

// The process's path: STARLOOM_SIMD read, the choice made and logged on the first call only.
VectorPath processVectorPath();

#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__) // no vector-width preference in its target attribute
#define STARLOOM_AVX512_TARGET "avx512f,avx512dq,avx512vl"
#else
#define STARLOOM_AVX512_TARGET "avx512f,avx512dq,avx512vl,prefer-vector-width=512"
#endif
// A pass's copies for the wider targets: the pass (plain loops, flattened into these) compiled for them.
template <class Pass> [[gnu::target("avx2"), gnu::flatten]] void runAvx2(const Pass& pass) {
    pass();
}
template <class Pass> [[gnu::target(STARLOOM_AVX512_TARGET), gnu::flatten]] void runAvx512(const Pass& pass) {
    pass();
}
#undef STARLOOM_AVX512_TARGET
#endif

// Runs `pass` with the copy for `path`, or for Widest when `path` is wider: a pass has copies up to the
// widest target that measured faster for it. A path the processor lacks runs the widest one it has.
template <VectorPath Widest, class Pass> void runOnPath(VectorPath path, const Pass& pass) {
#if defined(__x86_64__) || defined(__i386__)
    if (!cpuRuns(path)) path = widestVectorPath();
    if constexpr (Widest >= VectorPath::avx512)
        if (path >= VectorPath::avx512) return runAvx512(pass);
    if constexpr (Widest >= VectorPath::avx2)
        if (path >= VectorPath::avx2) return runAvx2(pass);
#else
    (void)path;
#endif
    pass();
}

} // namespace modes
