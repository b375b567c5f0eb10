// The launcher without its window: game and level lists over temporary
// launcher folders (loose files, archives, a based-on folder), level shots,
// Settings.ini as the options dialog and the engine see it, and starting a
// stand-in engine with hostile names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/platform/game_fs.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/display_settings.h"
#include "launcher/engine_start.h"
#include "launcher/game_list.h"
#include "launcher/launcher_settings.h"
#include "tests/launcher_fixture.h"

namespace {

using namespace launchertest;
using namespace vx::launcher;
using Strings = std::vector<std::string>;

// Treats the temporary folder as the launcher's own folder. Tests fill it with games, levels and
// archives, then hand its path to the launcher's functions.
class LauncherTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The lookup cache outlives a single test, so it is cleared once the new folder exists.
    // Anything remembered from an earlier folder could otherwise answer for this one.
    vx::fs::ResetCache();
  }
  std::string Base() const { return base.string(); }
  // The launch path of the launcher: write the settings, start the engine.
  StartResult Launch(const LauncherSettings& settings, const std::string& game,
                     const std::string& level) {
    std::string error;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. If the
    // write fails, the engine is still started and the test goes on to report both results.
    EXPECT_TRUE(WriteSettings(Base(), settings, error)) << error;
    return LaunchEngine("vexlarapp", EngineArguments(game, level), Base());
  }
};

// ---- game and level lists ---------------------------------------------------

TEST_F(LauncherTest, GameFoldersAreThoseWithLiblistAndMainIsChosen) {
  struct Case {
    // The first two lists name the folders to create with and without a liblist.gam. The last two
    // fields give the expected list in its order and the name expected at the selected index, ""
    // when nothing is selected.
    Strings withLiblist;
    Strings without;
    Strings listed;
    std::string chosen;
  };
  const Case cases[] = {
      {{"Main", "Other"}, {"Tools"}, {"Main", "Other"}, "Main"},
      {{"aaa", "main", "zed"}, {}, {"aaa", "main", "zed"}, "main"},  // any case, any place
      {{"Alpha", "Beta"}, {"Main"}, {"Alpha", "Beta"}, "Alpha"},     // no Main: the first
      {{}, {"Tools"}, {}, ""},
  };
  for (const Case& c : cases) {
    // Each row needs an empty folder and a cleared cache, or the games of the row before would be
    // listed too. The framework's own TearDown then removes the folder of the last row.
    TearDown();
    SetUp();
    for (const std::string& name : c.withLiblist)
      WriteText(base / name / "LIBLIST.GAM", "[Main]\n");
    for (const std::string& name : c.without) stdfs::create_directories(base / name / "maps");
    WriteText(base / "liblist.gam", "[Main]\n");  // the launcher's own folder is no game
    const GameList games = GetModList(Base());
    EXPECT_EQ(games.names, c.listed);
    // A negative index means that no game is selected. It must be tested before indexing, since
    // the row with only "Tools" gives an empty list.
    EXPECT_EQ(games.selected < 0 ? "" : games.names[static_cast<size_t>(games.selected)], c.chosen);
  }
}

// Builds one game with loose and packed levels, a second one based on it and a third that stands
// alone, then compares the whole lists, order included.
TEST_F(LauncherTest, LevelsComeFromLooseFilesArchivesAndTheBasedOnFolder) {
  WriteText(base / "Main" / "liblist.gam", "[Main]\nGame=OpenArena\n");
  WriteText(base / "Main" / "maps" / "Zeta.bsp", "");
  WriteText(base / "Main" / "maps" / "Dm" / "arena.BSP", "");
  WriteText(base / "Main" / "maps" / "notes.txt", "");
  // The archive repeats zeta in another case to show that names are matched without regard to
  // case. Its level shot must not turn up as a level, and neither must the loose notes.txt.
  WriteArchive(base / "Main" / "pak0.pk3", {{"maps/oa_dm1.bsp", "x"},
                                            {"maps/zeta.bsp", "x"},  // loose copy wins, once
                                            {"maps/ctf/flag.bsp", "x"},
                                            {"levelshots/oa_dm1.jpg", "x"}});
  WriteText(base / "Mod" / "liblist.gam", "[Main]\nBased=Main\n");
  WriteText(base / "Mod" / "maps" / "own.bsp", "");
  WriteText(base / "Lone" / "liblist.gam", "[Main]\n");

  // Levels directly in maps come before those in subfolders, and each group is sorted ignoring
  // case. A plain byte sort would put "Zeta" before "oa_dm1" and "Dm/arena" before "ctf/flag". The
  // spelling of the loose file is kept, so it is "Zeta" and not "zeta".
  EXPECT_EQ(GetMapList(Base(), "Main"), (Strings{"oa_dm1", "Zeta", "ctf/flag", "Dm/arena"}));
  // Inherited levels are merged into the sorted list and not appended: "own" lands between
  // "oa_dm1" and "Zeta".
  EXPECT_EQ(GetMapList(Base(), "Mod"), (Strings{"oa_dm1", "own", "Zeta", "ctf/flag", "Dm/arena"}));
  // Without a Based key nothing is inherited, not even from Main.
  EXPECT_TRUE(GetMapList(Base(), "Lone").empty());
}

