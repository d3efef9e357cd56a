// Settings panel benchmark: the interface part of one 1280 x 720 frame with the panel open against closed,
// on a headless Dear ImGui context (NewFrame, the panel's window and ControlsView, Render: the draw lists the
// OpenGL backend would upload). The open panel is measured without the Mode section and with it, filled from
// the particle field's tables as the window fills it, in three states: the 3D field chosen (one stepper), a
// relax group chosen (its long label shrunk to fit) and breathing chosen (a second stepper for the
// programme). Reports the median of nine repetitions and the vertices the panel adds.
#include "ControlsView.h"
#include "ModeCatalogue.h"
#include "StarVertex.h"

#include <benchmark/benchmark.h>

#include <imgui.h>

namespace {

// A particle field without GPU buffers: the mode section only reads its name tables.
class Field : public StarVertex {
  public:
    void UpdateGpuComputePreps() override {}
};

enum class Modes { none, field3d, relaxGroup, breathing };

// The panel's values with the Mode section as the window fills it (see ViewController::modeOptions).
ControlsValues valuesWith(Modes modes) {
    ControlsValues values;
    if (modes == Modes::none) return values;
    const Field field;
    values.modes.entries = modeEntries(field);
    values.modes.drawingStyles = drawingStyleLabels(field);
    values.modes.breathPrograms = breathProgramLabels(field);
    values.modes.chosen = modes == Modes::field3d      ? ModeChoice{ModeKind::play, 11}
                          : modes == Modes::relaxGroup ? ModeChoice{ModeKind::relax, 4}
                                                       : ModeChoice{ModeKind::breath, 0};
    return values;
}

struct ImGuiRig {
    ImGuiContext* context = ImGui::CreateContext();
    ImVec2 size{1280, 720};
    ControlsView view;

    explicit ImGuiRig(Modes modes) : view(valuesWith(modes), ControlsCallbacks{}) {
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
    ImGuiRig rig(static_cast<Modes>(state.range(1)));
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
    ->ArgNames({"panel_open", "modes"})
    ->Args({0, int(Modes::none)})
    ->Args({1, int(Modes::none)})
    ->Args({1, int(Modes::field3d)})
    ->Args({1, int(Modes::relaxGroup)})
    ->Args({1, int(Modes::breathing)})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
