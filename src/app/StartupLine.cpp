// See StartupLine.h.
#include "StartupLine.h"

#include "Log.h"

// STARLOOM_VERSION has to be a string macro, because it fills the first %s.
void logStartup(const char* renderer, const char* surface, int width, int height) {
    logging::system.info("starloom %s: OpenGL renderer %s, %s %dx%d", STARLOOM_VERSION, renderer, surface,
                         width, height);
}
