// The music state machine over a fake player: a table of event sequences from launch, each checked for the
// index, the two flags, the player's state and the exact log lines of its last event.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Log.h"
#include "MusicController.h"
#include "music_FakePlayer.h"

namespace fs = std::filesystem;

namespace {

// Each event becomes either a controller call (play, pause, prev, next, activate) or a change made
// straight on the fake player (end, systemStop, tick, otherOn, otherOff), standing for what the
// system or the player does behind the controller's back.
enum class Ev { play, pause, prev, next, end, activate, systemStop, tick, otherOn, otherOff };

// One row of the table: events replayed from launch, tracks to leave out and names the fake
// refuses to load, then the expected controller state and fake player state after the last event.
// Only the lines logged by that last event are compared.
struct MusicCase {
    const char* name;
    std::vector<Ev> events;
    // Numbers from 1 to 10 that makeTracks skips, so that track has no file in the music folder.
    std::set<int> missing;            // track numbers without a file
    std::set<std::string> unreadable; // file names the player cannot open
    // Zero-based, so index 9 is 10.mp3; the test also expects musicTrackNumber to equal it.
    std::uint32_t index;
    bool appPlaying;
    bool wish; // _isMusicPlaying
    std::string loaded;
    bool playing;
    // Seconds on the fake player's clock; each tick adds 10, but only while it is playing, so a
    // paused track keeps its value.
    int position;
    std::vector<std::string> lastLines; // "<root>" stands for the resource folder
};

// The view controller's music fields with their launch values.
struct Fields {
    // Launch state: index 0 and the wish already true. A total of 10 matches the ten files
    // makeTracks writes, which is what makes next on index 9 and previous on index 0 wrap.
    std::uint32_t currentMusicTrack = 0;
    std::int64_t musicTrackNumber = 0;
    bool appMusicPlaying = false;
    bool isMusicPlaying = true;
    std::uint32_t total = 10;
};

// root, player, fields and log are declared before music, so they are all constructed before the
// controller's constructor is handed them. This also means lines the controller logs on
// construction are captured.
struct MusicRig {
    fs::path root;
    FakePlayer player;
    Fields fields;
    logging::Capture log{logging::Stream::err};
    int titlePushes = 0;
    int rebuilds = 0;
    // Returned by the third hook; tests switch it on to check that rebuilds and title pushes
    // happen only for a live panel.
    bool panelLive = false;
    // One entry per call of the second hook: the track's file name and the bool it was given.
    std::vector<std::pair<std::string, bool>> infoPushes;
    MusicController music;

