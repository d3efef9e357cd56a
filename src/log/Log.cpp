// The one log (see Log.h): threshold, formatting into one buffer, one write per line, captures for tests,
// the stop at a broken invariant.
#include "Log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace logging {

namespace {

// Relaxed ordering is enough because only the value itself is read and no other data is published
// through it.
std::atomic<Level> current{Level::info};

// The newest capture of each stream. Read without the lock to decide whether a line below the threshold must
// be formatted at all; changed, and read to hand a line over, under the lock.
std::atomic<Capture*> capturing[2] = {nullptr, nullptr};
std::mutex captureLock;

std::size_t slot(Stream stream) {
    // Stream::out maps to slot 0, and Stream::err to slot 1.
    return stream == Stream::out ? 0 : 1;
}

std::FILE* file(Stream stream) {
    return stream == Stream::out ? stdout : stderr;
}

// `text` ends in the newline the log adds.
void put(Level level, Stream stream, std::string_view text) {
    // The relaxed check skips the lock when nothing captures. The pointer is loaded again under
    // the lock because the capture may have ended in between.
    if (capturing[slot(stream)].load(std::memory_order_relaxed)) {
        std::lock_guard lock(captureLock);
        if (Capture* capture = capturing[slot(stream)].load(std::memory_order_relaxed)) {
            // Expects a non-empty `text` ending in the added newline, which is stripped before the
            // capture records the line.
            record(*capture, level, text.substr(0, text.size() - 1));
            return;
        }
    }
    // One call: the stream's lock keeps the line whole against other threads.
    std::FILE* f = file(stream);
    std::fwrite(text.data(), 1, text.size(), f);
    // Flushing each line makes it appear at once, even when standard output is a buffered pipe.
    std::fflush(f);
}

void vwrite(Level level, Stream stream, const char* format, va_list args) {
    // A line is skipped unformatted only when it is below the threshold and no capture is open on
    // its stream, because a capture takes every level.
    if (!enabled(level) && !capturing[slot(stream)].load(std::memory_order_relaxed)) return;
    // Lines fit the stack buffer; a longer one is formatted again into a string of its size.
    char buffer[1024];
    // The first vsnprintf consumes `args`, so the second pass for a long line needs its own copy.
    va_list again;
    va_copy(again, args);
    // One byte is held back for the newline. For example, n = 1022 fits (1022 characters and a
    // NUL), and the NUL is then replaced by '\n'; n = 1023 was truncated and goes to the string
    // path.
    const int n = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    // On an encoding error the line is dropped.
    if (n < 0) {
        va_end(again);
        return;
    }
    const auto length = static_cast<std::size_t>(n);
    if (length < sizeof buffer - 1) {
        va_end(again);
        buffer[length] = '\n';
        put(level, stream, {buffer, length + 1});
        return;
    }
    // vsnprintf writes `length` characters and its NUL into the last byte, and the newline then
    // overwrites that NUL.
    std::string text(length + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.back() = '\n';
    put(level, stream, text);
}

} // namespace

void record(Capture& capture, Level level, std::string_view line) {
    capture.taken.emplace_back(level, std::string(line));
}

void setThreshold(Level level) {
    current.store(level, std::memory_order_relaxed);
}

Level threshold() {
    return current.load(std::memory_order_relaxed);
}

bool enabled(Level level) {
    // Works through the enum order, debug < info < warn < error.
    return level >= threshold();
}

std::optional<Level> parseLevel(std::string_view name) {
    std::string lower(name);
    // The cast through unsigned char keeps tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "debug") return Level::debug;
    if (lower == "info") return Level::info;
    if (lower == "warn" || lower == "warning") return Level::warn;
    if (lower == "error") return Level::error;
    return std::nullopt;
}

void configure(bool verbose) {
    // --verbose sets debug without reading the variable at all.
    if (verbose) {
        setThreshold(Level::debug);
        return;
    }
    const char* value = std::getenv("STARLOOM_LOG");
    if (!value || !*value) return;
    if (const auto level = parseLevel(value)) {
        setThreshold(*level);
    } else {
        // Reported on `system` (standard error) at warn level, which the default threshold shows;
        // the threshold stays where it was.
        system.warn("starloom: STARLOOM_LOG=%s is not one of debug, info, warn, error; using info", value);
    }
}

// Defines the four Channel members, each forwarding its arguments to vwrite with its fixed level.
#define STARLOOM_CHANNEL_LEVEL(name, level)                                                                  \
    void Channel::name(const char* format, ...) const {                                                      \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        vwrite(level, stream, format, args);                                                                 \
        va_end(args);                                                                                        \
    }
STARLOOM_CHANNEL_LEVEL(debug, Level::debug)
STARLOOM_CHANNEL_LEVEL(info, Level::info)
STARLOOM_CHANNEL_LEVEL(warn, Level::warn)
STARLOOM_CHANNEL_LEVEL(error, Level::error)
#undef STARLOOM_CHANNEL_LEVEL

void fatal(const char* function, const char* module, const char* condition) {
    // Earlier console lines are flushed first, so they come before the assertion message.
    std::fflush(stdout);
    // Written directly rather than through the log, so neither the threshold nor a capture can
    // hide it.
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s.\n", condition, function, module);
    std::abort();
}

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // A size query only. A result of 0 or a negative one (an error) yields an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        // One extra byte holds vsnprintf's NUL, which pop_back removes.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    }
    va_end(again);
    return text;
}

Capture::Capture(Stream stream_) : stream(stream_) {
    std::lock_guard lock(captureLock);
    // Each capture remembers the one it replaced, and the destructor puts that one back, which is
    // why captures must end in reverse order.
    previous = capturing[slot(stream)].load(std::memory_order_relaxed);
    capturing[slot(stream)].store(this, std::memory_order_relaxed);
}

Capture::~Capture() {
    std::lock_guard lock(captureLock);
    capturing[slot(stream)].store(previous, std::memory_order_relaxed);
}

std::string Capture::text() const {
    // The lock is taken because put may be appending to `taken` from another thread.
    std::lock_guard lock(captureLock);
    std::string all;
    for (const auto& entry : taken) {
        all += entry.second;
        all += '\n';
    }
    return all;
}

std::vector<std::string> Capture::lines() const {
    std::lock_guard lock(captureLock);
    std::vector<std::string> all;
    for (const auto& entry : taken)
        all.push_back(entry.second);
    return all;
}

std::vector<Level> Capture::levels() const {
    std::lock_guard lock(captureLock);
    std::vector<Level> all;
    for (const auto& entry : taken)
        all.push_back(entry.first);
    return all;
}

} // namespace logging
