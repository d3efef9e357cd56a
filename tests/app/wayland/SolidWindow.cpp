// A plain black window titled "solid" on SDL's video driver, for the stacking test: where it lies, no
// particle may show. Prints "shown" once its first picture is up and runs until it is closed or killed.
#include <SDL.h>

#include <cstdio>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "solid_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("solid", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 180, 0);
    if (!window) {
        std::fprintf(stderr, "solid_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    bool shown = false;
    for (bool running = true; running;) {
        // Redrawn after every event: a resize by the window manager gets a new surface.
        if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window);
            if (!shown) {
                std::printf("shown\n");
                std::fflush(stdout);
                shown = true;
            }
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 200) && e.type == SDL_QUIT) running = false;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
