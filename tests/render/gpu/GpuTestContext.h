// One headless EGL context and device per test process, shared by the GPU and renderer tests. Tests skip,
// with the reason, only when no OpenGL 4.3 core context can be made on this machine. The context is a debug
// context: any GL error or high-severity driver message fails the test that caused it.
#pragma once

#include "Gpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gputest {

struct Shared {
    std::unique_ptr<gpu::HeadlessContext> context;
    std::unique_ptr<gpu::Device> device;
    std::string failure;
};

// The handler of the shared device: a GL error or a high-severity message fails the running test.
inline void failOnGlProblem(const gpu::DebugMessage& message) {
    if (message.isFailure()) {
        ADD_FAILURE() << message.describe();
    }
}

inline Shared& shared() {
    static Shared s = [] {
        Shared made;
        try {
            made.context = std::make_unique<gpu::HeadlessContext>(true);
            made.device = std::make_unique<gpu::Device>();
            made.device->setDebugHandler(failOnGlProblem);
        } catch (const gpu::Error& error) {
            made.failure = error.what();
        }
        return made;
    }();
    return s;
}

// Fixture: `device()` is a live device on a current context.
class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!shared().device) {
            GTEST_SKIP() << "no headless OpenGL 4.3 context: " << shared().failure;
        }
    }
    gpu::Device& device() { return *shared().device; }
};

} // namespace gputest
