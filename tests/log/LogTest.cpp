// The one log: the exact bytes each channel writes to its stream under each threshold, the names
// STARLOOM_LOG accepts, lines longer than the formatting buffer, lines from two threads, the captures tests
// read lines through, formatting into a string and the stop at a broken invariant.
#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// What reaches the real stream while `write` runs.
template <class Write> std::string written(logging::Stream stream, Write write) {
    if (stream == logging::Stream::out)
        ::testing::internal::CaptureStdout();
    else
        ::testing::internal::CaptureStderr();
    // fflush(nullptr) flushes every open C output stream, so bytes still held in a stdio buffer
    // reach the captured descriptor before the capture is read back; without it they could be
    // missing from the result.
    write();
    std::fflush(nullptr);
    return stream == logging::Stream::out ? ::testing::internal::GetCapturedStdout()
                                          : ::testing::internal::GetCapturedStderr();
}

// One line per level, the debug line's format ending in its own newline as the field's lines do.
void linePerLevel(const logging::Channel& channel) {
    // The channel appends its own newline without checking whether the format already ends in one,
    // so at the debug threshold this call yields "d 1\n\n", as the expected bytes show.
    channel.debug("d %d\n", 1);
    channel.info("i %s", "two");
    channel.warn("w %.1f", 3.0);
    channel.error("e");
}

// Sets STARLOOM_LOG, overwriting any value, for the life of the object and unsets it at
// destruction, so a value set here does not reach later tests; a value present before construction
// is not restored.
class Environment {
  public:
    explicit Environment(const char* value) { setenv("STARLOOM_LOG", value, 1); }
    ~Environment() { unsetenv("STARLOOM_LOG"); }
};

} // namespace

TEST(Log, EachChannelWritesItsExactBytesToItsOwnStreamAtItsThreshold) {
    // This runs before any ScopedThreshold in this test, so it holds only if no earlier test left
    // the global threshold changed.
    EXPECT_EQ(logging::threshold(), logging::Level::info) << "the default shows info, warnings and errors";
    EXPECT_EQ(logging::console.stream, logging::Stream::out);
    EXPECT_EQ(logging::system.stream, logging::Stream::err);
    struct Case {
        logging::Level threshold;
        const char* expected;
    };
    // Each row drops the lowest remaining level. At warn, for example, only the warning and the
    // error pass: "w 3.0\ne\n".
    const Case cases[] = {{logging::Level::debug, "d 1\n\ni two\nw 3.0\ne\n"},
                          {logging::Level::info, "i two\nw 3.0\ne\n"},
                          {logging::Level::warn, "w 3.0\ne\n"},
                          {logging::Level::error, "e\n"}};
    for (const Case& c : cases) {
        // Declared inside the loop body, so the threshold is restored at the end of each case
        // rather than carried into the next.
        logging::ScopedThreshold scoped(c.threshold);
        for (const logging::Channel* channel : {&logging::console, &logging::system}) {
            const logging::Stream other =
                channel->stream == logging::Stream::out ? logging::Stream::err : logging::Stream::out;
            std::string leaked;
            // The outer capture takes the channel's own stream and the inner one the other stream,
            // and linePerLevel runs inside both. `own` therefore holds what reached the right
            // stream and `leaked` what went astray.
            const std::string own =
                written(channel->stream, [&] { leaked = written(other, [&] { linePerLevel(*channel); }); });
            EXPECT_EQ(own, c.expected) << "threshold " << int(c.threshold);
            EXPECT_EQ(leaked, "") << "nothing reaches the other stream";
        }
    }
}

