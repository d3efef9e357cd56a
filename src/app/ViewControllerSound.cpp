// The view controller's sound: which source the field hears (the command line's, else the stored one), the
// live input behind it, the hand-over of each frame's levels to the field, and the once-a-second status line.
#include "LiveSound.h"
#include "Log.h"
#include "SdlMixerPlayer.h"
#include "SoundSection.h"
#include "StarRenderer.h"
#include "ViewController.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

// Milliseconds on the steady clock, which only moves forward, so the once-a-second status schedule
// is not thrown off by changes to the wall clock.
std::uint64_t steadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

void ViewController::setupSound() {
    _flashLimit = options.flashLimit;
    if (!_flashLimit)
        logging::system.warn(
            "warning: the flash limit is off: beats may flash the picture more than three times a "
            "second");
    if (_pRenderer) _pRenderer->setFlashLimit(_flashLimit);
    if (defaults) _soundSensitivity = defaults->soundSensitivity();
    // The command line's react option wins over the stored source, and with no preferences the
    // source is "off"; store is false so that a command-line choice is never written back as the
    // stored one.
    const std::string source = options.react ? *options.react : defaults ? defaults->soundSource() : "off";
    chooseSoundSource(source, false);
}

void ViewController::teardownSound() {
    // Each step checks for its piece, so this can run when no source was ever set up.
    _liveSound.reset(); // joins the capture thread before the mixer's tap goes
    if (mixerPlayer) mixerPlayer->setOutputTap({}, SdlMixerPlayer::TapSlot::analysis);
    _mixerFeed.reset();
    if (_pRenderer) _pRenderer->stopSound();
}

void ViewController::chooseSoundSource(std::string_view name, bool store) {
    const std::optional<SoundSource> source = soundSourceOf(name);
    // An unknown name returns before anything is torn down, so the source already running keeps
    // going.
    if (!source) return;
    teardownSound();
    // The name kept is the canonical one for the parsed source, which is what gets stored and what
    // the sound section looks up.
    _soundSource = std::string(soundSourceName(*source));
    if (store && defaults) {
        defaults->setSoundSource(_soundSource);
        defaults->synchronize();
    }
    switch (*source) {
    case SoundSource::off:
        // With the source off there is no live input, so no status report is scheduled.
        return;
    case SoundSource::system:
    case SoundSource::mic:
        _liveSound = std::make_unique<LiveSound>(*source, makeServerInput(*source == SoundSource::system));
        break;
    case SoundSource::music: {
        const auto format = mixerPlayer ? mixerPlayer->tapFormat() : std::nullopt;
        // The previous source is already torn down here, so with no player or no tap format the
        // field ends up with no sound at all.
        if (!format) {
            logging::system.warn(
                "audio: music: cannot listen (no audio device); the field does not react to sound");
            _soundSource = "off";
            return;
        }
        _mixerFeed = std::make_shared<MixerFeed>();
        _mixerFeed->sampleRate = format->sampleRate;
        _mixerFeed->channels = format->channels;
        // On the audio thread: convert in a small buffer on the stack and hand over without a lock.
        mixerPlayer->setOutputTap(
            [feed = _mixerFeed](std::span<const std::int16_t> samples) {
                // The tap lambda holds its own reference to the feed, so the feed outlives a reset
                // of _mixerFeed for as long as the player keeps the tap.
                std::array<float, 512> chunk;
                for (std::size_t k = 0; k < samples.size(); k += chunk.size()) {
                    const std::size_t n = std::min(chunk.size(), samples.size() - k);
                    for (std::size_t i = 0; i < n; ++i)
                        chunk[i] = static_cast<float>(samples[k + i]) / 32768.0f;
                    feed->ring.push(std::span<const float>(chunk.data(), n));
                }
            },
            SdlMixerPlayer::TapSlot::analysis);
        _liveSound = std::make_unique<LiveSound>(*source, makeMixerInput(_mixerFeed));
        break;
    }
    }
    // The first status line comes one second after a source starts.
    _soundReportDueMs = steadyMs() + 1000;
}

void ViewController::setSoundSensitivity(double value, bool store) {
    // Out-of-range values are pinned to the ends, so 10 becomes 4.0 and 0.1 becomes 0.25.
    _soundSensitivity = std::clamp(value, 0.25, 4.0);
    if (store && defaults) {
        defaults->setSoundSensitivity(_soundSensitivity);
        defaults->synchronize();
    }
}

void ViewController::setFlashLimit(bool on) {
    // Returning on an unchanged value means the warning is logged only when the limit actually
    // turns off.
    if (on == _flashLimit) return;
    _flashLimit = on;
    if (!on)
        logging::system.warn(
            "warning: the flash limit is off: beats may flash the picture more than three times a "
            "second");
    if (_pRenderer) _pRenderer->setFlashLimit(on);
}

void ViewController::hearSound() {
    if (!_liveSound || !_pRenderer) return;
    if (!_liveSound->alive()) {
        // The input could not be opened (its one line is out): the reaction is off, the app goes on.
        teardownSound();
        _soundSource = "off";
        return;
    }
    SoundLevels heard = _liveSound->poll();
    const auto gain = static_cast<float>(_soundSensitivity);
    for (float* level : {&heard.bass, &heard.mid, &heard.treble, &heard.loudness})
        *level = std::min(*level * gain, 1.0f);
    _pRenderer->setSound(heard);

    const std::uint64_t now = steadyMs();
    if (now >= _soundReportDueMs) {
        // The next report is counted from now, not from the missed due time, so a long stall
        // yields one line rather than a burst.
        _soundReportDueMs = now + 1000;
        const SoundStatus& s = _liveSound->status();
        logging::system.debug("audio: %s level %.3f tempo %.1f bpm beats %lld", _soundSource.c_str(),
                              double(s.level), double(s.tempo), static_cast<long long>(s.beats));
    }
}

void ViewController::drawSoundSection(ImVec2 origin, float alpha, bool enabled) {
    SoundSectionValues values;
    const auto at = std::find(SoundSection::sources.begin(), SoundSection::sources.end(), _soundSource);
    // A name missing from the section's list shows as its first entry.
    values.source =
        at == SoundSection::sources.end() ? 0 : static_cast<int>(at - SoundSection::sources.begin());
    values.sensitivity = static_cast<float>(_soundSensitivity);
    values.flashLimit = _flashLimit;
    // Without a live input, listening, level and tempo keep the defaults of SoundSectionValues.
    if (_liveSound) {
        const SoundStatus& s = _liveSound->status();
        values.listening = s.listening;
        values.level = s.level;
        values.tempo = s.tempo;
    }
    SoundSectionCallbacks callbacks;
    // The choices take effect after the frame's interface is drawn (through the main queue), never while the
    // section that reported them is still being drawn.
    callbacks.onSource = [this](std::string_view source) {
        // The name is copied into a string because the view passed in need not still be valid when
        // the queued call runs.
        queue.async([this, s = std::string(source)] { chooseSoundSource(s, true); });
    };
    // The section's done flag is passed as store, so preferences are written only when it reports
    // done.
    callbacks.onSensitivity = [this](float value, bool done) { setSoundSensitivity(value, done); };
    callbacks.onFlashLimit = [this](bool on) { setFlashLimit(on); };
    // Twelve points of inset converted to window units, so at an interface scale of 2 the section
    // sits 24 units in from the container's corner.
    const ImVec2 margin(12 * interfaceScale, 12 * interfaceScale);
    SoundSection::draw(ImVec2(origin.x + margin.x, origin.y + margin.y), interfaceScale, alpha, enabled,
                       values, callbacks);
}
