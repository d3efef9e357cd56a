// See SoundSection.h.
#include "SoundSection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void SoundSection::draw(ImVec2 origin, float scale, float alpha, bool enabled, SoundSectionValues& v,
                        const SoundSectionCallbacks& callbacks) {
    ImGui::SetNextWindowPos(origin);
    // The width is 230 points times scale; a height of 0 lets ImGui fit the window to its content.
    ImGui::SetNextWindowSize(ImVec2(230 * scale, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
    ImGui::Begin("Sound##soundSection", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::BeginDisabled(!enabled);
    ImGui::PushItemWidth(-1);
    // Clamping keeps the combo and the later sources lookup within 0..3, even when a stored index
    // is out of range.
    int source = std::clamp(v.source, 0, static_cast<int>(sources.size()) - 1);
    // Fires only on an actual change and passes the source's name, for example "mic" for index 3.
    if (ImGui::Combo("##source", &source, labels.data(), static_cast<int>(labels.size())) &&
        source != v.source) {
        v.source = source;
        if (callbacks.onSource) callbacks.onSource(sources[static_cast<std::size_t>(source)]);
    }
    ImGui::TextUnformatted("Sensitivity");
    const bool moved = ImGui::SliderFloat("##sensitivity", &v.sensitivity, 0.25f, 4.0f, "%.2f",
                                          ImGuiSliderFlags_Logarithmic);
    // True only on the frame an edited drag ends, so onSensitivity gets false on each moving frame
    // and true once at the end.
    const bool done = ImGui::IsItemDeactivatedAfterEdit();
    if ((moved || done) && callbacks.onSensitivity) callbacks.onSensitivity(v.sensitivity, done);
    if (ImGui::Checkbox("Flash limit", &v.flashLimit) && callbacks.onFlashLimit)
        callbacks.onFlashLimit(v.flashLimit);
    // The meter and tempo show only for a source other than off (index 0), and only while it is
    // heard.
    if (v.source != 0 && v.listening) {
        // The level on a decibel scale from -60 dB, so quiet sound still moves the meter.
        const float db = 20 * std::log10(std::max(v.level, 1e-6f));
        ImGui::ProgressBar(std::clamp((db + 60) / 60, 0.0f, 1.0f), ImVec2(-1, 6 * scale), "");
        char tempo[32];
        if (v.tempo > 0)
            std::snprintf(tempo, sizeof tempo, "%.0f BPM", double(v.tempo));
        else
            std::snprintf(tempo, sizeof tempo, "tempo: listening");
        ImGui::TextUnformatted(tempo);
    } else if (v.source != 0) {
        ImGui::TextUnformatted("not heard");
    }
    // Pops in the reverse order of the pushes above.
    ImGui::PopItemWidth();
    ImGui::EndDisabled();
    ImGui::End();
    ImGui::PopStyleVar();
}
