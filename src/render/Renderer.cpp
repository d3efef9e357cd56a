// Renderer: the device hand-over shared by every renderer of the field.
#include "Renderer.h"

#include "Log.h"

void Renderer::InitDevice() {
    logging::console.debug("Selected Device: %s", device.name().c_str());
}
