// See Preferences.h.
#include "Preferences.h"

#include "Log.h"
#include "modes/BreathProgram.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Formats local time to the second as YYYYMMDD-HHMMSS, used in the name a corrupt file is moved
// to.
std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// An integer key: a JSON integer, or a number with no fractional part (as another writer may store it).
std::optional<std::int64_t> asInteger(const nlohmann::json& v) {
    if (v.is_number_integer()) {
        // An unsigned value above the int64 maximum is refused rather than wrapped to a negative
        // number.
        if (v.is_number_unsigned() &&
            v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // The 9e15 bound keeps the double below 2^53, where every integer is exact. So 3.0 gives
        // 3, while 3.5 or 1e16 give nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> asFloat(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Stored as a 32-bit float: a value beyond its range cannot be read back either.
    if (std::fabs(d) > double(std::numeric_limits<float>::max())) return std::nullopt;
    return d;
}

// The process id in the name of a save's temporary file "<file name>.tmp-<pid>", or nothing when `name` is
// not such a name for `fileName`.
std::optional<pid_t> temporaryWriter(const std::string& name, const std::string& fileName) {
    // For fileName "preferences.json", the name "preferences.json.tmp-4242" gives 4242. The names
    // "preferences.json.tmp-", "preferences.json.tmp-12x" and "preferences.json.tmp-0" give
    // nothing, and a negative number fails the pid check.
    const std::string prefix = fileName + ".tmp-";
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

bool processAlive(pid_t pid) {
    // Signal 0 only checks that the process exists. EPERM means it exists under another user, so
    // it still counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A writer killed in the middle of a save leaves its temporary file behind. Removes those of our own naming
// next to `file` whose writer is gone; one whose writer still runs may be a save in progress and stays, and
// so does anything else in the folder (other names, folders, links).
void removeStaleTemporaries(const fs::path& file) {
    const std::string fileName = file.filename().string();
    std::error_code ec;
    int removed = 0;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        const std::optional<pid_t> writer = temporaryWriter(entry.filename().string(), fileName);
        // This process's own pid is skipped, as that file may be a save it is making now.
        if (!writer || *writer == ::getpid() || processAlive(*writer)) continue;
        std::error_code statusError, removeError;
        // symlink_status looks at the entry itself, not a link's target. An entry whose status
        // cannot be read fails the regular-file test and stays.
        if (!fs::is_regular_file(fs::symlink_status(entry, statusError))) continue;
        if (fs::remove(entry, removeError)) ++removed;
    }
    if (removed > 0)
        logging::system.info("Preferences: removed %d temporary file(s) left by saves that did not finish",
                             removed);
}

} // namespace

// Stale temporaries are cleared before the file is read. A missing file is not an error and leaves
// writable as it was. Only an entry that is not a regular file, or cannot be opened, clears
// writable. A file that fails to parse is renamed so later saves write a new one.
Preferences::Preferences(fs::path file) : path(std::move(file)) {
    removeStaleTemporaries(path);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return;
    std::ifstream in(path, std::ios::binary);
    if (!fs::is_regular_file(status) || !in) {
        // Something is there that we cannot read: leave it alone and never write over it.
        logging::system.warn("Preferences: cannot read %s (%s); using defaults and saving nothing",
                             path.c_str(), fs::is_regular_file(status) ? std::strerror(errno) : "not a file");
        writable = false;
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Parsing without exceptions yields a discarded value on a syntax error. That value fails
    // is_object, as does valid JSON that is not an object, such as an array.
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        values = std::move(parsed);
        return;
    }
    // Keep the unreadable file for the user instead of overwriting it at the next save.
    fs::path aside = path;
    aside += ".corrupt-" + timeStamp();
    fs::rename(path, aside, ec);
    if (ec)
        logging::system.warn(
            "Preferences: %s cannot be parsed and could not be moved aside (%s); using defaults",
            path.c_str(), ec.message().c_str());
    else
        logging::system.warn("Preferences: %s cannot be parsed; kept as %s, using defaults", path.c_str(),
                             aside.c_str());
}

// XDG_CONFIG_HOME is used only when it is absolute. Otherwise the base is $HOME/.config, or
// ./.config when HOME is unset or empty.
fs::path Preferences::defaultFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && home[0] ? home : ".") / ".config";
    }
    return base / "starloom" / "preferences.json";
}

bool Preferences::hasKey(std::string_view key) const {
    return values.contains(key);
}

namespace {
void warnKey(std::string_view key, const char* what) {
    // %.*s prints the view by its length, because a string_view need not end in a null.
    logging::system.warn("Preferences: \"%.*s\" %s; using its default", int(key.size()), key.data(), what);
}
} // namespace

