// HeadlessContext: EGL on Mesa's surfaceless platform, a configless OpenGL 4.3 core context made current
// without any surface (all drawing goes to framebuffer objects).
#include "HeadlessContext.h"

#include "DriverLibraries.h"
#include "EglText.h"
#include "Error.h"

#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>

namespace gpu {

namespace {

// What a context without version requests offers, for the message when 4.3 core cannot be had.
std::string describeFallback(EGLDisplay display, EGLConfig config) {
    // No attributes are passed, so the driver picks its default version and profile. The context
    // exists only to read what it reports.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        return "no OpenGL context at all (EGL error " + eglCodeText(eglGetError()) + ")";
    }
    std::string found = "no usable context";
    // The probe context is made current just long enough to read the version and renderer strings.
    // It is then unbound and destroyed, so nothing stays current after the failure message is
    // built.
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        found = std::string("OpenGL \"") + (version != nullptr ? version : "?") + "\" on " +
                (renderer != nullptr ? renderer : "?");
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
    return found;
}

} // namespace

HeadlessContext::HeadlessContext(bool debug) {
#ifdef STARLOOM_GL_DEBUG
    // A build with STARLOOM_GL_DEBUG makes every context a debug context, whatever the argument.
    debug = true;
#endif
    std::string why;
    // The library is opened before any EGL call, so a machine without libEGL gets this Error
    // instead of libepoxy aborting.
    library_ = openEglLibrary(why);
    if (library_ == nullptr) throw Error("EGL is not available: " + why);
    // Client extensions are queried with EGL_NO_DISPLAY. The result is null when EGL has no client
    // extensions, and hasEglExtension treats that as none.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasEglExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        dlclose(library_);
        throw Error(
            std::string(
                "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); client extensions: ") +
            (clientExtensions != nullptr ? clientExtensions : "none"));
    }
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    // eglInitialize writes the EGL version into major and minor, which the message below uses. Up
    // to this point nothing else needs undoing, so only the library is closed by hand.
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
        const EGLint code = eglGetError();
        dlclose(library_);
        throw Error("the EGL surfaceless display could not be initialised (EGL error " + eglCodeText(code) +
                    ")");
    }
    display_ = display;
    // The driver is loaded now, so the libraries are pinned before any failure path below can run.
    keepDriverLibrariesLoaded(); // the driver is loaded now, also when a later step fails
    // Every failure from here on terminates the display and closes the library, then hands back
    // the Error for the caller to throw.
    auto fail = [this](const std::string& message) {
        eglTerminate(static_cast<EGLDisplay>(display_));
        dlclose(library_);
        return Error(message);
    };
    // EGL's default client API is OpenGL ES, so desktop GL is bound for this thread before any
    // context is created.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        const char* apis = eglQueryString(display, EGL_CLIENT_APIS); // null when the query itself fails
        throw fail("EGL " + std::to_string(major) + "." + std::to_string(minor) +
                   " offers no desktop OpenGL (only " + (apis != nullptr ? apis : "none") + ")");
    }

    EGLConfig config = EGL_NO_CONFIG_KHR;
    // With EGL_KHR_no_config_context, the context is made with EGL_NO_CONFIG_KHR. Otherwise the
    // first configuration that can render desktop OpenGL is used.
    if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(display, wanted, &config, 1, &count) != EGL_TRUE || count == 0) {
            throw fail("EGL offers no configuration for desktop OpenGL");
        }
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        // Probes what a context without version requests offers, so the message says what the
        // machine has instead.
        const std::string found = describeFallback(display, config);
        throw fail("OpenGL 4.3 core is required for headless rendering; EGL surfaceless offers " + found);
    }
    context_ = context;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        const EGLint code = eglGetError();
        // fail does not destroy the context, so it is destroyed here before fail terminates the
        // display.
        eglDestroyContext(display, context);
        throw fail("the headless OpenGL context could not be made current (EGL error " + eglCodeText(code) +
                   ")");
    }
}

HeadlessContext::~HeadlessContext() {
    auto display = static_cast<EGLDisplay>(display_);
    // Unbinds before destroying, then terminates the display; the library handle is not closed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    eglTerminate(display);
    // libEGL stays loaded: libepoxy keeps pointers into it for the rest of the process.
}

} // namespace gpu
