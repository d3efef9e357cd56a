// See ImGuiLayer.h.
#include "ImGuiLayer.h"

#include <cfloat>
#include <stdexcept>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

ImGuiLayer::ImGuiLayer(SDL_Window* window, SDL_GLContext context) : windowId(SDL_GetWindowID(window)) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context)) {
        ImGui::DestroyContext();
        throw std::runtime_error("cannot start the interface's SDL backend");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 430")) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        throw std::runtime_error("cannot start the interface's OpenGL backend");
    }
}

ImGuiLayer::~ImGuiLayer() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void ImGuiLayer::processEvent(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == windowId)
            pointer = Pointer{float(event.motion.x), float(event.motion.y)};
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == windowId)
            pointer = Pointer{float(event.button.x), float(event.button.y)};
        break;
    case SDL_WINDOWEVENT:
        // A drag that leaves the window goes on (the mouse is captured); a pointer that merely left is gone.
        if (event.window.windowID == windowId && event.window.event == SDL_WINDOWEVENT_LEAVE &&
            SDL_GetMouseState(nullptr, nullptr) == 0)
            pointer.reset();
        break;
    default:
        break;
    }
}

void ImGuiLayer::newFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    // Once the backend has uploaded the font atlas, its CPU copies are not read again (new faces rebuild the
    // atlas from the fonts themselves): they are freed rather than kept for the whole run.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.TexID != nullptr && (atlas.TexPixelsRGBA32 != nullptr || atlas.TexPixelsAlpha8 != nullptr))
        atlas.ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    // The backend leaves -FLT_MAX when the window has neither the mouse nor the keyboard: then it stays so.
    ImGuiIO& io = ImGui::GetIO();
    if (pointer && io.MousePos.x != -FLT_MAX) io.MousePos = ImVec2(pointer->x, pointer->y);
    ImGui::NewFrame();
}

void ImGuiLayer::render() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void ImGuiLayer::reloadFontAtlas() {
    if (!ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.BackendRendererUserData || !io.Fonts->TexID) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

bool ImGuiLayer::wantsPointer() const {
    return ImGui::GetIO().WantCaptureMouse;
}
bool ImGuiLayer::wantsKeyboard() const {
    return ImGui::GetIO().WantCaptureKeyboard;
}
