// Shared set-up of the application tests that run a ViewController headless: a GL context of their own
// (with the skip policy of GpuTestContext.h), a fresh temporary folder, the frame timer's process-wide marks
// put back as at process start, and view-controller options that keep every file inside that folder, play no
// music and seed the field.
#pragma once

#include "FrameTimer.h"
#include "GpuTestContext.h"
#include "TempDir.h"
#include "ViewController.h"

#include <gtest/gtest.h>

#include <memory>

class AppFixture : public ::testing::Test {
  protected:
    // Subclasses call this first and return when it skipped or failed (`if (IsSkipped() || HasFailure())`).
    void SetUp() override {
        FrameTimer::resetProcessMarks();
        gputest::ContextAttempt attempt = gputest::makeContext();
        context = std::move(attempt.context);
        GPUTEST_REQUIRE_CONTEXT(attempt.failure);
    }

    ViewControllerOptions appOptions(unsigned seed) const {
        ViewControllerOptions o;
        o.assets = STARLOOM_SOURCE_ASSETS;
        o.preferencesFile = dir.path / "config" / "starloom" / "preferences.json";
        o.picturesFolder = dir.path / "Pictures" / "Starloom";
        o.withMusic = false;
        o.randomSeed = seed;
        return o;
    }

    TempDir dir;
    std::unique_ptr<gpu::HeadlessContext> context;
};
