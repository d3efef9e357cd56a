// libFuzzer target: the particle field driven by the input bytes (see EngineDriver.h), at a small particle
// count, on a fresh field per input (the line buffers are kept). STARLOOM_FUZZ_TRACE=1 prints the steps of a
// replayed input.
#include "EngineDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine_driver::Rig rig;
    static const bool trace = std::getenv("STARLOOM_FUZZ_TRACE") != nullptr;
    FuzzInput in({data, size});
    rig.start(in);
    engine_driver::drive(rig, in, 64, trace);
    // Freed before the next input, so every input frees what it allocated: libFuzzer then has no reason to
    // run it again in search of a leak.
    rig.field.reset();
    return 0;
}