TEST(Log, LevelNames) {
    struct Case {
        const char* name;
        std::optional<logging::Level> level;
    };
    // parseLevel ignores case ("INFO", "Warning") and takes "warning" as warn. It rejects an empty
    // name, an unknown one and one with a trailing space.
    const Case cases[] = {{"debug", logging::Level::debug}, {"INFO", logging::Level::info},
                          {"warn", logging::Level::warn},   {"Warning", logging::Level::warn},
                          {"error", logging::Level::error}, {"", std::nullopt},
                          {"verbose", std::nullopt},        {"debug ", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(logging::parseLevel(c.name), c.level) << '"' << c.name << '"';
}

TEST(Log, ConfigureTakesVerboseThenTheEnvironmentAndReportsAnUnknownValue) {
    // configure changes the global threshold, so this puts info back when the test ends.
    logging::ScopedThreshold restore(logging::Level::info);
    {
        // The inner block destroys this Environment, unsetting the variable before the second one
        // is created.
        Environment env("error");
        logging::configure(false);
        EXPECT_EQ(logging::threshold(), logging::Level::error);
        logging::configure(true);
        EXPECT_EQ(logging::threshold(), logging::Level::debug) << "--verbose wins over the variable";
    }
    // configure(true) left the threshold at debug. Resetting it to info means the check after the
    // unknown value sees info only if configure kept or chose info.
    logging::setThreshold(logging::Level::info);
    Environment env("loud");
    // The complaint is one line on standard error naming the variable, the rejected value, the
    // accepted names and the fallback.
    const std::string err = written(logging::Stream::err, [] { logging::configure(false); });
    EXPECT_EQ(logging::threshold(), logging::Level::info);
    EXPECT_EQ(err, "starloom: STARLOOM_LOG=loud is not one of debug, info, warn, error; using info\n");
}

TEST(Log, LinesLongerThanTheBufferArriveWhole) {
    // Lowers the threshold to debug so that console.debug is written at all.
    logging::ScopedThreshold all(logging::Level::debug);
    const std::string longText(5000, 'x');
    EXPECT_EQ(written(logging::Stream::out,
                      [&] {
                          // The whole 5002-character line must arrive, followed by its newline,
                          // and the next line must start right after it.
                          logging::console.debug("<%s>", longText.c_str());
                          logging::console.info("plain");
                      }),
              "<" + longText + ">\nplain\n");
    // format appends no newline, unlike the channels, and does not cut long arguments: the result
    // is 5003 characters.
    EXPECT_EQ(logging::format("<%s>%d", longText.c_str(), 7), "<" + longText + ">7");
    EXPECT_EQ(logging::format("%s", ""), "");
}

TEST(Log, LinesFromTwoThreadsNeverInterleave) {
    // Longer than the formatting buffer and the stream's own buffer, so each line takes several writes.
    constexpr int perThread = 200;
    // 9000 bytes per line, 200 lines from each thread.
    constexpr std::size_t length = 9000;
    const std::string a(length, 'a'), b(length, 'b');
    // Both channels are checked because each writes to a different stream.
    for (const logging::Channel* channel : {&logging::console, &logging::system}) {
        const std::string out = written(channel->stream, [&] {
            // Writes the 'b' lines while the main thread writes the 'a' lines at the same time.
            std::thread other([&] {
                for (int i = 0; i < perThread; ++i)
                    channel->warn("%s", b.c_str());
            });
            for (int i = 0; i < perThread; ++i)
                channel->warn("%s", a.c_str());
            other.join();
        });
        int as = 0, bs = 0;
        std::size_t start = 0;
        for (std::size_t end = out.find('\n'); end != std::string::npos;
             start = end + 1, end = out.find('\n', start)) {
            // Each newline-terminated piece must be exactly one whole 'a' line or one whole 'b'
            // line; any mix fails here.
            const std::string_view line(out.data() + start, end - start);
            as += line == a;
            bs += line == b;
            ASSERT_TRUE(line == a || line == b) << "a line of " << line.size() << " bytes at byte " << start;
        }
        // start equals the size only if the output ends in a newline, so no partial line trails.
        EXPECT_EQ(start, out.size());
        // Exactly 200 of each means no line was lost or merged with another.
        EXPECT_EQ(as, perThread);
        EXPECT_EQ(bs, perThread);
    }
}

TEST(Log, ACaptureTakesEveryLevelOfItsStreamInPlaceOfTheStream) {
    // The threshold is error, yet the captures below still receive debug, info and warn lines: a
    // capture takes every level.
    logging::ScopedThreshold quiet(logging::Level::error);
    std::vector<std::string> outer, inner, after;
    std::vector<logging::Level> innerLevels;
    std::string innerText;
    const std::string reachedOut = written(logging::Stream::out, [&] {
        const std::string reachedErr = written(logging::Stream::err, [&] {
            logging::Capture first(logging::Stream::err);
            // Captured even though debug is below the threshold.
            logging::system.debug("before");
            {
                // While this nested capture exists, standard-error lines go only to it; `first`
                // receives just "before" and "after".
                logging::Capture second(logging::Stream::err);
                linePerLevel(logging::system);
                // Not captured because the capture is of standard error, and dropped because warn
                // is below the error threshold.
                logging::console.warn("not captured: below the threshold of standard output");
                logging::console.error("standard output");
                // A line from another thread lands in the same capture.
                std::thread([] { logging::system.info("from another thread"); }).join();
                // Read inside the block, because `second` is destroyed at the closing brace.
                inner = second.lines();
                innerLevels = second.levels();
                innerText = second.text();
            }
            logging::system.warn("after");
            outer = first.lines();
        });
        EXPECT_EQ(reachedErr, "") << "captured lines do not reach the stream";
        // With both captures gone, the system channel writes to standard error again.
        after = {written(logging::Stream::err, [] { logging::system.error("back on the stream"); })};
    });
    EXPECT_EQ(reachedOut, "standard output\n") << "a capture of standard error leaves standard output alone";
    // Lines are stored without the newline the stream would get, but the debug format's own
    // newline stays.
    EXPECT_EQ(inner, (std::vector<std::string>{"d 1\n", "i two", "w 3.0", "e", "from another thread"}));
    EXPECT_EQ(innerLevels,
              (std::vector<logging::Level>{logging::Level::debug, logging::Level::info, logging::Level::warn,
                                           logging::Level::error, logging::Level::info}));
    // text gives each line a newline, so "d 1\n" becomes "d 1\n\n".
    EXPECT_EQ(innerText, "d 1\n\ni two\nw 3.0\ne\nfrom another thread\n")
        << "the bytes the stream would have had";
    EXPECT_EQ(outer, (std::vector<std::string>{"before", "after"}))
        << "the outer capture resumes after the inner";
    EXPECT_EQ(after, std::vector<std::string>{"back on the stream\n"});
    EXPECT_EQ(logging::threshold(), logging::Level::error) << "a capture leaves the threshold as it was";
}

TEST(LogDeathTest, FatalNamesTheConditionFunctionAndModuleThenAborts) {
    // The regex is matched against standard error, and ^ and $ anchor it so nothing precedes or
    // follows the message. The condition text is kept verbatim, including its trailing space
    // before ")".
    EXPECT_DEATH(logging::fatal("UpdateVertex", "StarVertex", "finger number : out of range "),
                 "^Assertion failed: \\(finger number : out of range \\), function UpdateVertex, file "
                 "StarVertex\\.\n$");
}
