// One headless EGL context and GPU device per test process, shared by the GPU, renderer and text tests, and
// the one skip policy of every test that needs a GL context: a test skips, and says so, only when the machine
// has no EGL library at all. Any other failure to make an OpenGL 4.3 core context (no surfaceless platform,
// too old a GL, a context that cannot be made current) fails the test, since scripts/setup installs what is
// needed. The shared context is a debug context: any GL error or high-severity driver message fails the test
// that caused it.
#pragma once

#include "Gpu.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace gputest {

// True when libEGL cannot be loaded: the only reason a GL test may skip.
inline bool eglMissing() {
    void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return true;
    dlclose(library);
    return false;
}

// A headless context of the fixture's own, or the reason there is none.
struct ContextAttempt {
    std::unique_ptr<gpu::HeadlessContext> context;
    std::string failure;
};
inline ContextAttempt makeContext(bool debug = false) {
    ContextAttempt attempt;
    try {
        attempt.context = std::make_unique<gpu::HeadlessContext>(debug);
    } catch (const std::exception& error) {
        attempt.failure = error.what();
    }
    return attempt;
}

// In SetUp or a test body: skips without EGL, fails with the reason otherwise. `failure` is empty when the
// context exists.
#define GPUTEST_REQUIRE_CONTEXT(failure)                                                                     \
    do {                                                                                                     \
        if (!(failure).empty()) {                                                                            \
            if (::gputest::eglMissing()) GTEST_SKIP() << "no EGL on this machine: " << (failure);            \
            FAIL() << "no headless OpenGL 4.3 context although EGL is installed: " << (failure);             \
        }                                                                                                    \
    } while (false)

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
        } catch (const std::exception& error) {
            made.failure = error.what();
        }
        return made;
    }();
    return s;
}

// The shared device for tests without a fixture; without one it throws, which fails the test (call
// GPUTEST_REQUIRE_CONTEXT(gputest::shared().failure) first to skip on a machine without EGL).
inline gpu::Device& testDevice() {
    if (!shared().device) throw std::runtime_error("no headless OpenGL 4.3 context: " + shared().failure);
    return *shared().device;
}

// Fixture: `device()` is a live device on a current context.
class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override { GPUTEST_REQUIRE_CONTEXT(shared().failure); }
    gpu::Device& device() { return *shared().device; }
};

} // namespace gputest