// An integer key within lo..hi into `field`; a missing key leaves the field alone, a bad one warns.
void Preferences::readInteger(std::string_view key, std::int64_t& field, std::int64_t lo,
                              std::int64_t hi) const {
    auto it = values.find(key);
    if (it == values.end()) return;
    auto v = asInteger(*it);
    if (!v) return warnKey(key, "is not an integer");
    // Bounds are inclusive. On any bad value the field keeps what it held, so the caller's default
    // stands.
    if (*v < lo || *v > hi) return warnKey(key, "is out of range");
    field = *v;
}

StoredSettings Preferences::settings() const {
    StoredSettings out;
    // Without particleMode the whole set reads as defaults, even when the other keys are present.
    if (!hasKey(prefkeys::particleMode)) return out;

    // Applies the same checks as readInteger, for floats. An accepted value is rounded to float
    // precision so it matches what setSettings wrote.
    auto readFloat = [&](std::string_view key, double& field, double lo, double hi) {
        auto it = values.find(key);
        if (it == values.end()) return;
        auto v = asFloat(*it);
        if (!v) return warnKey(key, "is not a finite number");
        if (*v < lo || *v > hi) return warnKey(key, "is out of range");
        // The value was stored as a 32-bit float; reading widens it again.
        field = double(float(*v));
    };
    readInteger(prefkeys::particleMode, out.playMode, 0, 2);
    readInteger(prefkeys::particleNumber, out.particleNumber, 1, maxParticleNumber);
    // The tail length is the trail's fade factor: beyond 0..1 trails would brighten instead of fading.
    readFloat(prefkeys::particleLength, out.particleLength, 0.0, 1.0);
    readFloat(prefkeys::particleWidth, out.particleWidth, 0.0, 1000.0);
    return out;
}

StoredMode Preferences::storedMode() const {
    StoredMode out;
    // Each key is read and range-checked alone. The ranges follow the current counts, so a number
    // outside them falls back to its default with a warning.
    readInteger(prefkeys::playMode, out.playMode, 0, playModeCount - 1);
    // This check comes after the read, so a stored still-mode number is replaced by the StoredMode
    // default.
    if (out.playMode == code(PlayMode::still)) {
        // Reached only by its number on the command line; never chosen, so never stored.
        const std::string what = "names the still mode " + std::to_string(code(PlayMode::still));
        warnKey(prefkeys::playMode, what.c_str());
        out.playMode = StoredMode{}.playMode;
    }
    readInteger(prefkeys::relaxGroup, out.relaxGroup, 0, relaxGroupCount - 1);
    readInteger(prefkeys::breathProgram, out.breathProgram, 0, breathProgramCount - 1);
    readInteger(prefkeys::drawingStyle, out.drawingStyle, 0, drawingStyleCount - 1);
    return out;
}

void Preferences::setStoredMode(const StoredMode& m) {
    // All four keys are written whatever the current mode is, so the relax group, programme and
    // style survive time spent in other modes.
    values[std::string(prefkeys::playMode)] = m.playMode;
    values[std::string(prefkeys::relaxGroup)] = m.relaxGroup;
    values[std::string(prefkeys::breathProgram)] = m.breathProgram;
    values[std::string(prefkeys::drawingStyle)] = m.drawingStyle;
}

std::int64_t Preferences::recordingFormat() const {
    // The format is stored by name and read back as its position in recordingFormats. A missing
    // key gives 0 silently; a non-string or unknown name gives 0 with a warning.
    auto it = values.find(prefkeys::recordingFormat);
    if (it == values.end()) return 0;
    for (std::size_t i = 0; i < recordingFormats.size(); ++i)
        if (it->is_string() && it->get<std::string>() == recordingFormats[i]) return std::int64_t(i);
    warnKey(prefkeys::recordingFormat, "names no recording format");
    return 0;
}

void Preferences::setRecordingFormat(std::int64_t index) {
    // An index outside recordingFormats is ignored and the stored name kept.
    if (index < 0 || index >= std::int64_t(recordingFormats.size())) return;
    values[std::string(prefkeys::recordingFormat)] = std::string(recordingFormats[std::size_t(index)]);
}

void Preferences::setSettings(const StoredSettings& s) {
    values[std::string(prefkeys::particleMode)] = s.playMode;
    values[std::string(prefkeys::particleNumber)] = s.particleNumber;
    // Narrowed to float here, as settings() narrows on reading, so a value reads back exactly as
    // written.
    values[std::string(prefkeys::particleLength)] = float(s.particleLength);
    values[std::string(prefkeys::particleWidth)] = float(s.particleWidth);
}