TEST_F(LauncherTest, TheOpenArenaDataListsItsLevels) {
  const stdfs::path data = "/usr/share/games/openarena/baseoa";
  if (!stdfs::exists(data / "pak0.pk3")) GTEST_SKIP() << "OpenArena's data is not installed";
  WriteText(base / "Main" / "liblist.gam", "[Main]\n");
  for (const auto& entry : stdfs::directory_iterator(data)) {
    // Links stand in for copies of the archives. Removing the temporary folder deletes the links
    // and leaves the installed data alone.
    if (entry.path().extension() == ".pk3")
      stdfs::create_symlink(entry.path(), base / "Main" / entry.path().filename());
  }
  const Strings levels = GetMapList(Base(), "Main");
  EXPECT_GT(levels.size(), 10u);
  EXPECT_NE(std::find(levels.begin(), levels.end(), "oa_dm1"), levels.end());
  // Only the middle of the path is compared, so the test does not depend on the picture's
  // extension or on the folder in front of it.
  EXPECT_NE(FindLevelShot(Base(), "Main", "oa_dm1").find("levelshots/oa_dm1"), std::string::npos);
}

TEST_F(LauncherTest, LevelShotsFallBackToTheUnknownMapPicture) {
  WriteText(base / "Main" / "liblist.gam", "[Main]\n");
  WriteText(base / "Main" / "levelshots" / "unknownmap.jpg", "m");
  // Mod is based on Third and not on Main, so a picture from Main in the results can only come
  // from the fallback to unknownmap.
  WriteText(base / "Mod" / "liblist.gam", "[Main]\nBased=Third\n");
  WriteText(base / "Mod" / "LevelShots" / "own.TGA", "t");
  WriteArchive(base / "Mod" / "z.pk3", {{"levelshots/packed.jpg", "j"}});
  WriteText(base / "Third" / "levelshots" / "third.jpg", "3");
  struct Case {
    // For a picture inside an archive the expected path lies below the game's folder, as if it
    // were loose: z.pk3 in Mod gives Mod/levelshots/packed.jpg. For a loose file the path keeps
    // the spelling on disk, as in LevelShots/own.TGA.
    std::string game, level, shot;  // shot relative to the base folder, "" for none
  };
  const Case cases[] = {
      {"Mod", "own", "Mod/LevelShots/own.TGA"},
      {"Mod", "packed", "Mod/levelshots/packed.jpg"},
      {"Mod", "third", "Third/levelshots/third.jpg"},
      {"Mod", "missing", "Main/levelshots/unknownmap.jpg"},
      {"Mod", "", "Main/levelshots/unknownmap.jpg"},  // no levels at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLevelShot(Base(), c.game, c.level), (base / c.shot).string()) << c.level;
  }
  stdfs::remove(base / "Main" / "levelshots" / "unknownmap.jpg");
  // The file was deleted behind the cache's back, so the cache has to be dropped before the next
  // lookup can be relied on to notice.
  vx::fs::ResetCache();
  EXPECT_EQ(FindLevelShot(Base(), "Mod", "missing"), "");  // the picture stays
}

