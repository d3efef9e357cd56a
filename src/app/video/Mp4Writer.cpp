// See Mp4Writer.h. The file is an ftyp box, then an mdat box with a 64-bit size that the samples are appended
// to; finish() shifts the samples up by the size of the moov box (the index: sample sizes, offsets, times
// and sync samples of the one track) and writes it in the room made.
#include "Mp4Writer.h"

#include "VideoEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace video {

// Big-endian box building.
class Boxes {
  public:
    void u8(std::uint32_t v) { bytes_.push_back(std::uint8_t(v)); }
    void u16(std::uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xffff);
    }
    void u64(std::uint64_t v) {
        u32(std::uint32_t(v >> 32));
        u32(std::uint32_t(v));
    }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void append(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void fourcc(const char* c) {
        for (int i = 0; i < 4; ++i)
            u8(std::uint8_t(c[i]));
    }
    // A box whose size is filled in by close(); `full` boxes carry a version and flags.
    std::size_t open(const char* type) {
        const std::size_t at = bytes_.size();
        u32(0);
        fourcc(type);
        return at;
    }
    std::size_t openFull(const char* type, std::uint32_t versionAndFlags) {
        const std::size_t at = open(type);
        u32(versionAndFlags);
        return at;
    }
    void close(std::size_t at) {
        const auto size = std::uint32_t(bytes_.size() - at);
        for (int i = 0; i < 4; ++i)
            bytes_[at + std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
    }
    void matrix() {
        for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
            u32(v);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

namespace {

std::vector<std::uint8_t> fileType() {
    Boxes b;
    const std::size_t ftyp = b.open("ftyp");
    b.fourcc("isom");
    b.u32(0x200);
    for (const char* brand : {"isom", "iso2", "avc1", "mp41"})
        b.fourcc(brand);
    b.close(ftyp);
    return std::move(b.bytes());
}

// The media header: ticks a second and the media's length in them; language undetermined.
void mediaHeader(Boxes& b, std::uint32_t timescale, std::uint64_t duration) {
    const std::size_t mdhd = b.openFull("mdhd", 0);
    b.u32(0); // created, modified
    b.u32(0);
    b.u32(timescale);
    b.u32(std::uint32_t(duration));
    b.u16(0x55c4); // language "und"
    b.u16(0);
    b.close(mdhd);
}

// The handler of a track's media: its type ("vide", "soun") and a name that tools show.
void handler(Boxes& b, const char* type, std::string_view name) {
    const std::size_t hdlr = b.openFull("hdlr", 0);
    b.u32(0);
    b.fourcc(type);
    b.zeros(12);
    for (const char c : name)
        b.u8(std::uint8_t(c));
    b.u8(0);
    b.close(hdlr);
}

// The data information: one reference, to this file, which holds the samples.
void dataInformation(Boxes& b) {
    const std::size_t dinf = b.open("dinf");
    const std::size_t dref = b.openFull("dref", 0);
    b.u32(1);
    const std::size_t url = b.openFull("url ", 1);
    b.close(url);
    b.close(dref);
    b.close(dinf);
}

constexpr std::size_t mdatHeader = 16; // size 1, "mdat", the 64-bit size

// False with errno set unless every byte went to `at`.
bool writeAt(int fd, const std::uint8_t* bytes, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        errno = 0;
        const ssize_t done = ::pwrite(fd, bytes, n, off_t(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (errno == 0) errno = ENOSPC;
            return false;
        }
        bytes += done;
        n -= std::size_t(done);
        at += std::uint64_t(done);
    }
    return true;
}

// Durations of consecutive samples, run-length coded as the time-to-sample box holds them.
using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
void addRun(Runs& runs, std::uint32_t delta) {
    if (!runs.empty() && runs.back().second == delta) {
        ++runs.back().first;
    } else {
        runs.emplace_back(1, delta);
    }
}

void timeToSample(Boxes& b, const Runs& runs) {
    const std::size_t stts = b.openFull("stts", 0);
    b.u32(std::uint32_t(runs.size()));
    for (const auto& [count, delta] : runs) {
        b.u32(count);
        b.u32(delta);
    }
    b.close(stts);
}

// A track's chunk tables: one sample per chunk, each sample's size, and its offset in the file once the
// index is `shift` bytes in front of the samples (64-bit offsets when `wide`).
template <class Sample>
void chunkTables(Boxes& b, const std::vector<Sample>& samples, std::uint64_t shift, bool wide) {
    const std::size_t stsc = b.openFull("stsc", 0);
    b.u32(1);
    b.u32(1);
    b.u32(1);
    b.u32(1);
    b.close(stsc);
    const std::size_t stsz = b.openFull("stsz", 0);
    b.u32(0);
    b.u32(std::uint32_t(samples.size()));
    for (const Sample& s : samples)
        b.u32(s.size);
    b.close(stsz);
    const std::size_t stco = b.openFull(wide ? "co64" : "stco", 0);
    b.u32(std::uint32_t(samples.size()));
    for (const Sample& s : samples) {
        if (wide) {
            b.u64(s.offset + shift);
        } else {
            b.u32(std::uint32_t(s.offset + shift));
        }
    }
    b.close(stco);
}

} // namespace

Mp4Writer::Mp4Writer(const std::filesystem::path& file, std::string name, int width, int height, int fps)
    : name_(std::move(name)), width_(width), height_(height), fps_(fps) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw VideoError("cannot create " + name_ + ": " + std::strerror(errno));
    const std::vector<std::uint8_t> ftyp = fileType();
    write(ftyp);
    mdatStart_ = written_;
    std::uint8_t mdat[mdatHeader] = {0, 0, 0, 1, 'm', 'd', 'a', 't'}; // the size follows in finish()
    write(mdat);
}

Mp4Writer::~Mp4Writer() {
    if (fd_ >= 0) ::close(fd_);
}

void Mp4Writer::fail() const {
    throw VideoError("cannot write " + name_ + ": " + std::strerror(errno));
}

void Mp4Writer::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            fail();
        }
        bytes = bytes.subspan(std::size_t(n));
        written_ += std::uint64_t(n);
    }
}

