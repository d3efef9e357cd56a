// Settings panel benchmark: the interface part of one 1280 x 720 frame with the panel open against closed,
// on a headless Dear ImGui context (NewFrame, the panel's window and ControlsView, Render: the draw lists the
// OpenGL backend would upload). Reports the median of nine repetitions and the vertices the panel adds.
#include "ControlsView.h"

#include <benchmark/benchmark.h>

#include <imgui.h>

namespace {

struct ImGuiRig {
    ImGuiContext* context = ImGui::CreateContext();
    ImVec2 size{1280, 720};
    ControlsView view{ControlsValues{}, ControlsCallbacks{}};

    ImGuiRig() {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = size;
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(640, 360);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImGuiRig() { ImGui::DestroyContext(context); }

    int frame(bool panelOpen) {
        ImGui::NewFrame();
        if (panelOpen) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("##settingsPanel", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            view.draw(size, true, PanelCanvas{});
            ImGui::End();
        }
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    }
};

void BM_InterfaceFrame(benchmark::State& state) {
    ImGuiRig rig;
    const bool open = state.range(0) != 0;
    int vertices = 0;
    for (int k = 0; k < 10; ++k)
        rig.frame(open);
    for (auto _ : state) {
        vertices = rig.frame(open);
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_InterfaceFrame)
    ->ArgName("panel_open")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
