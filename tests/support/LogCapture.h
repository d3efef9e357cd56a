// Captures what the program's log writes to one stream, with every level enabled, for the tests whose
// behaviour shows only in a log line. The previous threshold comes back when the capture ends.
#pragma once

#include "Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

class LogCapture {
  public:
    explicit LogCapture(logging::Stream stream = logging::Stream::out)
        : stream(stream), verbose(logging::Level::debug) {
        if (stream == logging::Stream::out)
            ::testing::internal::CaptureStdout();
        else
            ::testing::internal::CaptureStderr();
    }
    ~LogCapture() {
        if (!taken) text();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture and returns what was written (call once).
    std::string text() {
        taken = true;
        std::fflush(stdout);
        std::fflush(stderr);
        return stream == logging::Stream::out ? ::testing::internal::GetCapturedStdout()
                                              : ::testing::internal::GetCapturedStderr();
    }

  private:
    logging::Stream stream;
    logging::ScopedThreshold verbose;
    bool taken = false;
};
