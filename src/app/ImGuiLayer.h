// Dear ImGui on the application window: the context, the SDL2 and OpenGL3 backends ("#version 430"), one
// frame at a time. No imgui.ini is written.
#pragma once

#include <SDL.h>

class ImGuiLayer {
  public:
    ImGuiLayer(SDL_Window* window, SDL_GLContext context);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    void processEvent(const SDL_Event& event);
    void newFrame();
    // Renders the frame's draw lists into the current framebuffer (the drawable), over the particle field.
    void render();
    bool wantsPointer() const;
    bool wantsKeyboard() const;

    // After faces are added to the font atlas: a backend that already uploaded the atlas uploads it again.
    // Does nothing before the layer exists (the first frame uploads the atlas as it is then).
    static void reloadFontAtlas();
};
