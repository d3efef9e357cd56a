// Loading the codec module (see CodecModule.h) and the program's side of audio decoding.
#include "CodecModule.h"

#include "AudioDecoder.h"

#include <dlfcn.h>

#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace video {

namespace {

using Entry = const CodecModule* (*)();

#if defined(__SANITIZE_ADDRESS__)
constexpr bool keepsModules = true;
#elif defined(__has_feature)
constexpr bool keepsModules = __has_feature(address_sanitizer);
#else
constexpr bool keepsModules = false;
#endif

struct Loaded {
    const CodecModule* module = nullptr;
    std::string error;
    void* handle = nullptr;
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
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, codecModuleEntry)))
            return {entry(), {}, handle};
        dlclose(handle);
        error = file.string() + " has no " + codecModuleEntry;
    }
    if (error.empty()) error = std::string(codecModuleFile) + " not found beside " + exeDir.string();
    return {nullptr, "video support is not available: " + error};
}

// The module loaded for one job and closed after it, so that its libraries (about 25 MB resident) leave the
// process again; they stay while the process-wide module holds them too, and in a build with the address
// sanitizer, whose leak check attributes the libraries' one-time allocations by their code.
class ScopedModule {
  public:
    ScopedModule() : loaded_(load()) {
        if (!loaded_.module) throw VideoError(loaded_.error);
    }
    ~ScopedModule() {
        if (!keepsModules) dlclose(loaded_.handle);
    }
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    const CodecModule& operator*() const { return *loaded_.module; }

  private:
    Loaded loaded_;
};

} // namespace

const CodecModule& codecModule() {
    // Never closed: encoders made by the module may live until the process ends.
    static const Loaded loaded = load();
    if (!loaded.module) throw VideoError(loaded.error);
    return *loaded.module;
}

void checkCodecModule() {
    const ScopedModule module;
}

std::vector<float> decodeAudioFile(const fs::path& file, AudioFormat format, std::int64_t maxFrames) {
    // A sound file is decoded before anything is rendered, and nothing of the decoder is needed after it.
    const ScopedModule module;
    try {
        return (*module).decodeAudioFile(file, format, maxFrames);
    } catch (const std::exception& error) {
        // Made again here: the one thrown in the module has its code there, which is gone once it is closed.
        throw VideoError(error.what());
    }
}

} // namespace video
