// The program's one log: printf-style lines with a level, written whole (one write per line, so lines from
// the screenshot or audio thread never interleave mid-line) to one of two streams. The particle field, the
// renderer and the text pipeline write to standard output; the application shell, the settings panel and the
// music player write to standard error, which stands for the system log. Lines below the threshold are
// dropped before they are formatted, so a disabled per-frame line costs one atomic load.
//
// The threshold is the only process-wide state: `info` by default (warnings, errors and the start-up line),
// `debug` with --verbose or STARLOOM_LOG=debug (every line the components write).
#pragma once

#include <cstdarg>
#include <optional>
#include <string_view>

namespace logging {

enum class Level { debug, info, warn, error };
enum class Stream { out, err };

void setThreshold(Level level);
Level threshold();
bool enabled(Level level);

// "debug", "info", "warn"/"warning", "error" (any case); nothing for anything else.
std::optional<Level> parseLevel(std::string_view name);

// Sets the threshold from the command line's --verbose and the STARLOOM_LOG variable (--verbose wins). An
// unknown value of the variable is reported in one warning and leaves the default.
void configure(bool verbose);

// One line: the formatted text and a newline.
void vwrite(Level level, Stream stream, const char* format, va_list args);
void write(Level level, Stream stream, const char* format, ...) __attribute__((format(printf, 3, 4)));
void writeText(Level level, Stream stream, std::string_view text);

// The two destinations as objects, so a component names its stream once: logging::console.warn("...").
struct Channel {
    Stream stream;
    void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};
inline constexpr Channel console{Stream::out}; // field, renderer, text pipeline
inline constexpr Channel system{Stream::err};  // application shell, panel, music

// Sets the threshold for a scope and puts the previous one back (tests that read a log line).
class ScopedThreshold {
  public:
    explicit ScopedThreshold(Level level) : previous(threshold()) { setThreshold(level); }
    ~ScopedThreshold() { setThreshold(previous); }
    ScopedThreshold(const ScopedThreshold&) = delete;
    ScopedThreshold& operator=(const ScopedThreshold&) = delete;

  private:
    Level previous;
};

} // namespace logging
