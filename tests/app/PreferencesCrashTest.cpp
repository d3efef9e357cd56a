// The preferences file under a writer killed at random moments: a child process saves two different sets of
// values in turn as fast as it can and is killed with SIGKILL after a random delay, again and again. After
// every kill the file must hold exactly one of the two saved texts, never a mix, a truncation or nothing.
// STARLOOM_PREFS_KILLS sets the number of kills (default 1000).
#include "Preferences.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Content {
    StoredSettings settings;
    std::int64_t visits;
};

// Two contents of different lengths, so a torn or truncated write cannot pass for either. The lengths and
// widths are exact in 32-bit floats, as the file stores them.
constexpr Content first{{0, 40000, 0.875, 3.0}, 1};
constexpr Content second{{2, 123, 0.5, 7.25}, 123456789012};

void save(Preferences& preferences, const Content& content) {
    preferences.setSettings(content.settings);
    preferences.setVisitNumber(content.visits);
    preferences.synchronize();
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string savedText(const fs::path& file, const Content& content) {
    Preferences preferences(file);
    save(preferences, content);
    return readFile(file);
}

int killCount() {
    const char* text = std::getenv("STARLOOM_PREFS_KILLS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 1000;
}

// What the writer was doing, in memory shared with the parent, so each kill can be placed.
struct WriterState {
    std::atomic<std::uint32_t> saves{0};
    std::atomic<bool> saving{false};
    std::atomic<std::int64_t> lastSaveMicros{0};
    std::atomic<std::int64_t> forkedAtMicros{0}; // steady clock, set by the parent just before the fork
    std::atomic<std::int64_t> startMicros{0};    // from the fork until the writer's first save began
};

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Saves the two contents in turn until killed; never returns.
[[noreturn]] void writeForever(const fs::path& file, WriterState& state) {
    Preferences preferences(file);
    state.startMicros = nowMicros() - state.forkedAtMicros;
    for (std::uint64_t i = 0;; ++i) {
        const auto start = std::chrono::steady_clock::now();
        state.saving = true;
        save(preferences, i % 2 == 0 ? second : first);
        state.saving = false;
        state.lastSaveMicros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                .count();
        ++state.saves;
    }
}

} // namespace

TEST(PreferencesCrashSafety, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const fs::path file = dir.path / "starloom" / "preferences.json";
    const std::string secondText = savedText(file, second);
    const std::string firstText = savedText(file, first); // the file starts with the first content
    ASSERT_NE(firstText.size(), secondText.size());

    void* memory =
        ::mmap(nullptr, sizeof(WriterState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* state = new (memory) WriterState;

    // A save takes from one to tens of milliseconds on a loaded machine, most of it in fsync. Delays of up
    // to one and a half of the recent start-ups and saves spread the kills over every step: loading,
    // writing, syncing, renaming and between saves.
    double saveMicros = 5000, startMicros = 1000;
    std::mt19937 random(15);
    const int kills = killCount();
    int duringSave = 0;
    int afterASave = 0;
    for (int k = 0; k < kills; ++k) {
        state->saves = 0;
        state->saving = false;
        state->startMicros = 0;
        state->forkedAtMicros = nowMicros();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            writeForever(file, *state);
        }
        std::uniform_int_distribution<long> delay(0, long(1.5 * (startMicros + saveMicros)) + 200);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        const std::string text = readFile(file);
        ASSERT_TRUE(text == firstText || text == secondText) << "after kill " << k << " the file holds:\n"
                                                             << text;
        duringSave += state->saving ? 1 : 0;
        afterASave += state->saves > 0 ? 1 : 0;
        if (state->saves > 0) {
            saveMicros = 0.8 * saveMicros + 0.2 * double(state->lastSaveMicros);
        }
        if (state->startMicros > 0) startMicros = 0.8 * startMicros + 0.2 * double(state->startMicros);
    }
    ::munmap(memory, sizeof(WriterState));
    // Kills that all landed before the first save, or all between saves, would have tested nothing.
    EXPECT_GT(duringSave, kills / 10);
    EXPECT_GT(afterASave, kills / 10);
    std::printf(
        "%d kills: %d inside a save, %d after at least one finished save (a start-up took about %.0f us, a "
        "save %.0f us)\n",
        kills, duringSave, afterASave, startMicros, saveMicros);

    // Whatever the last kill left, the next launch reads it as one of the two without moving it aside.
    Preferences next(file);
    const StoredSettings settings = next.settings();
    EXPECT_TRUE(settings == first.settings || settings == second.settings);
    // Nothing moved aside, and no temporary file of a killed writer left behind.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path() != file) others.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(others.empty()) << others.size() << " other files, the first " << others.front();
}
