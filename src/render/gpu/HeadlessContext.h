// gpu::HeadlessContext: an OpenGL 4.3+ core context without any display, on EGL's surfaceless platform
// (Mesa). Made current on the creating thread for its whole life. Throws gpu::Error with one line naming what
// was found when EGL, the surfaceless platform or a GL 4.3 core context is missing.
#pragma once

namespace gpu {

class HeadlessContext {
  public:
    HeadlessContext();
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* library_ = nullptr;
};

} // namespace gpu
