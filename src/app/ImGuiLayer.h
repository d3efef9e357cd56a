// Dear ImGui on the application window: the context, the SDL2 and OpenGL3 backends ("#version 430"), one
// frame at a time. No imgui.ini is written. The pointer ImGui sees is the one the window's events carry.
#pragma once

#include <SDL.h>

#include <optional>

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

  private:
    // Where the window's mouse events last put the pointer, in window points; none once it left the window
    // with no button held. The SDL backend asks the X server for the pointer while the mouse is captured, and
    // the server answers with a position synthetic input (remote desktops, XTest) never moved: a slider then
    // stays put under a dragging pointer.
    struct Pointer {
        float x, y;
    };
    std::optional<Pointer> pointer;
    Uint32 windowId = 0;
};