void Mp4Writer::setParameterSets(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps) {
    sps_.assign(sps.begin(), sps.end());
    pps_.assign(pps.begin(), pps.end());
}

void Mp4Writer::setSound(AudioFormat format, int preSkip) {
    sound_ = format;
    preSkip_ = std::max(preSkip, 0);
}

void Mp4Writer::addSoundSample(std::span<const std::uint8_t> frame, std::uint32_t samples) {
    soundSamples_.push_back({written_, std::uint32_t(frame.size()), samples});
    write(frame);
}

void Mp4Writer::addSample(std::span<const std::uint8_t> sample, std::int64_t index, bool keyframe) {
    if (!samples_.empty() && index <= samples_.back().index) index = samples_.back().index + 1;
    samples_.push_back({written_, std::uint32_t(sample.size()), index, keyframe});
    write(sample);
}

std::vector<std::uint8_t> Mp4Writer::index(std::uint64_t shift, std::int64_t endIndex) const {
    const std::int64_t first = samples_.empty() ? 0 : samples_.front().index;
    const std::int64_t last = samples_.empty() ? 0 : samples_.back().index;
    const auto frames = std::uint64_t(std::max<std::int64_t>(endIndex, last + 1) - first);
    const std::uint64_t millis = frames * 1000 / std::uint64_t(fps_);
    std::uint64_t soundTotal = 0; // sample frames in the sound track, pre-skip included
    for (const SoundSample& a : soundSamples_)
        soundTotal += a.samples;
    const std::uint64_t soundMillis =
        sound_ ? (soundTotal - std::min<std::uint64_t>(soundTotal, std::uint64_t(preSkip_))) * 1000 /
                     std::uint64_t(sound_->sampleRate)
               : 0;
    const bool wide = written_ + shift > 0xffffffffu; // 64-bit chunk offsets
    Boxes b;
    const std::size_t moov = b.open("moov");
    const std::size_t mvhd = b.openFull("mvhd", 0);
    b.u32(0); // created, modified
    b.u32(0);
    b.u32(1000);
    b.u32(std::uint32_t(std::max(millis, soundMillis)));
    b.u32(0x10000); // rate 1.0, volume 1.0
    b.u16(0x100);
    b.zeros(10);
    b.matrix();
    b.zeros(24);
    b.u32(sound_ ? 3 : 2); // the next track's id
    b.close(mvhd);

    const std::size_t trak = b.open("trak");
    const std::size_t tkhd = b.openFull("tkhd", 3); // enabled, in the movie
    b.u32(0);
    b.u32(0);
    b.u32(1); // track id
    b.u32(0);
    b.u32(std::uint32_t(millis));
    b.zeros(8);
    b.u32(0); // layer, alternate group
    b.u32(0); // volume (none for video), reserved
    b.matrix();
    b.u32(std::uint32_t(width_) << 16);
    b.u32(std::uint32_t(height_) << 16);
    b.close(tkhd);

    const std::size_t mdia = b.open("mdia");
    mediaHeader(b, std::uint32_t(fps_), frames); // one tick a frame
    handler(b, "vide", "VideoHandler");

    const std::size_t minf = b.open("minf");
    const std::size_t vmhd = b.openFull("vmhd", 1);
    b.zeros(8);
    b.close(vmhd);
    dataInformation(b);

    const std::size_t stbl = b.open("stbl");
    const std::size_t stsd = b.openFull("stsd", 0);
    b.u32(1);
    const std::size_t avc1 = b.open("avc1");
    b.zeros(6);
    b.u16(1); // data reference
    b.zeros(16);
    b.u16(std::uint32_t(width_));
    b.u16(std::uint32_t(height_));
    b.u32(0x480000); // 72 dpi
    b.u32(0x480000);
    b.u32(0);
    b.u16(1); // frames per sample
    b.zeros(32);
    b.u16(0x18); // depth
    b.u16(0xffff);
    const std::size_t avcC = b.open("avcC");
    const std::uint8_t profile = sps_.size() > 1 ? sps_[1] : 66;
    b.u8(1);
    b.u8(profile);
    b.u8(sps_.size() > 2 ? sps_[2] : 0);
    b.u8(sps_.size() > 3 ? sps_[3] : 0);
    b.u8(0xff); // 4-byte NAL lengths
    b.u8(0xe1); // one sequence parameter set
    b.u16(std::uint32_t(sps_.size()));
    b.append(sps_);
    b.u8(1);
    b.u16(std::uint32_t(pps_.size()));
    b.append(pps_);
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
        b.u8(0xfc | 1); // 4:2:0, 8 bits
        b.u8(0xf8);
        b.u8(0xf8);
        b.u8(0);
    }
    b.close(avcC);
    b.close(avc1);
    b.close(stsd);

    // Frame durations, run-length coded.
    Runs runs;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const std::int64_t next =
            i + 1 < samples_.size() ? samples_[i + 1].index : first + std::int64_t(frames);
        addRun(runs, std::uint32_t(next - samples_[i].index));
    }
    timeToSample(b, runs);
    const std::size_t stss = b.openFull("stss", 0);
    const std::size_t syncCount = b.bytes().size();
    b.u32(0);
    std::uint32_t sync = 0;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        if (!samples_[i].keyframe) continue;
        b.u32(std::uint32_t(i + 1));
        ++sync;
    }
    for (int k = 0; k < 4; ++k)
        b.bytes()[syncCount + std::size_t(k)] = std::uint8_t(sync >> (24 - 8 * k));
    b.close(stss);
    chunkTables(b, samples_, shift, wide);
    b.close(stbl);
    b.close(minf);
    b.close(mdia);
    b.close(trak);
    if (sound_) soundTrack(b, shift, wide, soundTotal, soundMillis);
    b.close(moov);
    return std::move(b.bytes());
}

