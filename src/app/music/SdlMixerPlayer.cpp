// See SdlMixerPlayer.h.
#include "SdlMixerPlayer.h"
#include "Log.h"

#include <atomic>

#include <SDL_mixer.h>

namespace {
// SDL_mixer has one music channel per process and its finished-hook takes no user data, so the values the
// hook needs live here: the user event it posts, the serial of the track now loaded, and whether the main
// thread is halting the music itself (Mix_HaltMusic runs the hook too, but that is not an end of track).
std::atomic<Uint32> endEventType{0};
std::atomic<Sint32> loadedSerial{0};
std::atomic<bool> halting{false};

void SDLCALL musicFinished() {
    if (halting.load()) return;
    SDL_Event event{};
    event.type = endEventType.load();
    event.user.code = loadedSerial.load();
    SDL_PushEvent(&event);
}
} // namespace

void SdlMixerPlayer::MusicDeleter::operator()(_Mix_Music* m) const {
    Mix_FreeMusic(m);
}

SdlMixerPlayer::SdlMixerPlayer() {
    if (endEventType.load() == 0) {
        Uint32 type = SDL_RegisterEvents(1);
        if (type != static_cast<Uint32>(-1)) endEventType = type;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logging::system.warn("No audio device (%s); music stays silent", SDL_GetError());
        return;
    }
    audioSubsystem = true;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        logging::system.warn("No audio device (%s); music stays silent", Mix_GetError());
        return;
    }
    deviceOpen = true;
    Mix_HookMusicFinished(musicFinished);
}

SdlMixerPlayer::~SdlMixerPlayer() {
    if (deviceOpen) {
        Mix_SetPostMix(nullptr, nullptr);
        stop();
        Mix_HookMusicFinished(nullptr);
        Mix_CloseAudio();
    }
    if (audioSubsystem) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlMixerPlayer::load(const std::filesystem::path& file, std::string& error) {
    stop();
    if (!deviceOpen) {
        error = "no audio device";
        return false;
    }
    _Mix_Music* loaded = Mix_LoadMUS(file.c_str());
    if (!loaded) {
        error = logging::format("%s: %s", file.filename().c_str(), Mix_GetError());
        return false;
    }
    music.reset(loaded);
    started = false;
    loadedSerial.fetch_add(1);
    return true;
}

void SdlMixerPlayer::play() {
    if (!music) return;
    if (!started) {
        if (Mix_PlayMusic(music.get(), 0) != 0) {
            logging::system.warn("Could not start the track: %s", Mix_GetError());
            return;
        }
        started = true;
    } else if (Mix_PausedMusic()) {
        Mix_ResumeMusic();
    }
}

void SdlMixerPlayer::pause() {
    if (music && started) Mix_PauseMusic();
}

void SdlMixerPlayer::stop() {
    if (!music) return;
    halting = true;
    Mix_HaltMusic();
    halting = false;
    music.reset();
    started = false;
    loadedSerial.fetch_add(1); // an end event already queued for this track is now stale
}

bool SdlMixerPlayer::isPlaying() const {
    return music && started && Mix_PlayingMusic() && !Mix_PausedMusic();
}

std::optional<SdlMixerPlayer::TapFormat> SdlMixerPlayer::tapFormat() const {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!deviceOpen || Mix_QuerySpec(&rate, &format, &channels) == 0 || format != AUDIO_S16SYS)
        return std::nullopt;
    return TapFormat{rate, channels};
}

void SdlMixerPlayer::setOutputTap(OutputTap tap, TapSlot slot) {
    if (!deviceOpen) return;
    // Mix_SetPostMix takes the audio lock, so after it returns the callback is not running.
    Mix_SetPostMix(nullptr, nullptr);
    outputTaps[static_cast<std::size_t>(slot)] = std::move(tap);
    if (!outputTaps[0] && !outputTaps[1]) return;
    Mix_SetPostMix(
        [](void* self, Uint8* stream, int bytes) {
            const std::span<const std::int16_t> samples{reinterpret_cast<const std::int16_t*>(stream),
                                                        std::size_t(bytes) / sizeof(std::int16_t)};
            for (const OutputTap& tap : static_cast<SdlMixerPlayer*>(self)->outputTaps)
                if (tap) tap(samples);
        },
        this);
}

bool SdlMixerPlayer::handleEvent(const SDL_Event& event) {
    if (endEventType.load() == 0 || event.type != endEventType.load()) return false;
    if (event.user.code != loadedSerial.load() || !music) return true;
    // The track ran out: SDL_mixer is no longer playing it, so it cannot be resumed, only replaced.
    started = false;
    if (endOfTrack) endOfTrack();
    return true;
}
