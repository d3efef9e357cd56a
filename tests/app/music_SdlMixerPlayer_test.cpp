// The SDL2_mixer player on SDL's dummy audio driver (real decoding and mixing, no sound card): loading, play,
// pause, resume, the end of a track arriving as an SDL event on the main thread, and running without a
// device.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include <SDL.h>

#include "Log.h"
#include "MusicController.h"
#include "ScopedEnv.h"
#include "SdlMixerPlayer.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV of `seconds` of a quiet sine.
void writeWav(const fs::path& file, double seconds) {
    const std::uint32_t rate = 22050;
    // 22050 frames per second, truncated: 0.15 s gives 3307 frames, 2 s gives 44100.
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>(3000 * std::sin(2 * 3.14159265 * 440 * i / rate));
    auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(file, std::ios::binary);
    o.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of fmt chunk and 8
    // of data header (36 together), plus 2 bytes per mono 16-bit frame.
    u32(o, 36 + frames * 2);
    o.write("WAVEfmt ", 8);
    // fmt body: 16 bytes long, PCM (1), one channel, the rate, bytes per second (rate × 2), bytes
    // per frame (2), bits per sample (16).
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, rate);
    u32(o, rate * 2);
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, frames * 2);
    o.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(frames * 2));
}

// Hands queued SDL events to the player; true once the end-of-track handler ran (or the wait gave up).
bool pumpUntil(SdlMixerPlayer& player, const bool& flag, int maxMs) {
    // Polls in 20 ms steps while waited is at most maxMs; 200 gives up to 11 rounds. Each round
    // drains SDL's queue into handleEvent before sleeping.
    for (int waited = 0; waited <= maxMs && !flag; waited += 20) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            player.handleEvent(event);
        if (!flag) SDL_Delay(20);
    }
    return flag;
}

class SdlMixerPlayerTest : public testing::Test {
  protected:
    void SetUp() override {
        // One folder per process, shared by the fixture's tests and removed in TearDown.
        dir = fs::temp_directory_path() / ("starloom-mixer-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Only the event subsystem is started here, which SDL_PollEvent in pumpUntil needs.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_Quit();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(SdlMixerPlayerTest, PlaysPausesResumesAndReportsTheEndOfATrackOnTheMainThread) {
    // The dummy driver is set before the player is built, which is when audioAvailable is decided.
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    logging::Capture log(logging::Stream::err);
    SdlMixerPlayer player;
    ASSERT_TRUE(player.audioAvailable()) << log.text();
    bool ended = false;
    player.setEndOfTrackHandler([&] { ended = true; });

    // A text file with an audio name: the load must fail and the error must name the file.
    std::ofstream(dir / "notes.mp3") << "these are words, not sound\n";
    std::string error;
    EXPECT_FALSE(player.load(dir / "notes.mp3", error));
    EXPECT_NE(error.find("notes.mp3"), std::string::npos) << error;
    EXPECT_FALSE(player.hasTrack());

    ASSERT_TRUE(player.load(fs::path(STARLOOM_SOURCE_DIR) / "assets/music/1.mp3", error)) << error;
    EXPECT_TRUE(player.hasTrack());
    EXPECT_FALSE(player.isPlaying()) << "a loaded track waits for play";
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.hasTrack());
    // After stop, 200 ms of pumping must not run the end-of-track handler.
    EXPECT_FALSE(pumpUntil(player, ended, 200)) << "stopping a track is not the end of it";

    // A 0.15 s tone ends quickly; up to 10 s of pumping is allowed for the end event to arrive.
    writeWav(dir / "short.wav", 0.15);
    ASSERT_TRUE(player.load(dir / "short.wav", error)) << error;
    player.play();
    EXPECT_TRUE(pumpUntil(player, ended, 10000)) << "no end-of-track event arrived";
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(SdlMixerPlayerTest, RecordingAndAnalysisTapsBothHearTheMixAndLeaveOneAnother) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SdlMixerPlayer player;
    ASSERT_TRUE(player.audioAvailable());
    // The waiting loops only sleep and never pump events, yet the counts must grow, so the taps
    // are called from outside the test's loop; atomics keep those reads and writes consistent.
    std::atomic<long> recorded{0}, analysed{0};
    // With no slot given, the tap goes to the default slot, the one the comment below calls the
    // recording's; the second tap takes the analysis slot.
    player.setOutputTap([&](std::span<const std::int16_t> s) { recorded += long(s.size()); });
    player.setOutputTap([&](std::span<const std::int16_t> s) { analysed += long(s.size()); },
                        SdlMixerPlayer::TapSlot::analysis);
    writeWav(dir / "tone.wav", 2);
    std::string error;
    ASSERT_TRUE(player.load(dir / "tone.wav", error)) << error;
    player.play();
    for (int waited = 0; waited < 5000 && (recorded == 0 || analysed == 0); waited += 10)
        SDL_Delay(10);
    EXPECT_GT(recorded.load(), 0);
    EXPECT_GT(analysed.load(), 0);
    // Removing the recording's tap keeps the analysis's.
    player.setOutputTap({});
    const long recordedThen = recorded, analysedThen = analysed;
    for (int waited = 0; waited < 5000 && analysed == analysedThen; waited += 10)
        SDL_Delay(10);
    EXPECT_GT(analysed.load(), analysedThen);
    EXPECT_EQ(recorded.load(), recordedThen);
    player.setOutputTap({}, SdlMixerPlayer::TapSlot::analysis);
    player.stop();
}

TEST_F(SdlMixerPlayerTest, WithoutAnAudioDeviceTheMusicStaysSilentAndSaysWhy) {
    // A driver name that does not exist makes the player's audio setup fail.
    const ScopedEnv driver("SDL_AUDIODRIVER", "starloom-no-such-driver");
    fs::create_directories(dir / "music");
    // The track file exists, so the controller's failure comes from the player's load and not from
    // a missing file.
    std::ofstream(dir / "music" / "1.mp3") << "x";
    logging::Capture log(logging::Stream::err);
    {
        SdlMixerPlayer player;
        EXPECT_FALSE(player.audioAvailable());
        // Building the player logs exactly one line, a warning starting "No audio device".
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("No audio device", 0), 0u) << log.text();
        EXPECT_EQ(log.levels()[0], logging::Level::warn) << "the player's failures are warnings";

        std::uint32_t index = 0, total = 10;
        std::int64_t number = 0;
        bool appPlaying = false, wish = true;
        // Empty hooks: nothing is pushed anywhere.
        MusicController music(player, MusicFields{index, number, appPlaying, wish, total}, dir, {});
        music.playMusic();
        EXPECT_FALSE(music.appMusicPlaying());
        music.nextTrack();
        // The index still advances even though nothing could play.
        EXPECT_EQ(music.currentMusicTrack(), 1u);
    }
    // The controller's refused load is its second line, logged at debug level and not as a
    // warning.
    ASSERT_GE(log.lines().size(), 2u) << log.text();
    EXPECT_EQ(log.lines()[1], "Error loading audio file: no audio device");
    EXPECT_EQ(log.levels()[1], logging::Level::debug);
}

} // namespace
