// Preferences: first and second launch, the rule that "particleModeKey" decides whether anything is read,
// a corrupt file kept aside, and per-key fallbacks for values the field cannot take.
#include "Preferences.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

class PreferencesTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file() const { return dir.path / "starloom" / "preferences.json"; }
};

TEST_F(PreferencesTest, FirstLaunchGivesDefaultsAndSecondLaunchCountsVisits) {
    {
        Preferences prefs(file());
        EXPECT_FALSE(prefs.hasKey(prefkeys::particleMode));
        EXPECT_EQ(prefs.settings(), StoredSettings{});
        EXPECT_EQ(prefs.settings().particleNumber, 40000);
        EXPECT_DOUBLE_EQ(prefs.settings().particleLength, 0.93);
        EXPECT_EQ(prefs.visitNumber(), 0);
        prefs.setVisitNumber(prefs.visitNumber() + 1);
        ASSERT_TRUE(prefs.synchronize()); // creates the folder
    }
    Preferences second(file());
    EXPECT_EQ(second.visitNumber(), 1);
    second.setVisitNumber(second.visitNumber() + 1);
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(Preferences(file()).visitNumber(), 2);
    // Nothing but the preferences file is left in the folder (the temporary file was renamed).
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(file().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(PreferencesTest, SavedSettingsComeBackAsThirtyTwoBitFloats) {
    {
        Preferences prefs(file());
        prefs.setSettings({2, 1234, 0.81, 7.5});
        prefs.setVisitNumber(5);
        ASSERT_TRUE(prefs.synchronize());
    }
    Preferences again(file());
    StoredSettings s = again.settings();
    EXPECT_EQ(s.playMode, 2);
    EXPECT_EQ(s.particleNumber, 1234);
    EXPECT_EQ(s.particleLength, double(0.81f)); // narrowed on the way out, widened on the way in
    EXPECT_EQ(s.particleWidth, 7.5);
    EXPECT_EQ(again.visitNumber(), 5);
}

TEST_F(PreferencesTest, WithoutParticleModeKeyAllFourTakeTheirDefaults) {
    writeFile(file(), R"({"particleNumberKey": 100, "particleLengthKey": 0.8, "particleWidthKey": 9.0,
                          "visitNumberKey": 3})");
    Preferences prefs(file());
    EXPECT_EQ(prefs.settings(), StoredSettings{});
    EXPECT_EQ(prefs.visitNumber(), 3); // the counter does not depend on the mode key
}

TEST_F(PreferencesTest, CorruptFileIsKeptAsideAndDefaultsAreUsed) {
    const std::string garbage = "{\"particleModeKey\": 1, \"particleNumberKey\": ";
    writeFile(file(), garbage);
    Preferences prefs(file());
    EXPECT_EQ(prefs.settings(), StoredSettings{});
    EXPECT_FALSE(fs::exists(file()));
    int aside = 0;
    for (auto& e : fs::directory_iterator(file().parent_path())) {
        std::string name = e.path().filename().string();
        if (name.starts_with("preferences.json.corrupt-")) {
            ++aside;
            EXPECT_EQ(readFile(e.path()), garbage); // the user's bytes are kept as they were
        }
    }
    EXPECT_EQ(aside, 1);
    // Saving afterwards writes a fresh file next to the kept one.
    prefs.setVisitNumber(1);
    ASSERT_TRUE(prefs.synchronize());
    EXPECT_EQ(Preferences(file()).visitNumber(), 1);
}

TEST_F(PreferencesTest, ANonObjectDocumentCountsAsCorrupt) {
    writeFile(file(), "[1, 2, 3]");
    Preferences prefs(file());
    EXPECT_EQ(prefs.settings(), StoredSettings{});
    EXPECT_FALSE(fs::exists(file()));
}

// Each row spoils one key; that key falls back to its default while the others are read.
TEST_F(PreferencesTest, BadValuesFallBackPerKey) {
    struct Case {
        const char* json;
        StoredSettings expected;
    };
    const Case cases[] = {
        {R"({"particleModeKey": 1, "particleNumberKey": 0, "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {1, 40000, double(0.8f), 5.0}},
        {R"({"particleModeKey": 1, "particleNumberKey": 40001, "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {1, 40000, double(0.8f), 5.0}},
        {R"({"particleModeKey": 1, "particleNumberKey": -7, "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {1, 40000, double(0.8f), 5.0}},
        {R"({"particleModeKey": 1, "particleNumberKey": "many", "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {1, 40000, double(0.8f), 5.0}},
        {R"({"particleModeKey": 1, "particleNumberKey": 12.5, "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {1, 40000, double(0.8f), 5.0}},
        {R"({"particleModeKey": 7, "particleNumberKey": 500, "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {0, 500, double(0.8f), 5.0}},
        {R"({"particleModeKey": true, "particleNumberKey": 500, "particleLengthKey": 0.8, "particleWidthKey": 5})",
         {0, 500, double(0.8f), 5.0}},
        {R"({"particleModeKey": 2, "particleNumberKey": 500, "particleLengthKey": "long", "particleWidthKey": 5})",
         {2, 500, 0.93, 5.0}},
        {R"({"particleModeKey": 2, "particleNumberKey": 500, "particleLengthKey": 1e300, "particleWidthKey": 5})",
         {2, 500, 0.93, 5.0}},
        {R"({"particleModeKey": 2, "particleNumberKey": 500, "particleLengthKey": 0.8, "particleWidthKey": null})",
         {2, 500, double(0.8f), 3.0}},
        {R"({"particleModeKey": 2, "particleNumberKey": 500, "particleLengthKey": 0.8, "particleWidthKey": -1})",
         {2, 500, double(0.8f), 3.0}},
        // Missing keys beside a present mode key take their defaults too (not zero).
        {R"({"particleModeKey": 2})", {2, 40000, 0.93, 3.0}},
        // Integral numbers written as floats are accepted for integer keys.
        {R"({"particleModeKey": 1.0, "particleNumberKey": 20000.0})", {1, 20000, 0.93, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(file(), c.json);
        Preferences prefs(file());
        StoredSettings s = prefs.settings();
        EXPECT_EQ(s.playMode, c.expected.playMode);
        EXPECT_EQ(s.particleNumber, c.expected.particleNumber);
        EXPECT_DOUBLE_EQ(s.particleLength, c.expected.particleLength);
        EXPECT_DOUBLE_EQ(s.particleWidth, c.expected.particleWidth);
    }
}

TEST_F(PreferencesTest, NonFiniteNumbersInTheFileAreRejected) {
    // JSON has no NaN or infinity literals; such a file does not parse and is kept aside as corrupt.
    writeFile(file(), R"({"particleModeKey": 1, "particleLengthKey": NaN})");
    Preferences prefs(file());
    EXPECT_EQ(prefs.settings(), StoredSettings{});
}

TEST_F(PreferencesTest, UnknownKeysSurviveASave) {
    writeFile(file(), R"({"particleModeKey": 1, "somethingElse": [1, 2]})");
    Preferences prefs(file());
    prefs.setVisitNumber(4);
    ASSERT_TRUE(prefs.synchronize());
    EXPECT_NE(readFile(file()).find("somethingElse"), std::string::npos);
}

TEST_F(PreferencesTest, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    // The config folder's place is taken by a plain file, so the folder cannot be created (even as root).
    writeFile(dir.path / "blocked", "not a folder");
    Preferences prefs(dir.path / "blocked" / "starloom" / "preferences.json");
    prefs.setVisitNumber(9);
    EXPECT_FALSE(prefs.synchronize());
    EXPECT_EQ(readFile(dir.path / "blocked"), "not a folder");
}

TEST_F(PreferencesTest, SomethingUnreadableAtThePathIsLeftAlone) {
    fs::create_directories(file() / "inner"); // a folder where the file should be
    Preferences prefs(file());
    EXPECT_EQ(prefs.settings(), StoredSettings{});
    prefs.setVisitNumber(1);
    EXPECT_FALSE(prefs.synchronize());
    EXPECT_TRUE(fs::is_directory(file() / "inner"));
}

TEST(PreferencesPath, FollowsXdgConfigHome) {
    const ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(Preferences::defaultFile(), fs::path("/tmp/cfg/starloom/preferences.json"));
    config.set("relative"); // not absolute: ignored, as the XDG rules say
    const ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(Preferences::defaultFile(), fs::path("/home/someone/.config/starloom/preferences.json"));
}

TEST_F(PreferencesTest, ChosenModeRoundTripsAndIsAbsentInOlderFiles) {
    // An older file without the mode keys starts as before: the 3D field.
    writeFile(file(), R"({"particleModeKey": 1, "particleNumberKey": 500})");
    EXPECT_EQ(Preferences(file()).storedMode(), StoredMode{});
    {
        Preferences prefs(file());
        prefs.setStoredMode({StoredMode::breathPlayMode, 3, 6, 2});
        ASSERT_TRUE(prefs.synchronize());
    }
    Preferences again(file());
    EXPECT_EQ(again.storedMode(), (StoredMode{10, 3, 6, 2}));
    EXPECT_EQ(again.settings().particleNumber, 500) << "the panel's keys are left as they were";
}

TEST_F(PreferencesTest, EachModeKeyFallsBackOnItsOwnWithAWarning) {
    struct Case {
        const char* json;
        StoredMode expected;
        const char* warning; // nullptr: no line
    };
    const Case cases[] = {
        {R"({"playModeKey": 12, "relaxGroupKey": 2})", {11, 2, 0, 0}, "\"playModeKey\" is out of range"},
        {R"({"playModeKey": -1, "breathProgramKey": 7})", {11, 0, 7, 0}, "\"playModeKey\" is out of range"},
        {R"({"playModeKey": 8})", {11, 0, 0, 0}, "\"playModeKey\" names the still mode 8"},
        {R"({"playModeKey": "wave"})", {11, 0, 0, 0}, "\"playModeKey\" is not an integer"},
        {R"({"playModeKey": 0, "relaxGroupKey": 5})", {0, 0, 0, 0}, "\"relaxGroupKey\" is out of range"},
        {R"({"playModeKey": 10, "breathProgramKey": 8})",
         {10, 0, 0, 0},
         "\"breathProgramKey\" is out of range"},
        {R"({"playModeKey": 7, "drawingStyleKey": 4})", {7, 0, 0, 0}, "\"drawingStyleKey\" is out of range"},
        {R"({"playModeKey": 9, "relaxGroupKey": 4.0})", {9, 4, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(file(), c.json);
        testing::internal::CaptureStderr();
        const StoredMode got = Preferences(file()).storedMode();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected);
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

// Temporary files that saves of killed writers left behind go at the next load; everything else in the folder
// stays: a save still in progress (its writer is alive), other names, and a folder or a link of that name.
TEST_F(PreferencesTest, LoadingRemovesOnlyTheTemporaryFilesOfWritersThatAreGone) {
    // The id of a process that has ended.
    auto endedProcess = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return std::to_string(child);
    };
    const std::string dead = endedProcess(), deadFolder = endedProcess(), deadLink = endedProcess();
    const std::string alive = std::to_string(::getppid());

    writeFile(file(), "{\"visitNumberKey\": 3}");
    const fs::path folder = file().parent_path();
    struct Entry {
        std::string name;
        bool removed;
    };
    const Entry entries[] = {
        {"preferences.json.tmp-" + dead, true},
        {"preferences.json.tmp-" + alive, false},      // a save in progress
        {"preferences.json.tmp-" + dead + "x", false}, // not our pattern
        {"preferences.json.tmp-", false},
        {"other.json.tmp-" + dead, false},                   // another file's
        {"preferences.json.corrupt-20260101-000000", false}, // the user's kept file
    };
    for (const Entry& e : entries)
        writeFile(folder / e.name, "partial");
    fs::create_directories(folder / ("preferences.json.tmp-" + deadFolder)); // a folder: not ours to remove
    const fs::path target = dir.path / "target";
    writeFile(target, "kept");
    fs::create_symlink(target, folder / ("preferences.json.tmp-" + deadLink));
    writeFile(folder / "sub" / ("preferences.json.tmp-" + dead), "partial"); // only the folder itself

    Preferences prefs(file());
    EXPECT_EQ(prefs.visitNumber(), 3);
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(folder / e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::is_directory(folder / ("preferences.json.tmp-" + deadFolder)));
    EXPECT_TRUE(fs::is_symlink(folder / ("preferences.json.tmp-" + deadLink)));
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_TRUE(fs::exists(folder / "sub" / ("preferences.json.tmp-" + dead)));
}

TEST_F(PreferencesTest, SoundSourceAndSensitivityRoundTripAndBadValuesFallBack) {
    {
        Preferences p(file());
        EXPECT_EQ(p.soundSource(), "off"); // absent: the field does not react
        EXPECT_EQ(p.soundSensitivity(), 1.0);
        p.setSoundSource("system");
        p.setSoundSensitivity(2.5);
        ASSERT_TRUE(p.synchronize());
    }
    Preferences back(file());
    EXPECT_EQ(back.soundSource(), "system");
    EXPECT_EQ(back.soundSensitivity(), 2.5);

    struct Case {
        const char* json;
        const char* source;
        double sensitivity;
    };
    const Case cases[] = {
        {R"({"soundSourceKey": "radio", "soundSensitivityKey": 9})", "off", 1.0},
        {R"({"soundSourceKey": 3, "soundSensitivityKey": "loud"})", "off", 1.0},
        {R"({"soundSourceKey": "mic", "soundSensitivityKey": 0.1})", "mic", 1.0},
    };
    for (const Case& c : cases) {
        writeFile(file(), c.json);
        Preferences p(file());
        EXPECT_EQ(p.soundSource(), c.source) << c.json;
        EXPECT_EQ(p.soundSensitivity(), c.sensitivity) << c.json;
    }
}

TEST_F(PreferencesTest, TheRecordingFormatIsStoredByNameAndAnUnknownOneFallsBackToMp4) {
    {
        Preferences prefs(file());
        EXPECT_EQ(prefs.recordingFormat(), 0); // MP4 until chosen
        prefs.setRecordingFormat(2);
        ASSERT_TRUE(prefs.synchronize());
    }
    EXPECT_NE(readFile(file()).find(R"("recordingFormatKey": "webm")"), std::string::npos)
        << readFile(file());
    EXPECT_EQ(Preferences(file()).recordingFormat(), 2);
    for (const char* stored : {R"("avi")", "3"}) {
        writeFile(file(), std::string(R"({"recordingFormatKey": )") + stored + "}");
        EXPECT_EQ(Preferences(file()).recordingFormat(), 0) << stored;
    }
}

// The look: a new file gets the new default, a file that stored the panel's settings before the HDR key
// existed keeps the classic trails; each bad key falls back on its own with a warning; a save round-trips.
TEST_F(PreferencesTest, TheLookFallsBackPerKeyAndOlderFilesKeepTheClassicTrails) {
    struct Case {
        const char* json;
        StoredLook expected;
        const char* warning; // nullptr: no line
    };
    const Case cases[] = {
        {R"({})", StoredLook{}, nullptr},
        {R"({"visitNumberKey": 3})", StoredLook{}, nullptr},
        {R"({"particleModeKey": 1})", {false, 1.0}, nullptr},
        {R"({"particleModeKey": 1, "hdrTrailsKey": true, "renderScaleKey": 0.5})", {true, 0.5}, nullptr},
        {R"({"hdrTrailsKey": 1})", StoredLook{}, "\"hdrTrailsKey\" is not true or false"},
        {R"({"hdrTrailsKey": false, "renderScaleKey": 3})",
         {false, 1.0},
         "\"renderScaleKey\" is out of range"},
        {R"({"renderScaleKey": "big"})", StoredLook{}, "\"renderScaleKey\" is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(file(), c.json);
        testing::internal::CaptureStderr();
        const StoredLook got = Preferences(file()).look();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected);
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
    {
        Preferences p(file());
        p.setSettings(StoredSettings{});
        p.setLook({true, 0.75});
        ASSERT_TRUE(p.synchronize());
    }
    EXPECT_EQ(Preferences(file()).look(), (StoredLook{true, 0.75}));
}
