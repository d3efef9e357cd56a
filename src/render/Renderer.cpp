// Renderer: the device hand-over shared by every renderer of the field.
#include "Renderer.h"

#include <cstdio>

void Renderer::InitDevice() {
    std::printf("Selected Device: %s\n", device.name().c_str());
    std::fflush(stdout);
}