    // The hooks are, in order: title push, track info push, panel-live query and rebuild. Each one
    // captures this and only counts or records what it was given.
    explicit MusicRig(const std::set<int>& missing)
        : root(makeTracks(missing)),
          music(player,
                MusicFields{fields.currentMusicTrack, fields.musicTrackNumber, fields.appMusicPlaying,
                            fields.isMusicPlaying, fields.total},
                root,
                MusicHooks{[this] { ++titlePushes; },
                           [this](const std::string& name, bool was) { infoPushes.emplace_back(name, was); },
                           [this] { return panelLive; }, [this] { ++rebuilds; }}) {}
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~MusicRig() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static fs::path makeTracks(const std::set<int>& missing) {
        // The pid plus a counter that rises on every rig gives each rig its own folder, e.g.
        // starloom-music-<pid>-0 and then -1, so cases never see one another's files.
        static int counter = 0;
        fs::path dir = fs::temp_directory_path() /
                       ("starloom-music-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir / "music");
        for (int n = 1; n <= 10; ++n)
            if (!missing.count(n)) std::ofstream(dir / "music" / (std::to_string(n) + ".mp3")) << "track";
        return dir;
    }

    void run(Ev ev) {
        switch (ev) {
        case Ev::play:
            music.playMusic();
            break;
        case Ev::pause:
            music.stopMusic();
            break;
        case Ev::prev:
            music.previousTrack();
            break;
        case Ev::next:
            music.nextTrack();
            break;
        case Ev::end:
            // finishTrack resets the fake and calls whatever end-of-track handler the controller
            // registered, which is how a natural end reaches the controller.
            player.finishTrack();
            break;
        case Ev::activate:
            music.syncMusicState();
            break;
        case Ev::systemStop:
            // Clears playing without telling the controller, so the controller's flags and the
            // player disagree at the next activate.
            player.stoppedBySystem();
            break;
        case Ev::tick:
            player.advance(10);
            break;
        case Ev::otherOn:
            player.otherAudio = true;
            break;
        case Ev::otherOff:
            player.otherAudio = false;
            break;
        }
    }

    std::string expand(std::string s) const {
        auto at = s.find("<root>");
        // Six is the length of "<root>". Only the first occurrence is replaced, and each expected
        // line holds at most one.
        if (at != std::string::npos) s.replace(at, 6, root.string());
        return s;
    }
};

// Builds long event lists: repeat({play}, next, 9, {end}) gives play, nine nexts and end, which
// reaches index 9 before the track ends.
std::vector<Ev> repeat(std::vector<Ev> head, Ev ev, int times, std::vector<Ev> tail) {
    for (int i = 0; i < times; ++i)
        head.push_back(ev);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The controller's prefix followed by the message FakePlayer writes for a refused load.
const std::string notAudio = "Error loading audio file: The file is not an audio file";

const std::vector<MusicCase> cases = {
    {"launch starts track 1",
     {Ev::play},
     {},
     {},
     0,
     true,
     true,
     "1.mp3",
     true,
     0,
     {"Music playing: <root>/music/1.mp3"}},
    {"end of track starts the next",
     {Ev::play, Ev::end},
     {},
     {},
     1,
     true,
     true,
     "2.mp3",
     true,
     0,
     {"Audio player did finish playing track 1", "Next music file exists: YES, path: <root>/music/2.mp3",
      "Now playing next track: 2.mp3"}},
    {"end of track 10 wraps to track 1",
     repeat({Ev::play}, Ev::next, 9, {Ev::end}),
     {},
     {},
     0,
     true,
     true,
     "1.mp3",
     true,
     0,
     {"Audio player did finish playing track 10", "Next music file exists: YES, path: <root>/music/1.mp3",
      "Now playing next track: 1.mp3"}},
    {"next on index 9 wraps to track 1",
     {Ev::play, Ev::prev, Ev::next},
     {},
     {},
     0,
     true,
     true,
     "1.mp3",
     true,
     0,
     {"Next track - was playing", "Now playing track: 1.mp3"}},
    {"previous on index 0 wraps to track 10",
     {Ev::play, Ev::prev},
     {},
     {},
     9,
     true,
     true,
     "10.mp3",
     true,
     0,
     {"Previous track - was playing", "Now playing track: 10.mp3"}},
    {"pause then play resumes where it was",
     {Ev::play, Ev::tick, Ev::pause, Ev::play},
     {},
     {},
     0,
     true,
     true,
     "1.mp3",
     true,
     10,
     {"Resuming music from paused position"}},
    {"pause then next cues the new track silently",
     {Ev::play, Ev::tick, Ev::pause, Ev::next},
     {},
     {},
     1,
     false,
     false,
     "2.mp3",
     false,
     0,
     {"Next track - was not playing", "Now playing track: 2.mp3"}},
    {"pause, next, play starts the new track from its start",
     {Ev::play, Ev::tick, Ev::pause, Ev::next, Ev::play},
     {},
     {},
     1,
     true,
     true,
     "2.mp3",
     true,
     0,
     {"Resuming music from paused position"}},
    {"pause when already stopped keeps the wish",
     {Ev::otherOn, Ev::play, Ev::pause},
     {},
     {},
     0,
     false,
     true,
     "",
     false,
     0,
     {"Music not paused as it was already stopped"}},
    {"play while playing changes nothing",
     {Ev::play, Ev::tick, Ev::play},
     {},
     {},
     0,
     true,
     true,
     "1.mp3",
     true,
     10,
     {"Music not playing due to interference or already playing"}},
    {"missing track 4: next from track 3 leaves no player",
     {Ev::play, Ev::next, Ev::next, Ev::next},
     {4},
     {},
     3,
     false,
     true,
     "",
     false,
     0,
     {"Next track - was playing", "Now playing track: 4.mp3", "Could not find music file: 4.mp3",
      "Resource Path: <root>"}},
    {"missing track 4: play tries it again",
     {Ev::play, Ev::next, Ev::next, Ev::next, Ev::play},
     {4},
     {},
     3,
     false,
     true,
     "",
     false,
     0,
     {"Could not find music file: 4.mp3", "Resource Path: <root>"}},
    {"launch while other audio plays starts nothing",
     {Ev::otherOn, Ev::play},
     {},
     {},
     0,
     false,
     true,
     "",
     false,
     0,
     {"Music not playing due to interference or already playing"}},
    {"activation retries the refused start",
     {Ev::otherOn, Ev::play, Ev::otherOff, Ev::activate},
     {},
     {},
     0,
     true,
     true,
     "1.mp3",
     true,
     0,
     {"Should be playing but stopped. Restarting...", "Music playing: <root>/music/1.mp3"}},
    {"activation while other audio still plays is refused again",
     {Ev::otherOn, Ev::play, Ev::activate},
     {},
     {},
     0,
     false,
     true,
     "",
     false,
     0,
     {"Should be playing but stopped. Restarting...",
      "Music not playing due to interference or already playing"}},
    {"next while other audio plays cues silently, keeping the wish",
     {Ev::play, Ev::otherOn, Ev::next},
     {},
     {},
     1,
     false,
     true,
     "2.mp3",
     false,
     0,
     {"Next track - was playing", "Now playing track: 2.mp3"}},
    {"activation then resumes the cued track despite other audio",
     {Ev::play, Ev::otherOn, Ev::next, Ev::activate},
     {},
     {},
     1,
     true,
     true,
     "2.mp3",
     true,
     0,
     {"Should be playing but stopped. Restarting...", "Resuming music from paused position"}},
    {"music stopped by the system is not restarted",
     {Ev::play, Ev::tick, Ev::systemStop, Ev::activate},
     {},
     {},
     0,
     false,
     false,
     "1.mp3",
     false,
     10,
     {"Music state mismatch detected. Syncing..."}},
    {"an unreadable first track leaves no player",
     {Ev::play},
     {},
     {"1.mp3"},
     0,
     false,
     true,
     "",
     false,
     0,
     {notAudio}},
    {"an unreadable track on next clears the wish",
     {Ev::play, Ev::next},
     {},
     {"2.mp3"},
     1,
     false,
     false,
     "",
     false,
     0,
     {"Next track - was playing", "Now playing track: 2.mp3", notAudio}},
    {"end of track into a missing file keeps the flags",
     {Ev::play, Ev::end},
     {2},
     {},
     1,
     true,
     true,
     "1.mp3",
     false,
     0,
     {"Audio player did finish playing track 1", "Next music file exists: NO, path: <root>/music/2.mp3",
      "Could not find next music file: 2.mp3"}},
    {"end of track into an unreadable file clears the flags",
     {Ev::play, Ev::end},
     {},
     {"2.mp3"},
     1,
     false,
     false,
     "",
     false,
     0,
     {"Audio player did finish playing track 1", "Next music file exists: YES, path: <root>/music/2.mp3",
      "Error loading next audio file: The file is not an audio file"}},
};

// gtest prints a failing parameter through this, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const MusicCase& c, std::ostream* os) {
    *os << c.name;
}

class MusicTable : public testing::TestWithParam<MusicCase> {};

TEST_P(MusicTable, EventsLeadToState) {
    const MusicCase& c = GetParam();
    MusicRig rig(c.missing);
    rig.player.unreadable = c.unreadable;
    // Set to the log size just before each event, so after the loop it marks where the last
    // event's lines begin.
    std::size_t before = 0;
    for (Ev ev : c.events) {
        before = rig.log.lines().size();
        rig.run(ev);
    }
    EXPECT_EQ(rig.music.currentMusicTrack(), c.index);
    EXPECT_EQ(rig.music.musicTrackNumber(), static_cast<std::int64_t>(c.index));
    EXPECT_EQ(rig.music.appMusicPlaying(), c.appPlaying);
    EXPECT_EQ(rig.music.isMusicPlaying(), c.wish);
    EXPECT_EQ(rig.player.loaded, c.loaded);
    EXPECT_EQ(rig.player.playing, c.playing);
    EXPECT_EQ(rig.player.position, c.position);
    std::vector<std::string> expected;
    for (const auto& line : c.lastLines)
        expected.push_back(rig.expand(line));
    const std::vector<std::string> lines = rig.log.lines();
    // Cuts off everything logged before the last event; the expected lines have had "<root>"
    // replaced with this rig's folder.
    std::vector<std::string> last(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    EXPECT_EQ(last, expected);
    // Every captured line, from all events and not just the last, must be at debug level.
    for (logging::Level level : rig.log.levels())
        EXPECT_EQ(level, logging::Level::debug)
            << "the state machine's lines are the system log's ordinary lines";
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_': "end of track 10 wraps to track 1" becomes end_of_track_10_wraps_to_track_1. Case
// names must stay distinct after this.
INSTANTIATE_TEST_SUITE_P(Music, MusicTable, testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Launch pushes the title once. Next while playing pushes ("2.mp3", true), stop pushes the title
// (now 2), and previous while paused pushes ("1.mp3", false). Then two natural ends move the index
// from 0 to 2, and only the end that happens while the panel is live rebuilds it.
TEST(MusicHooks, TrackChangesReportToThePanelAndEndOfTrackRebuildsOnlyALivePanel) {
    MusicRig rig({});
    rig.music.playMusic();
    EXPECT_EQ(rig.titlePushes, 1);

    rig.music.nextTrack();
    rig.music.stopMusic();
    rig.music.previousTrack();
    using Push = std::pair<std::string, bool>;
    EXPECT_EQ(rig.infoPushes, (std::vector<Push>{{"2.mp3", true}, {"1.mp3", false}}));
    EXPECT_EQ(rig.titlePushes, 2) << "track changes push only the track info, the pause pushes the title";

    rig.music.playMusic();
    rig.player.finishTrack();
    EXPECT_EQ(rig.rebuilds, 0);
    rig.panelLive = true;
    rig.player.finishTrack();
    EXPECT_EQ(rig.rebuilds, 1);
    EXPECT_EQ(rig.music.currentMusicTrack(), 2u);
}

TEST(MusicHooks, SyncPushesTheTitleOnlyIntoALivePanel) {
    MusicRig rig({});
    rig.music.playMusic();
    // The count after launch is the baseline; a sync with the panel not live must leave it
    // unchanged, and the same sync with a live panel adds one.
    int pushes = rig.titlePushes;
    rig.player.stoppedBySystem();
    rig.music.syncMusicState();
    EXPECT_EQ(rig.titlePushes, pushes);
    rig.music.playMusic();
    rig.player.stoppedBySystem();
    rig.panelLive = true;
    pushes = rig.titlePushes;
    rig.music.syncMusicState();
    EXPECT_EQ(rig.titlePushes, pushes + 1);
}

} // namespace
