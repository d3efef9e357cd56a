// The GL driver's shared libraries: libEGL, looked for before anything calls EGL, and in sanitizer builds
// every driver library kept loaded for the rest of the process.
#pragma once

#include <string>

namespace gpu {

// Opens libEGL for the process (RTLD_GLOBAL, where libepoxy then finds it) and returns its handle, or null
// with `why` saying what failed. Opened by name at run time, not linked, on purpose: libepoxy aborts the
// process when it cannot load libEGL itself, so the program looks first and a machine without EGL gets one
// line instead. The one place the program names a system library.
void* openEglLibrary(std::string& why);

// Under AddressSanitizer, pins every shared library loaded so far (libEGL or libGL, the driver and the LLVM
// it compiles shaders with) so that nothing unloads them before the process ends. The leak checker
// symbolises its reports at exit; a block allocated by a library that was unloaded by then shows up as
// "<unknown module>", which neither a reader nor a suppression can tell apart from our own code. Does
// nothing in other builds. Call it once a context exists, when the driver has been loaded.
void keepDriverLibrariesLoaded();

} // namespace gpu