// Stepping past the last entry gives the first, and stepping back from the first gives the last:
// index 2 of 3 plus 1 is 0, and 0 minus 1 is 2. No selection (-1) counts as index 0, so a step of
// 1 gives 1 and a step of -1 would start from there too. An empty list yields -1.
TEST(LauncherSpinner, StepsWrapAtBothEnds) {
  struct Case {
    int current, step, count, want;
  };
  const Case cases[] = {{0, 1, 3, 1},  {2, 1, 3, 0}, {0, -1, 3, 2}, {1, -1, 3, 0},
                        {-1, 1, 3, 1}, {0, 1, 1, 0}, {0, 1, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(StepSelection(c.current, c.step, c.count), c.want)
        << c.current << " " << c.step << " " << c.count;
  }
}

// ---- Settings.ini -----------------------------------------------------------

TEST_F(LauncherTest, OptionsDialogChoicesReachTheFileAsTheEngineReadsThem) {
  // The upper fields are what the user sets in the dialog, with resolution and pixelDepth as list
  // positions. The strings are the values expected in the file, and engineGamma is what the engine
  // should read back.
  struct Case {
    int resolution;
    std::string gamma;
    bool fullScreen;
    int pixelDepth;
    std::string width, height, gammaKey, fullScreenKey, pixelDepthKey;
    float engineGamma;
  };
  // Resolution 7 stands for 1280x1024, 0 for 640x480 and 3 for 1152x864, while pixel depth 0 means
  // 32 bits and 1 means 24. Full screen is stored as -1 or 0. Blanks around a gamma are dropped,
  // so " -3 " is saved as "-3".
  const Case cases[] = {
      {7, "12", true, 0, "1280", "1024", "12", "-1", "32", 12.0f},
      {0, "10", false, 1, "640", "480", "10", "0", "24", 10.0f},
      {3, " -3 ", false, 0, "1152", "864", "-3", "0", "32", -3.0f},
  };
  for (const Case& c : cases) {
    // The rows share one folder. The first starts without a Settings.ini and so from the defaults,
    // and each later row reads and overwrites what the row before saved.
    LauncherSettings settings = ReadSettings(Base());
    OptionsControls controls = ControlsFromSettings(settings);
    controls.resolution = c.resolution;
    controls.gamma = c.gamma;
    controls.fullScreen = c.fullScreen;
    controls.pixelDepth = c.pixelDepth;
    std::string error;
    ASSERT_TRUE(SettingsFromControls(controls, settings, error)) << error;
    ASSERT_TRUE(WriteSettings(Base(), settings, error)) << error;

    vx::IniFile ini;
    ASSERT_TRUE(ini.Load((base / "Settings.ini").string()));
    EXPECT_EQ(ini.ReadString("Display", "Width", ""), c.width);
    EXPECT_EQ(ini.ReadString("Display", "Height", ""), c.height);
    EXPECT_EQ(ini.ReadString("Display", "Gamma", ""), c.gammaKey);
    EXPECT_EQ(ini.ReadString("Display", "FullScreen", ""), c.fullScreenKey);
    EXPECT_EQ(ini.ReadString("Display", "PixelDepth", ""), c.pixelDepthKey);
    EXPECT_EQ(ini.ReadString("Display", "StencilDepth", ""), "8");

    std::string engineError;
    // Reads the same file through the engine's own reader, which fills the settings that
    // DisplaySettings() returns. This catches a format that only the launcher understands.
    ASSERT_TRUE(vx::ReadDisplaySettings(Base(), engineError)) << engineError;
    EXPECT_EQ(vx::DisplaySettings().width, std::stoi(c.width));
    EXPECT_EQ(vx::DisplaySettings().gamma, c.engineGamma);
    EXPECT_EQ(vx::DisplaySettings().fullScreen, c.fullScreen);
    // The dialog opened again shows what was chosen.
    const OptionsControls again = ControlsFromSettings(ReadSettings(Base()));
    EXPECT_EQ(again.resolution, c.resolution);
    EXPECT_EQ(again.fullScreen, c.fullScreen);
  }
  // The engine's display settings are shared by the whole process, so they are put back for the
  // tests that follow.
  vx::ResetDisplaySettings();
}

TEST_F(LauncherTest, SettingsIniRoundTripKeepsWhatIsNotOurs) {
  // Holds a comment, two foreign sections and a foreign key inside [Display], while three of the
  // launcher's own keys are missing. FullScreen is spelled "false" here, which must be read just
  // like the 0 that the launcher writes.
  WriteText(base / "Settings.ini",
            "; kept comment\n[Audio]\nVolume=7\n\n[Display]\nGamma=3\nMonitor=2\nWidth=800\n"
            "Height=600\nFullScreen=false\n\n[Zed]\nA=b\n");
  LauncherSettings settings = ReadSettings(Base());
  EXPECT_EQ(settings.width, 800);
  EXPECT_EQ(settings.gamma, 3);
  EXPECT_FALSE(settings.fullScreen);
  EXPECT_EQ(settings.pixelDepth, 32);  // missing keys keep their defaults
  EXPECT_EQ(settings.textureDepth, 24);
  std::string error;
  ASSERT_TRUE(WriteSettings(Base(), settings, error)) << error;

  const std::string text = ReadText(base / "Settings.ini");
  EXPECT_NE(text.find("; kept comment"), std::string::npos) << text;
  vx::IniFile ini;
  ASSERT_TRUE(ini.Load((base / "Settings.ini").string()));
  // The sections keep their order. No Launcher section is expected, because no last game or level
  // is set.
  EXPECT_EQ(ini.Sections(), (Strings{"Audio", "Display", "Zed"}));
  EXPECT_EQ(ini.ReadString("Audio", "Volume", ""), "7");
  EXPECT_EQ(ini.ReadString("Display", "Monitor", ""), "2");
  EXPECT_EQ(ini.ReadString("Zed", "A", ""), "b");
  // The seven keys in their order.
  size_t at = 0;
  for (const char* key :
       {"Width", "Height", "PixelDepth", "TextureDepth", "StencilDepth", "Gamma", "FullScreen"}) {
    // The leading newline ties the match to the start of a line. Each search begins where the
    // previous key was found, so a key in the wrong place is not found. Other keys such as Monitor
    // may stand in between.
    const size_t found = text.find(std::string("\n") + key, at);
    ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
    at = found + 1;
  }
  const LauncherSettings again = ReadSettings(Base());
  EXPECT_EQ(again.width, 800);
  EXPECT_EQ(again.gamma, 3);
  EXPECT_FALSE(again.fullScreen);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(base), stdfs::directory_iterator()), 1);
}

