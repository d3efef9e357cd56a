// The panel controller: holds one ControlsView as its root view and the view's place in the container. The
// container adds and removes it; a forced layout is counted, since ImGui lays the panel out on every frame
// anyway.
#pragma once

#include "ControlsView.h"
#include "PanelLayout.h"

class PanelController {
  public:
    PanelController(const ControlsValues& values, ControlsCallbacks callbacks)
        : view(values, std::move(callbacks)) {}
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    ControlsView& rootView() { return view; }
    const ControlsView& rootView() const { return view; }

    PanelRect frame;          // the view's frame inside the container, points
    bool inContainer = false; // the view is a subview of the container

    void setNeedsLayout() { needsLayout = true; }
    void layoutIfNeeded() {
        if (!needsLayout) return;
        needsLayout = false;
        ++layouts;
    }
    int layoutPasses() const { return layouts; }

  private:
    ControlsView view;
    bool needsLayout = false;
    int layouts = 0;
};
