// The gesture script reader on any bytes: a script is either read or refused with GestureScriptError.
#include "GestureScript.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        parseGestureScript(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const GestureScriptError&) {
    }
    return 0;
}
