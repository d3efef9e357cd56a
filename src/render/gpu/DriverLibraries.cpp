// See DriverLibraries.h.
#include "DriverLibraries.h"

#include <dlfcn.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STARLOOM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STARLOOM_ASAN 1
#endif

#ifdef STARLOOM_ASAN
#include <link.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#endif

#ifdef STARLOOM_ASAN
// The sanitizer's start-up options for every program that can load the GL driver (this file comes with the
// GL context code). Mesa's LLVM frees with free() some blocks it takes with operator new(nothrow), and this
// sanitizer version cannot suppress that report by library, so these programs do not check that allocation
// and release functions match. Programs without GL, the engine's tests among them, keep the check; the
// ASAN_OPTIONS of the environment still apply on top.
extern "C" const char* __asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}
#endif

namespace gpu {

void* openEglLibrary(std::string& why) {
    void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL); // late on purpose: see the header
    if (library == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : "libEGL.so.1 not found";
    }
    return library;
}

void keepDriverLibrariesLoaded() {
#ifdef STARLOOM_ASAN
    // The names are gathered first: the loader's lock is held while dl_iterate_phdr runs.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Only the GL stack: pinning every library (the sanitizer's own dependencies among them) has made the
    // leak checker's thread crash at exit. RTLD_NOLOAD only looks a library up; RTLD_NODELETE then keeps it
    // until the process ends.
    constexpr std::string_view glStack[] = {"libEGL",  "libGL",      "_dri.so",
                                            "libLLVM", "libgallium", "libglapi"};
    for (const std::string& name : names) {
        const bool gl = std::any_of(std::begin(glStack), std::end(glStack), [&](std::string_view part) {
            return name.find(part) != std::string::npos;
        });
        if (gl) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

} // namespace gpu
