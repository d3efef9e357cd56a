// The one exception type of the GPU layer: set-up failures (no EGL, a GL below 4.3, a shader that does not
// compile, an incomplete framebuffer). Its message is complete and ready to print as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace gpu {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace gpu