StoredLook Preferences::look() const {
    StoredLook out;
    // A file holding particle settings but no hdrTrails key reads as HDR off. An hdrTrails value
    // of the wrong type warns and leaves the current value.
    if (hasKey(prefkeys::particleMode)) out.hdrTrails = false;
    if (auto it = values.find(prefkeys::hdrTrails); it != values.end()) {
        if (it->is_boolean())
            out.hdrTrails = it->get<bool>();
        else
            warnKey(prefkeys::hdrTrails, "is not true or false");
    }
    if (auto it = values.find(prefkeys::renderScale); it != values.end()) {
        // The scale must lie within StoredLook's inclusive min and max, and is rounded to float
        // precision like the other stored floats.
        const auto v = asFloat(*it);
        if (!v)
            warnKey(prefkeys::renderScale, "is not a finite number");
        else if (*v < StoredLook::minRenderScale || *v > StoredLook::maxRenderScale)
            warnKey(prefkeys::renderScale, "is out of range");
        else
            out.renderScale = double(float(*v));
    }
    return out;
}

void Preferences::setLook(const StoredLook& look) {
    values[std::string(prefkeys::hdrTrails)] = look.hdrTrails;
    values[std::string(prefkeys::renderScale)] = float(look.renderScale);
}

std::int64_t Preferences::visitNumber() const {
    auto it = values.find(prefkeys::visitNumber);
    // A missing count is 0 without a warning; a non-integer or negative one warns and is also 0.
    if (it == values.end()) return 0;
    auto v = asInteger(*it);
    if (!v || *v < 0) {
        logging::system.warn("Preferences: \"%s\" is not a count of launches; starting again at 0",
                             prefkeys::visitNumber.data());
        return 0;
    }
    return *v;
}

void Preferences::setVisitNumber(std::int64_t value) {
    values[std::string(prefkeys::visitNumber)] = value;
}

std::string Preferences::soundSource() const {
    auto it = values.find(prefkeys::soundSource);
    if (it == values.end()) return "off";
    // Only the four exact words are accepted. A missing key is "off" silently; anything else is
    // "off" with a warning.
    if (it->is_string()) {
        const std::string v = it->get<std::string>();
        if (v == "off" || v == "music" || v == "system" || v == "mic") return v;
    }
    logging::system.warn(
        "Preferences: \"%s\" is not off, music, system or mic; the field does not react to sound",
        prefkeys::soundSource.data());
    return "off";
}

void Preferences::setSoundSource(std::string_view source) {
    values[std::string(prefkeys::soundSource)] = std::string(source);
}

double Preferences::soundSensitivity() const {
    auto it = values.find(prefkeys::soundSensitivity);
    if (it == values.end()) return 1.0;
    if (it->is_number()) {
        // Any JSON number from 0.25 to 4 inclusive is taken. A missing key gives 1 silently; a
        // non-number or an out-of-range value gives 1 with a warning.
        const double v = it->get<double>();
        if (v >= 0.25 && v <= 4) return v;
    }
    logging::system.warn("Preferences: \"%s\" is not a sensitivity from 0.25 to 4; using 1",
                         prefkeys::soundSensitivity.data());
    return 1.0;
}

void Preferences::setSoundSensitivity(double value) {
    // The value is stored as given; its range is checked only when read back.
    values[std::string(prefkeys::soundSensitivity)] = value;
}

bool Preferences::synchronize() {
    // An object that found an unreadable entry at its path never saves.
    if (!writable) return false;
    std::error_code ec;
    fs::path dir = path.parent_path();
    // The folder is created first. When the path has no parent part, the file goes in the working
    // directory and ec stays clear.
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) {
        logging::system.warn("Preferences: cannot create %s (%s); settings not saved", dir.c_str(),
                             ec.message().c_str());
        return false;
    }
    fs::path temp = path;
    // The pid suffix keeps two running processes from sharing a temporary file. It is also the
    // name removeStaleTemporaries recognises.
    temp += ".tmp-" + std::to_string(::getpid());
    std::string text = values.dump(2) + "\n";

    // O_TRUNC empties a leftover file of the same name, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        logging::system.warn("Preferences: cannot write %s (%s); settings not saved", temp.c_str(),
                             std::strerror(errno));
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    // write may store only part of the text, so the loop continues from `done`. A call interrupted
    // by a signal is retried, and a zero-byte write counts as failure.
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += std::size_t(n);
    }
    // errno is captured at the first failing step, so the warning names that error rather than one
    // from a later call.
    int savedErrno = errno;
    if (ok && ::fsync(fd) != 0) ok = false, savedErrno = errno;
    if (::close(fd) != 0 && ok) ok = false, savedErrno = errno;
    // The rename happens only after fsync and close succeed, so a failure at any step leaves the
    // previous file in place and removes the temporary.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false, savedErrno = errno;
    if (!ok) {
        logging::system.warn("Preferences: cannot save %s (%s); the previous file is unchanged", path.c_str(),
                             std::strerror(savedErrno));
        ::unlink(temp.c_str());
    }
    return ok;
}