TEST_F(LauncherTest, TheLastGameAndLevelAreRemembered) {
  // There is no Settings.ini yet, so this also shows that a missing file simply gives the
  // defaults.
  LauncherSettings settings = ReadSettings(Base());
  EXPECT_EQ(settings.lastGame, "");  // none yet: the launcher chooses Main
  settings.lastGame = "Other";
  settings.lastLevel = "dm/arena";
  std::string error;
  ASSERT_TRUE(WriteSettings(Base(), settings, error)) << error;
  const LauncherSettings again = ReadSettings(Base());
  EXPECT_EQ(again.lastGame, "Other");
  EXPECT_EQ(again.lastLevel, "dm/arena");
  vx::IniFile ini;
  ASSERT_TRUE(ini.Load((base / "Settings.ini").string()));
  EXPECT_EQ(ini.ReadString("Launcher", "Level", ""), "dm/arena");
  EXPECT_EQ(ini.ReadString("Display", "FullScreen", ""), "-1");  // as the engine reads it
}

TEST_F(LauncherTest, SettingsTheEngineWouldRejectAreNotSaved) {
  // Reading accepts a width of 0, and it is writing that refuses it. The error names the size as
  // width x height, and the file must stay as it was, byte for byte.
  WriteText(base / "Settings.ini", "[Display]\nWidth=0\nHeight=480\nGamma=7\n");
  const LauncherSettings fromFile = ReadSettings(Base());
  std::string error;
  EXPECT_FALSE(WriteSettings(Base(), fromFile, error));
  EXPECT_NE(error.find("0x480"), std::string::npos) << error;
  EXPECT_EQ(ReadText(base / "Settings.ini"), "[Display]\nWidth=0\nHeight=480\nGamma=7\n");

  // A gamma that is no integer keeps the dialog open and the settings as they were.
  LauncherSettings settings;
  OptionsControls controls = ControlsFromSettings(settings);
  // Resolution 7 would make the width 1280. That the width is still 640 after each bad gamma shows
  // that nothing is applied unless all of the input is valid.
  controls.resolution = 7;
  // The last value is made of digits only but is too large for a 32-bit integer, so it must be
  // refused and not cut short.
  for (const char* gamma : {"1.5", "", "abc", "99999999999"}) {
    controls.gamma = gamma;
    EXPECT_FALSE(SettingsFromControls(controls, settings, error)) << gamma;
    EXPECT_EQ(error, "'" + std::string(gamma) + "' is not a valid integer value");
    EXPECT_EQ(settings.width, 640);
  }
  // Choosing a resolution in the dialog mends a file's width of 0.
  controls = ControlsFromSettings(fromFile);
  // A width of 0 fits no entry of the dialog's list, and the controls made from it settle on one
  // that is 640 wide. Applying them to a copy of the refused settings makes them fit to save.
  LauncherSettings mended = fromFile;
  ASSERT_TRUE(SettingsFromControls(controls, mended, error));
  EXPECT_TRUE(WriteSettings(Base(), mended, error)) << error;
  EXPECT_EQ(ReadSettings(Base()).width, 640);
}

// ---- starting the engine ----------------------------------------------------

