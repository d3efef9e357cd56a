// See Mp3Decoder.h. libmpg123's functions are looked up by name in the library of the major version whose
// header the program was built against.
#include "Mp3Decoder.h"

#include "LibrarySymbols.h"
#include "Resampler.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <mpg123.h>

namespace video {

namespace {

// The libmpg123 functions this decoder calls, each filled by LibrarySymbols from the symbol of the
// same name.
struct Libmpg123 {
    int (*init)() = nullptr;
    mpg123_handle* (*create)(const char* decoder, int* error) = nullptr;
    void (*destroy)(mpg123_handle*) = nullptr;
    int (*param)(mpg123_handle*, mpg123_parms, long value, double fvalue) = nullptr;
    int (*formatNone)(mpg123_handle*) = nullptr;
    int (*format)(mpg123_handle*, long rate, int channels, int encodings) = nullptr;
    int (*open)(mpg123_handle*, const char* path) = nullptr;
    int (*close)(mpg123_handle*) = nullptr;
    int (*getFormat)(mpg123_handle*, long* rate, int* channels, int* encoding) = nullptr;
    int (*read)(mpg123_handle*, void* out, std::size_t size, std::size_t* done) = nullptr;
    const char* (*strerror)(mpg123_handle*) = nullptr;
};

// The library is opened once per process, on the first call. The result is null when the library
// cannot be opened, a symbol is missing or mpg123_init fails, and that null stays cached for later
// calls. The handle is never closed.
const Libmpg123* libmpg123() {
    static const Libmpg123* const library = []() -> const Libmpg123* {
        static Libmpg123 l;
        void* handle = dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        LibrarySymbols find(handle);
        find(l.init, "mpg123_init");
        find(l.create, "mpg123_new");
        find(l.destroy, "mpg123_delete");
        find(l.param, "mpg123_param");
        find(l.formatNone, "mpg123_format_none");
        find(l.format, "mpg123_format");
        find(l.open, "mpg123_open"); // off_t is 64 bits here: the plain name
        find(l.close, "mpg123_close");
        find(l.getFormat, "mpg123_getformat");
        find(l.read, "mpg123_read");
        find(l.strerror, "mpg123_strerror");
        // Short-circuiting means mpg123_init is only called once every pointer was found.
        if (!find.complete() || l.init() != MPG123_OK) return nullptr;
        return &l;
    }();
    return library;
}

} // namespace

// Each call gets its own decoder handle, which the unique_ptr deletes on every exit, including
// throws.
std::vector<float> decodeMp3File(const std::filesystem::path& file, AudioFormat format,
                                 std::int64_t maxFrames) {
    const Libmpg123* mpg = libmpg123();
    if (!mpg) throw VideoError("cannot decode " + file.string() + ": libmpg123 is not available");
    int error = MPG123_OK;
    const auto destroy = [mpg](mpg123_handle* h) { mpg->destroy(h); };
    const std::unique_ptr<mpg123_handle, decltype(destroy)> h(mpg->create(nullptr, &error), destroy);
    if (!h) throw VideoError("cannot decode " + file.string() + ": no MP3 decoder");
    // Reports libmpg123's own message for the handle's last error.
    auto fail = [&]() -> void {
        throw VideoError("cannot decode " + file.string() + ": " + mpg->strerror(h.get()));
    };
    // Float samples at the file's own rate; the resampler does the rest.
    mpg->param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clearing every accepted format and then allowing only 32-bit float, mono or stereo, at the
    // listed rates means getFormat reports float or the check below throws.
    mpg->formatNone(h.get());
    for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg->format(h.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg->open(h.get(), file.c_str()) != MPG123_OK) fail();
    // Declared after `h`, so it is destroyed first: mpg123_close runs before mpg123_delete.
    const std::unique_ptr<mpg123_handle, decltype(mpg->close)> open(h.get(), mpg->close);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg->getFormat(h.get(), &rate, &channels, &encoding) != MPG123_OK) fail();
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || rate < 1)
        throw VideoError("cannot decode " + file.string() + ": no float output for its format");

    Resampler resampler({int(rate), channels}, format);
    // The limit counts output floats. For example, maxFrames 48000 in stereo gives 96000; a
    // negative maxFrames gives 0, and the loop never runs.
    const std::size_t wanted =
        std::size_t(std::max<std::int64_t>(maxFrames, 0)) * std::size_t(format.channels);
    std::vector<float> out;
    out.reserve(wanted);
    std::array<float, 8192> block;
    while (out.size() < wanted) {
        std::size_t done = 0;
        // Sizes are in bytes: 8192 floats ask for 32768 bytes, and `done` is divided by
        // sizeof(float) below.
        const int ret = mpg->read(h.get(), block.data(), sizeof(block), &done);
        // The block is handed on before `ret` is checked, so the samples read together with
        // MPG123_DONE are kept.
        resampler.put(std::span<const float>(block.data(), done / sizeof(float)));
        resampler.take(out);
        if (ret == MPG123_DONE) break;
        // A new format mid-file is not expected in our tracks; decoding goes on in the one opened.
        if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT) fail();
    }
    // Flushing drains what the resampler still holds once input stops.
    resampler.flush();
    resampler.take(out);
    if (out.empty()) throw VideoError("cannot decode " + file.string() + ": no sound in it");
    // take appends all it has, so the output can pass `wanted`; the excess is cut here.
    out.resize(std::min(out.size(), wanted));
    return out;
}

} // namespace video