void Mp4Writer::soundTrack(Boxes& b, std::uint64_t shift, bool wide, std::uint64_t total,
                           std::uint64_t millis) const {
    const std::size_t trak = b.open("trak");
    const std::size_t tkhd = b.openFull("tkhd", 3);
    b.u32(0);
    b.u32(0);
    b.u32(2); // track id
    b.u32(0);
    b.u32(std::uint32_t(millis));
    b.zeros(8);
    b.u32(1);         // layer 0, alternate group 1
    b.u32(0x1000000); // volume 1.0
    b.matrix();
    b.u32(0);
    b.u32(0);
    b.close(tkhd);
    // The presentation starts after the pre-skip samples.
    const std::size_t edts = b.open("edts");
    const std::size_t elst = b.openFull("elst", 0);
    b.u32(1);
    b.u32(std::uint32_t(millis));
    b.u32(std::uint32_t(preSkip_));
    b.u32(0x10000);
    b.close(elst);
    b.close(edts);

    const std::size_t mdia = b.open("mdia");
    mediaHeader(b, std::uint32_t(sound_->sampleRate), total);
    handler(b, "soun", "SoundHandler");
    const std::size_t minf = b.open("minf");
    const std::size_t smhd = b.openFull("smhd", 0);
    b.u32(0);
    b.close(smhd);
    dataInformation(b);

    const std::size_t stbl = b.open("stbl");
    const std::size_t stsd = b.openFull("stsd", 0);
    b.u32(1);
    soundEntry(b);
    b.close(stsd);

    Runs runs;
    for (const SoundSample& a : soundSamples_)
        addRun(runs, a.samples);
    timeToSample(b, runs);
    chunkTables(b, soundSamples_, shift, wide);
    b.close(stbl);
    b.close(minf);
    b.close(mdia);
    b.close(trak);
}

