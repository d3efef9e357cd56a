// Keeps the GL driver's shared libraries loaded for the rest of the process in sanitizer builds.
#pragma once

namespace gpu {

// Under AddressSanitizer, pins every shared library loaded so far (libEGL or libGL, the driver and the LLVM
// it compiles shaders with) so that nothing unloads them before the process ends. The leak checker
// symbolises its reports at exit; a block allocated by a library that was unloaded by then shows up as
// "<unknown module>", which neither a reader nor a suppression can tell apart from our own code. Does
// nothing in other builds. Call it once a context exists, when the driver has been loaded.
void keepDriverLibrariesLoaded();

} // namespace gpu
