// The levelled log: what each threshold lets through on which stream, the names STARLOOM_LOG accepts, and
// lines longer than the formatting buffer.
#include "Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Writes one line per level on `stream` under `threshold` and returns what reached the stream.
std::string linesUnder(logging::Level threshold, logging::Stream stream) {
    logging::ScopedThreshold scoped(threshold);
    if (stream == logging::Stream::out)
        ::testing::internal::CaptureStdout();
    else
        ::testing::internal::CaptureStderr();
    const logging::Channel channel{stream};
    channel.debug("d %d", 1);
    channel.info("i %s", "two");
    channel.warn("w %.1f", 3.0);
    channel.error("e");
    std::fflush(nullptr);
    return stream == logging::Stream::out ? ::testing::internal::GetCapturedStdout()
                                          : ::testing::internal::GetCapturedStderr();
}

class Environment {
  public:
    explicit Environment(const char* value) { setenv("STARLOOM_LOG", value, 1); }
    ~Environment() { unsetenv("STARLOOM_LOG"); }
};

} // namespace

TEST(Log, EachThresholdPassesItsLevelAndAboveOnTheChosenStream) {
    EXPECT_EQ(logging::threshold(), logging::Level::info) << "the default shows info, warnings and errors";
    EXPECT_EQ(linesUnder(logging::Level::debug, logging::Stream::out), "d 1\ni two\nw 3.0\ne\n");
    EXPECT_EQ(linesUnder(logging::Level::info, logging::Stream::err), "i two\nw 3.0\ne\n");
    EXPECT_EQ(linesUnder(logging::Level::warn, logging::Stream::out), "w 3.0\ne\n");
    EXPECT_EQ(linesUnder(logging::Level::error, logging::Stream::err), "e\n");
    // Nothing leaks to the other stream.
    logging::ScopedThreshold all(logging::Level::debug);
    ::testing::internal::CaptureStderr();
    logging::console.error("to standard output");
    std::fflush(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Log, LevelNames) {
    struct Case {
        const char* name;
        std::optional<logging::Level> level;
    };
    const Case cases[] = {{"debug", logging::Level::debug}, {"INFO", logging::Level::info},
                          {"warn", logging::Level::warn},   {"Warning", logging::Level::warn},
                          {"error", logging::Level::error}, {"", std::nullopt},
                          {"verbose", std::nullopt},        {"debug ", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(logging::parseLevel(c.name), c.level) << '"' << c.name << '"';
}

TEST(Log, ConfigureTakesVerboseThenTheEnvironmentAndReportsAnUnknownValue) {
    logging::ScopedThreshold restore(logging::Level::info);
    {
        Environment env("error");
        logging::configure(false);
        EXPECT_EQ(logging::threshold(), logging::Level::error);
        logging::configure(true);
        EXPECT_EQ(logging::threshold(), logging::Level::debug) << "--verbose wins over the variable";
    }
    logging::setThreshold(logging::Level::info);
    Environment env("loud");
    ::testing::internal::CaptureStderr();
    logging::configure(false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(logging::threshold(), logging::Level::info);
    EXPECT_NE(err.find("STARLOOM_LOG=loud"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(Log, LinesLongerThanTheBufferArriveWhole) {
    logging::ScopedThreshold all(logging::Level::debug);
    const std::string longText(5000, 'x');
    ::testing::internal::CaptureStdout();
    logging::console.debug("<%s>", longText.c_str());
    logging::writeText(logging::Level::info, logging::Stream::out, "plain");
    std::fflush(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "<" + longText + ">\nplain\n");
}
