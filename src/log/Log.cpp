// The levelled log (see Log.h): threshold, formatting into one buffer, one write per line.
#include "Log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace logging {

namespace {

std::atomic<Level> current{Level::info};

std::FILE* file(Stream stream) {
    return stream == Stream::out ? stdout : stderr;
}

void put(Stream stream, std::string_view text) {
    std::FILE* f = file(stream);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

} // namespace

void setThreshold(Level level) {
    current.store(level, std::memory_order_relaxed);
}

Level threshold() {
    return current.load(std::memory_order_relaxed);
}

bool enabled(Level level) {
    return level >= threshold();
}

std::optional<Level> parseLevel(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "debug") return Level::debug;
    if (lower == "info") return Level::info;
    if (lower == "warn" || lower == "warning") return Level::warn;
    if (lower == "error") return Level::error;
    return std::nullopt;
}

void configure(bool verbose) {
    if (verbose) {
        setThreshold(Level::debug);
        return;
    }
    const char* value = std::getenv("STARLOOM_LOG");
    if (!value || !*value) return;
    if (const auto level = parseLevel(value)) {
        setThreshold(*level);
    } else {
        write(Level::warn, Stream::err,
              "starloom: STARLOOM_LOG=%s is not one of debug, info, warn, error; using info", value);
    }
}

void vwrite(Level level, Stream stream, const char* format, va_list args) {
    if (!enabled(level)) return;
    // Lines fit the stack buffer; a longer one is formatted again into a string of its size.
    char buffer[1024];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
    const auto length = static_cast<std::size_t>(n);
    if (length < sizeof buffer - 1) {
        va_end(again);
        buffer[length] = '\n';
        put(stream, {buffer, length + 1});
        return;
    }
    std::string text(length + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.back() = '\n';
    put(stream, text);
}

void write(Level level, Stream stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrite(level, stream, format, args);
    va_end(args);
}

void writeText(Level level, Stream stream, std::string_view text) {
    if (!enabled(level)) return;
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    put(stream, line);
}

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

} // namespace logging