// Waits for the stand-in engine to record its start and to end, then
// collects it.
void AwaitRecording(const stdfs::path& record, const int pid) {
  // The script moves cwd.txt into place last, so once it exists args.bin is complete as well. The
  // loop gives up after 500 waits of 20 ms, about ten seconds.
  for (int i = 0; i < 500 && !stdfs::exists(record / "cwd.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(stdfs::exists(record / "cwd.txt")) << "the stand-in engine did not run";
  int reaped = 0;
  // The script may still be running just after cwd.txt appears, and ReapChildren returns 0 until
  // there is an ended child to collect. Exactly one is expected, so no child of an earlier start
  // may be left over.
  for (int i = 0; i < 500 && reaped == 0; ++i) {
    reaped = ReapChildren();
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(reaped, 1);
  // Collected: no zombie is left with this number.
  EXPECT_FALSE(stdfs::exists("/proc/" + std::to_string(pid)));
}

TEST_F(LauncherTest, HostileNamesReachTheEngineAsSingleArguments) {
  const stdfs::path record = base / "record";
  stdfs::create_directories(record);
  WriteRecordingEngine(base, record);
  // A shell would split the blanks, trip over the quotes or run the touch commands. The pair
  // "-map" and "-game" checks that names which look like options stay in their places as values.
  const std::pair<std::string, std::string> cases[] = {
      {"Main", "dm/arena"},
      {"My Game", "level with blanks"},
      {"it's", "\"quoted\" 'level'"},
      {"x; touch pwned1", "$(touch pwned2)"},
      {"-map", "-game"},
      {"`touch pwned3`", "a\nb & touch pwned4 | cat"},
  };
  for (const auto& [game, level] : cases) {
    // The records of the row before must go, or AwaitRecording would see the old cwd.txt and
    // return too early.
    stdfs::remove(record / "args.bin");
    stdfs::remove(record / "cwd.txt");
    // Started from another folder: the engine still runs in the launcher's.
    const StartResult started = Launch(LauncherSettings{}, game, level);
    ASSERT_TRUE(started.ok) << started.error;
    AwaitRecording(record, started.pid);
    // The record ends each argument with a NUL byte, so blanks and even the line break in the last
    // row can be compared exactly.
    EXPECT_EQ(RecordedArguments(record), (Strings{"-game", game, "-map", level}));
    EXPECT_EQ(ReadText(record / "cwd.txt"), Base() + "\n");
  }
  // A command run by a shell would leave its file in the engine's working folder or in that of the
  // test, so both are searched.
  for (const char* planted : {"pwned1", "pwned2", "pwned3", "pwned4"}) {
    EXPECT_FALSE(stdfs::exists(base / planted)) << planted;
    EXPECT_FALSE(stdfs::exists(stdfs::current_path() / planted)) << planted;
  }
  // No level chosen: "-game" alone.
  stdfs::remove(record / "cwd.txt");
  const StartResult started = Launch(LauncherSettings{}, "Main", "");
  ASSERT_TRUE(started.ok) << started.error;
  AwaitRecording(record, started.pid);
  EXPECT_EQ(RecordedArguments(record), (Strings{"-game", "Main"}));
  // The settings were written before the engine started.
  EXPECT_TRUE(stdfs::exists(base / "Settings.ini"));
}

TEST_F(LauncherTest, AFailedStartSaysWhy) {
  struct Case {
    // The numbers in the messages are Linux errno values: 2 for a missing file, 13 for one without
    // execute permission and 8 for an unknown program format. The damaged program is given with
    // its length, one byte 0x7f and eleven characters making 12.
    std::string content;  // "" for no file at all
    stdfs::perms perms;
    std::string error;
  };
  const auto exec = stdfs::perms::owner_all;
  const Case cases[] = {
      {"", exec, "Launch error #2: File \"vexlarapp\" not found"},
      {"#!/bin/sh\n", stdfs::perms::owner_read | stdfs::perms::owner_write,
       "Launch error #13: Access denied"},
      {std::string("\x7f"
                   "ELF garbage",
                   12),
       exec, "Launch error #8: Damaged or invalid exe"},
  };
  for (const Case& c : cases) {
    stdfs::remove(base / "vexlarapp");
    if (!c.content.empty()) {
      WriteText(base / "vexlarapp", c.content);
      stdfs::permissions(base / "vexlarapp", c.perms);
    }
    const StartResult started = LaunchEngine("vexlarapp", EngineArguments("Main", "x"), Base());
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.error, c.error);
  }
  // A failed start must not leave a child process behind, so there is nothing to collect.
  EXPECT_EQ(ReapChildren(), 0);
}

}  // namespace
