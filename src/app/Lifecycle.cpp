// See Lifecycle.h. Shown and restored bring the scene to the foreground, focus makes it active, losing focus
// resigns, minimising or hiding sends it to the background.
#include "Lifecycle.h"

#include <SDL.h>

const char* lifecycleLine(std::uint8_t windowEvent) {
    switch (windowEvent) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        return "[kest] sceneWillEnterForeground";
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return "[kest] sceneDidBecomeActive";
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return "[kest] sceneWillResignActive";
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        return "[kest] sceneDidEnterBackground";
    default:
        return nullptr;
    }
}
