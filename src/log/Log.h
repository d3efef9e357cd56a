// The program's one log, used by every module: printf-style lines with a level, written whole (one write per
// line, so lines from the screenshot or audio thread never interleave mid-line) to one of two channels. The
// particle field, the renderer and the text pipeline write to `console` (standard output); the application
// shell, the settings panel and the music player write to `system` (standard error, which stands for the
// system log). Each call is one line: the formatted text and a newline, so a format that itself ends in "\n"
// leaves an empty line after it. Lines below the threshold are dropped before they are formatted, so a
// disabled per-frame line costs two atomic loads.
//
// The threshold is `info` by default (warnings, errors and the start-up line), `debug` with --verbose or
// STARLOOM_LOG=debug (every line the components write). It and the captures tests open are the only
// process-wide state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A destination: the stream is named once, the level at each line, logging::console.warn("...").
struct Channel {
    Stream stream;
    void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};
inline constexpr Channel console{Stream::out}; // field, renderer, text pipeline
inline constexpr Channel system{Stream::err};  // application shell, panel, music

// A broken invariant: flushes standard output, prints the function, the module and the condition that failed
// to standard error and aborts.
[[noreturn]] void fatal(const char* function, const char* module, const char* condition);

// printf-style formatting into a string, of any length (text that is logged later, file names).
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets the threshold for a scope and puts the previous one back.
class ScopedThreshold {
  public:
    explicit ScopedThreshold(Level level) : previous(threshold()) { setThreshold(level); }
    ~ScopedThreshold() { setThreshold(previous); }
    ScopedThreshold(const ScopedThreshold&) = delete;
    ScopedThreshold& operator=(const ScopedThreshold&) = delete;

  private:
    Level previous;
};

// Takes every line written to one stream while it lives, at every level whatever the threshold, in place of
// the stream: tests read what a component logged. Captures of a stream nest (the newest takes the lines, the
// one before it takes them again when it ends) and must end in reverse order; other threads may write
// meanwhile.
class Capture {
  public:
    explicit Capture(Stream stream);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Every line so far with its newline, the bytes the stream would have received.
    std::string text() const;
    // The lines so far without the newline the log adds, and the level of each.
    std::vector<std::string> lines() const;
    std::vector<Level> levels() const;

  private:
    friend void record(Capture& capture, Level level, std::string_view line);
    Stream stream;
    Capture* previous;
    std::vector<std::pair<Level, std::string>> taken;
};

} // namespace logging
