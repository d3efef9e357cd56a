// Soak run of the particle field: for the given number of minutes, random step programs (the fuzz target's
// driver, EngineDriver.h) keep one field busy with gestures of 0 to 11 fingers, every play mode, relax and
// breath preset, colour changes and resizes; every few thousand steps the field starts afresh so the
// start-up paths are soaked too. Built in the sanitizer build, so any memory error or undefined behaviour
// ends the run. At the end: one summary line; fails when resident memory grew by more than 5 % after the
// warm-up (the first two minutes, or the first half of a shorter run).
// Usage: engine_soak MINUTES [SEED]
#include "EngineDriver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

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
    long warmKb = 0, peakKb = 0;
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
        if (warmKb == 0 && clock::now() >= warmUp) warmKb = kb;
    }
    const long finalKb = residentKb();
    int modes = 0;
    for (int m = 0; m < 12; ++m)
        modes += (rig.modesVisited >> m) & 1;
    const bool flat = warmKb > 0 && finalKb <= warmKb + warmKb / 20;
    std::printf(
        "soak: %.1f minutes, %llu frames, %d of 12 play modes visited, RSS after warm-up %.1f MB, peak "
        "%.1f MB, final %.1f MB: %s\n",
        minutes, static_cast<unsigned long long>(rig.frames), modes, warmKb / 1024.0, peakKb / 1024.0,
        finalKb / 1024.0, flat ? "ok" : "MEMORY GREW");
    return flat ? 0 : 1;
}
