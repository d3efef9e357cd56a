// See LiveSound.h.
#include "LiveSound.h"

#include "Log.h"

#include <vector>

LiveSound::LiveSound(SoundSource source, std::unique_ptr<SoundInput> in)
    : which(source), input(std::move(in)), thread([this] { run(); }) {}

// The join happens in the destructor body, before any member is destroyed, so the input and the
// ring outlive run(). The thread sees the flag only between reads, so stopping can wait for one
// read to return.
LiveSound::~LiveSound() {
    stopping.store(true, std::memory_order_release);
    if (thread.joinable()) thread.join();
}

void LiveSound::run() {
    const std::string name(soundSourceName(which));
    std::string error;
    // A failure at the very start is final: failed is set and the thread ends without ever
    // retrying, unlike a loss later on.
    if (!input->open(error)) {
        logging::system.warn("audio: %s: cannot listen (%s); the field does not react to sound", name.c_str(),
                             error.c_str());
        failed.store(true, std::memory_order_release);
        return;
    }
    logging::system.info("audio: listening to %s", name.c_str());
    connected.store(true, std::memory_order_release);
    // Channels are clamped to at least 1 so the mix below never divides by zero. For 44100 Hz
    // stereo, one fragment is 441 frames, or 882 interleaved floats.
    const int channels = std::max(input->channels(), 1);
    const std::size_t frames = static_cast<std::size_t>(input->sampleRate()) / 100; // 10 ms
    std::vector<float> fragment(frames * static_cast<std::size_t>(channels));
    std::vector<float> mono(frames);
    SoundAnalyser analyser(input->sampleRate());

    while (!stopping.load(std::memory_order_acquire)) {
        if (!input->read(fragment, error)) {
            logging::system.warn("audio: %s went away (%s); trying again every %d s", name.c_str(),
                                 error.c_str(), static_cast<int>(retryEvery.count() / 1000));
            input->close();
            connected.store(false, std::memory_order_release);
            // Try again every few seconds, quietly, waking often enough to stop at once.
            auto next = std::chrono::steady_clock::now() + retryEvery;
            // Each attempt at reopening resets the deadline, so a source that stays away is tried
            // once per retryEvery. A stop request ends the wait within about 50 ms.
            while (!stopping.load(std::memory_order_acquire)) {
                if (std::chrono::steady_clock::now() < next) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                if (input->open(error)) break;
                next = std::chrono::steady_clock::now() + retryEvery;
            }
            if (stopping.load(std::memory_order_acquire)) break;
            logging::system.info("audio: %s is back", name.c_str());
            connected.store(true, std::memory_order_release);
            continue;
        }
        // Interleaved samples are averaged across channels. For example, a stereo frame of 0.4 and
        // 0.2 becomes 0.3.
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += fragment[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            mono[f] = sum / static_cast<float>(channels);
        }
        analyser.feed(mono);
        Heard h;
        h.levels = analyser.take();
        h.level = analyser.level();
        h.tempo = analyser.tempo();
        h.beats = analyser.beats();
        h.readAtUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
        heard.push(h); // a frame thread that stalled loses the oldest news, never blocks the capture
    }
    input->close();
}

// The result starts from the last levels with beats zeroed. Beats from every queued entry are
// summed, while the bands and the status take only the newest entry. With nothing queued, the
// previous levels come back with 0 beats.
SoundLevels LiveSound::poll() {
    SoundLevels out = last;
    out.beats = 0;
    Heard h;
    bool any = false;
    while (heard.pop(h)) {
        out.beats += h.levels.beats;
        out.bass = h.levels.bass;
        out.mid = h.levels.mid;
        out.treble = h.levels.treble;
        out.loudness = h.levels.loudness;
        shown.level = h.level;
        shown.tempo = h.tempo;
        shown.beats = h.beats;
        any = true;
    }
    if (any) last = out;
    shown.listening = connected.load(std::memory_order_acquire);
    if (!shown.listening) {
        // Nothing heard: the levels fall to rest rather than freezing.
        last = {};
        out = {};
    }
    return out;
}
