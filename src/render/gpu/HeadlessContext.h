// gpu::HeadlessContext: an OpenGL 4.3+ core context without any display, on EGL's surfaceless platform
// (Mesa). Made current on the creating thread for its whole life. Throws gpu::Error with one line naming what
// was found when EGL, the surfaceless platform or a GL 4.3 core context is missing. A debug context (for
// tests, or every context in a build with STARLOOM_GL_DEBUG) reports the driver's messages to the Device.
#pragma once

namespace gpu {

class HeadlessContext {
  public:
    explicit HeadlessContext(bool debug = false);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* library_ = nullptr;
};

} // namespace gpu
