// Soak run of the particle field: for the given number of minutes, random step programs (the fuzz target's
// driver, EngineDriver.h) keep one field busy with gestures of 0 to 11 fingers, every play mode, relax and
// breath preset, colour changes and resizes; every few thousand steps the field starts afresh so the
// start-up paths are soaked too. Built in the sanitizer build, so any memory error or undefined behaviour
// ends the run. At the end: one summary line; fails when resident memory grew by more than 5 % after the
// warm-up (the first two minutes, or the first half of a shorter run). The line also gives the bytes the
// allocator holds for live blocks, which tell a leak (they grow) from an allocator that keeps mapping
// memory for ever new block sizes (only the resident size grows).
// Usage: engine_soak MINUTES [SEED]; STARLOOM_SOAK_SAMPLES=S prints resident and allocator figures every S
// seconds on stderr.
#include "EngineDriver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif
#ifdef SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace {

// What the allocator holds, in MB: the live blocks, all it has mapped for blocks, and the free part of that.
struct HeapFigures {
    double liveMb = 0, heapMb = 0, freeMb = 0;
};
HeapFigures heapFigures() {
#ifdef SOAK_ASAN
    return {__sanitizer_get_current_allocated_bytes() / 1048576.0, __sanitizer_get_heap_size() / 1048576.0,
            __sanitizer_get_free_bytes() / 1048576.0};
#else
    const struct mallinfo2 m = mallinfo2();
    return {double(m.uordblks + m.hblkhd) / 1048576.0, double(m.arena + m.hblkhd) / 1048576.0,
            double(m.fordblks) / 1048576.0};
#endif
}

long residentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

} // namespace

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB before reusing them; every fresh field
// adds a few MB to it, which would read as growth long after the warm-up. A quarantine of 1 MB still catches
// a use after free of recently freed blocks. ASAN_OPTIONS in the environment overrides this.
extern "C" [[gnu::used]] const char* __asan_default_options() {
    return "quarantine_size_mb=1";
}

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 15u;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: engine_soak MINUTES [SEED]\n");
        return 2;
    }
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto end = start + std::chrono::duration<double, std::ratio<60>>(minutes);
    const auto warmUp = start + std::chrono::duration<double, std::ratio<60>>(std::min(2.0, minutes / 2));

    std::mt19937 random(seed);
    std::vector<std::uint8_t> program(4096);
    engine_driver::Rig rig;
    const bool trace = std::getenv("STARLOOM_FUZZ_TRACE") != nullptr; // replaying a finding
    const char* samples = std::getenv("STARLOOM_SOAK_SAMPLES");
    const auto sampleEvery = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(samples != nullptr ? std::atof(samples) : 0.0));
    auto nextSample = start;
    long warmKb = 0, peakKb = 0;
    HeapFigures warmHeap;
    std::uint64_t sessions = 0;
    while (clock::now() < end) {
        for (auto& b : program)
            b = std::uint8_t(random());
        FuzzInput in(program);
        if (sessions++ % 50 == 0) rig.start(in);
        while (!in.empty() && clock::now() < end)
            engine_driver::drive(rig, in, 64, trace);
        const long kb = residentKb();
        peakKb = std::max(peakKb, kb);
        const auto now = clock::now();
        if (warmKb == 0 && now >= warmUp) {
            warmKb = kb;
            warmHeap = heapFigures();
        }
        if (sampleEvery.count() > 0 && now >= nextSample) {
            nextSample = now + sampleEvery;
            const HeapFigures h = heapFigures();
            std::fprintf(
                stderr,
                "soak sample: %.1f s, %llu programs, %llu frames, RSS %.2f MB, allocator: live %.2f MB, "
                "mapped %.2f MB, free %.2f MB\n",
                std::chrono::duration<double>(now - start).count(), static_cast<unsigned long long>(sessions),
                static_cast<unsigned long long>(rig.frames), kb / 1024.0, h.liveMb, h.heapMb, h.freeMb);
        }
    }
    const long finalKb = residentKb();
    const HeapFigures finalHeap = heapFigures();
    int modes = 0;
    for (int m = 0; m < 12; ++m)
        modes += (rig.modesVisited >> m) & 1;
    const bool flat = warmKb > 0 && finalKb <= warmKb + warmKb / 20;
    std::printf(
        "soak: %.1f minutes, %llu frames, %d of 12 play modes visited, RSS after warm-up %.1f MB, peak "
        "%.1f MB, final %.1f MB (live heap blocks %.1f -> %.1f MB): %s\n",
        minutes, static_cast<unsigned long long>(rig.frames), modes, warmKb / 1024.0, peakKb / 1024.0,
        finalKb / 1024.0, warmHeap.liveMb, finalHeap.liveMb, flat ? "ok" : "MEMORY GREW");
    return flat ? 0 : 1;
}
