// See VideoEncoder.h: the container table's look-ups, and the one place the codec module is loaded.
#include "CodecModule.h"
#include "Log.h"

#include <algorithm>
#include <cctype>

#include <dlfcn.h>

namespace fs = std::filesystem;

namespace video {

std::optional<Container> containerFor(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const ContainerFormat& f : containerFormats)
        if (f.extension == ext) return f.container;
    return std::nullopt;
}

namespace {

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
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error = why ? why : file.string();
            continue;
        }
        using Entry = const CodecModule* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, codecModuleEntry))) return {entry(), {}};
        dlclose(handle);
        error = file.string() + " has no " + codecModuleEntry;
    }
    if (error.empty()) error = std::string(codecModuleFile) + " not found beside " + exeDir.string();
    return {nullptr, "video support is not available: " + error};
}

// Loaded on the first call and kept for the life of the process: encoders it made may live until the end.
const CodecModule& codecModule() {
    static const Loaded loaded = load();
    if (!loaded.module) throw VideoError(loaded.error);
    return *loaded.module;
}

void defaultNote(const std::string& line) {
    logging::system.warn("%s", line.c_str());
}

} // namespace

std::unique_ptr<VideoEncoder> openVideoEncoder(const VideoSpec& spec, NoteSink note) {
    if (spec.fps < 1 || spec.fps > 1000)
        throw VideoError("the frame rate must be 1 to 1000 frames per second");
    return codecModule().openEncoder(spec, note ? note : defaultNote);
}

void requireEncoder(const VideoSpec& spec) {
    if (const std::string why = codecModule().checkSpec(spec); !why.empty()) throw VideoError(why);
}

std::vector<float> decodeAudioFile(const fs::path& file, AudioFormat format, std::int64_t maxFrames) {
    return codecModule().decodeAudioFile(file, format, maxFrames);
}

} // namespace video
