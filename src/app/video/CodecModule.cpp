// Loading the codec module (see CodecModule.h) and the program's side of audio decoding.
#include "CodecModule.h"

#include "AudioDecoder.h"

#include <dlfcn.h>

#include <system_error>

namespace fs = std::filesystem;

namespace video {

namespace {

using Entry = const CodecModule* (*)();

struct Loaded {
    const CodecModule* module = nullptr;
    std::string error;
};

Loaded load() {
    std::error_code ec;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // The build puts the module beside the executables; an installation keeps it in the library folder.
    const fs::path candidates[] = {exeDir / codecModuleFile,
                                   exeDir / STARLOOM_CODEC_MODULE_FROM_BIN / codecModuleFile};
    std::string error;
    for (const fs::path& file : candidates) {
        if (!fs::exists(file, ec)) continue;
        // Never closed: encoders made by the module may live until the process ends.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error = why ? why : file.string();
            continue;
        }
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, codecModuleEntry))) return {entry(), {}};
        error = file.string() + " has no " + codecModuleEntry;
    }
    if (error.empty()) error = std::string(codecModuleFile) + " not found beside " + exeDir.string();
    return {nullptr, "video support is not available: " + error};
}

} // namespace

const CodecModule& codecModule() {
    static const Loaded loaded = load();
    if (!loaded.module) throw VideoError(loaded.error);
    return *loaded.module;
}

std::vector<float> decodeAudioFile(const fs::path& file, AudioFormat format, std::int64_t maxFrames) {
    return codecModule().decodeAudioFile(file, format, maxFrames);
}

} // namespace video