// The Opus sample entry: the audio fields, then the decoder's configuration box.
void Mp4Writer::soundEntry(Boxes& b) const {
    const std::size_t entry = b.open("Opus");
    b.zeros(6);
    b.u16(1); // data reference
    b.zeros(8);
    b.u16(std::uint32_t(sound_->channels));
    b.u16(16); // sample size
    b.u32(0);
    b.u32(std::uint32_t(sound_->sampleRate) << 16);
    const std::size_t dOps = b.open("dOps");
    b.u8(0); // version
    b.u8(std::uint32_t(sound_->channels));
    b.u16(std::uint32_t(preSkip_)); // pre-skip
    b.u32(std::uint32_t(sound_->sampleRate));
    b.u16(0); // output gain
    b.u8(0);  // channel mapping family 0: mono or stereo
    b.close(dOps);
    b.close(entry);
}

void Mp4Writer::finish(std::int64_t endIndex) {
    // The index's size depends on the offsets it holds (32- or 64-bit), which depend on its size: the
    // second pass settles it.
    std::vector<std::uint8_t> moov = index(0, endIndex);
    moov = index(moov.size(), endIndex);
    const std::uint64_t shift = moov.size();
    std::uint8_t size[8];
    const std::uint64_t mdatBytes = written_ - mdatStart_;
    for (int i = 0; i < 8; ++i)
        size[i] = std::uint8_t(mdatBytes >> (56 - 8 * i));
    if (!writeAt(fd_, size, 8, mdatStart_ + 8)) fail();
    // Moves the mdat box up by the index's size, from its end backwards, then writes the index before it.
    std::vector<std::uint8_t> block(std::size_t(1) << 20);
    std::uint64_t end = written_;
    while (end > mdatStart_) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(block.size(), end - mdatStart_));
        const std::uint64_t from = end - n;
        if (::pread(fd_, block.data(), n, off_t(from)) != ssize_t(n)) fail();
        if (!writeAt(fd_, block.data(), n, from + shift)) fail();
        end = from;
    }
    if (!writeAt(fd_, moov.data(), moov.size(), mdatStart_)) fail();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail();
}

} // namespace video
