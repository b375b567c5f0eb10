// Console commands: the table and its listing, the switch and volume
// commands with their exact argument rules, the commands that need a level,
// game changes, screenshots, "quit", and the real program driven through
// standard input.
#include "engine/common/commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/console/console.h"
#include "engine/common/cvars.h"
#include "engine/materials/image_readers.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/shell/application.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "tests/engine_fixture.h"

namespace {

namespace stdfs = std::filesystem;

// Drives a running engine the way a user at the console would. The tests write their settings and
// game folders first, then call Start, then run console lines and compare what the log gained. A
// test that needs other files at start-up has to create them before Start as well.
class CommandsTest : public vxtest::EngineTest {
 protected:
  // The log lines a console line added after its echo.
  std::vector<std::string> Output(const std::string& line) {
    const size_t before = vx::Console()->Log().size();
    Run(line);
    const auto& log = vx::Console()->Log();
    // The clamp keeps the start inside the log when a line adds fewer than two entries. With 10
    // entries before and a blank line that adds none, the start is min(12, 10) = 10 and the result
    // is empty, where 12 would lie past the end.
    const size_t from = std::min(before + 2, log.size());  // "" and the echo
    return std::vector<std::string>(log.begin() + static_cast<long>(from), log.end());
  }
  // Wraps one line as a whole expected output, so a comparison with Output also fails on an extra
  // line, not just on a wrong one.
  static std::vector<std::string> One(const std::string& line) { return {line}; }
};

TEST_F(CommandsTest, HelpListsTheCommandsInTableOrder) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  const std::vector<std::string> expected = {
      "   POS - Re-Positions Player",
      "   HELP - Displays Command List",
      "   CMDLIST - Displays Command List",
      "   CLR - Clears Console",
      "   QUIT - Quits To Windows",
      "   NOCLIP - Turns Collisions On And Off",
      "   MAP - Changes Map",
      "   SPMAP - Changes Map(RTCW Compatibility)",
      "   COLLISION - Turns Collisions On And Off",
      "   SHADERS - Turns Shaders On And Off",
      "   WIREFRAME - Turns WireFrames On And Off",
      "   MUSICVOL - Sets Music Volume",
      "   FXVOL - Sets FX Volume",
      "   SCREENSHOT - Saves a screenshot to a jpg file",
      "   ADDPARTICLES - Add Particle system",
      "   DESTROYPARTICLES - Destroys all particle systems",
      "   SETMUSIC - Changes music",
      "   MUSIC - Changes music",
      "   ADD3DS - Adds a 3ds model",
      "   DESTROY3DS - Destroys all 3ds models",
      "   SMALLCONSOLE - Toggles small console mode on and off",
      "   ADDMD3 - Adds a MD3 to the world",
      "   DESTROYMD3 - Destroys MD3`s",
      "   MAKEOVERVIEW - Creates Overview",
      "   GAME - Sets the mod folder",
      "   CGLIST - Display cg`s",
      "   TIME - Display Time",
      "   PLAYROQ - Play a ROQ file",
      "   CLOSEMAP - Close current map",
      "   OPENMENU - Opens a menu",
      "   CLOSEMENU - Close`s a menu",
      "   UISCRIPT - Used by menus",
  };
  // The design's 32 commands in their order, then the others; the release
  // halves of the buttons are not listed.
  const std::vector<std::string> help = Output("HELP");
  // Must stop the test on failure: the slice below steps expected.size() entries into help, which
  // would pass the end of a shorter listing. Strictly greater also demands that further commands
  // follow the fixed block.
  ASSERT_GT(help.size(), expected.size());
  EXPECT_EQ(
      std::vector<std::string>(help.begin(), help.begin() + static_cast<long>(expected.size())),
      expected);
  // Checked for presence alone, so the commands after the fixed block may change order or gain
  // neighbours without touching this test.
  for (const char* line :
       {"   MAPS - Lists the levels of the game folders", "   +FORWARD - Moves forward while held",
        "   BIND - Binds a key to a command", "   EXEC - Runs a script of console lines",
        "   VID_RESTART - Applies the display settings at once",
        "   VIEWPOS - Prints the player's position and yaw",
        "   DISCONNECT - Leaves the level for the main menu"})
    EXPECT_NE(std::find(help.begin(), help.end(), line), help.end()) << line;
  // Listing lines read "   NAME - text", so a release half would begin with "   -". Searching
  // backwards from position 0 can match at the very start only, which makes rfind a test for a
  // prefix.
  EXPECT_EQ(std::count_if(help.begin(), help.end(),
                          [](const std::string& l) { return l.rfind("   -", 0) == 0; }),
            0);
  // Typed in small letters while HELP above was in capitals, so this also fixes that command names
  // ignore letter case. Output drops the echo, the one part in which the two results would differ.
  EXPECT_EQ(Output("cmdlist"), help);
  // One command: its help and its arguments.
  EXPECT_EQ(
      Output("help map"),
      (std::vector<std::string>{"   MAP - Changes Map",
                                "   Usage: map [level]  (maps lists the levels; Tab completes)"}));
  // Help falls back from commands to variables. For a variable the line gives its name, current
  // value, description and allowed range.
  EXPECT_EQ(Output("help cg_fov"),
            std::vector<std::string>{"   Cg_Fov: 45 - vertical field of view in degrees (90 wide = "
                                     "about 59 at 16:9, 73 at 4:3) (1 to 179)"});
  EXPECT_EQ(Output("help nothing"), One("   help: no command or variable nothing"));
  // Uses Run because Output measures growth, and this line shrinks the log. Even the echo of clr
  // itself must be gone afterwards.
  Run("clr");
  EXPECT_TRUE(vx::Console()->Log().empty());
}

TEST_F(CommandsTest, SwitchesAndVolumesFollowTheirArgumentRules) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  struct Case {
    const char* line;
    std::vector<std::string> output;
  };
  // The order matters, as each line starts from the state the previous ones left. Noclip ON means
  // collisions off; the rejected "true" changes nothing, so the bare "collision" toggles them back
  // on. An accepted argument sets the state silently, a bare switch toggles and reports, and a
  // bare volume command just prints its value. Shaders go 0, toggled On, toggled Off, then 1.
  const Case cases[] = {
      {"noclip", One("   Noclip ON")},
      {"collision true", One("      Error: true not correct input")},  // letter case counts
      {"collision", One("      Collision On")},
      {"collision F", {}},
      {"collision TRUE", {}},
      {"wireframe", One("      WireFrame On")},
      {"wireframe 0", {}},
      {"smallconsole FALSE", {}},
      {"smallconsole", One("      Small Console On")},
      {"shaders 0", {}},
      {"shaders", One("      Shaders On")},
      {"shaders", One("      Shaders Off")},
      {"shaders 1", {}},
      {"shaders maybe", One("      Error: maybe not correct input")},
      {"musicvol 44", {}},
      // Out of the byte's range: refused, not wrapped (300 would be 44).
      {"musicvol 300", One("      Music Vol: 300 is out of range, 0 to 255 (stays 44)")},
      {"musicvol", One("      Music Vol = 44")},
      {"musicvol abc", One("      Error: abc not correct input")},
      {"musicvol", One("      Music Vol = 44")},
      {"fxvol 255", {}},
      {"fxvol -1", One("      FX Vol: -1 is out of range, 0 to 255 (stays 255)")},
      {"fxvol", One("      FX Vol = 255")},
      {"uiscript QUIT", One("   Unknown UIScript Command: QUIT")},
      {"uiscript", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Output(c.line), c.output) << c.line;
  // These are the end states of the sequence above: collisions were last set by TRUE, wireframe by
  // 0, and small console was toggled on after FALSE.
  EXPECT_TRUE(vx::World().collisionOn);
  EXPECT_FALSE(vx::World().wireframe);
  EXPECT_TRUE(vx::ConsoleState().small);
  // The variable has the opposite sense of the command: after "shaders 1" it is expected to read
  // "0".
  EXPECT_EQ(vx::Cvars().At(vx::Cg_SimpleRender).value, "0");
  EXPECT_EQ(vx::SoundVolumes().music, 44);
  EXPECT_EQ(vx::SoundVolumes().fx, 255);
  // This query can return two values, for front and back faces, so a single integer would be
  // overrun. It checks that GL itself fills polygons again, not just that the engine's flag is
  // clear.
  GLint mode[2] = {};
  vx::gl::glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
}

TEST_F(CommandsTest, CommandsThatNeedALevelOrAMissingSubsystemSaySo) {
  WriteSettings("0");
  // Both files hold four bytes and nothing more. They are found by name, so the commands get past
  // their "not found" replies and fail on the contents instead.
  WriteFile("Main/maps/q3dm1.bsp", "IBSP");
  WriteFile("Main/models/box.md3", "IDP3");
  ASSERT_TRUE(Start());
  struct Case {
    const char* line;
    std::vector<std::string> output;
  };
  // The replies show which names get an extension: "addmd3 missing" looks for missing.md3 and
  // "add3ds crate" for crate.3ds, while the music commands take the name as typed. Playroq prints
  // its warning before it looks at its argument, hence two lines in both cases.
  const Case cases[] = {
      {"map", One("      Current Map: None")},
      {"spmap nowhere",
       {"   nowhere doesn`t exist", "   Type maps to list the levels of the game folders."}},
      {"pos", One("   No map open")},
      {"closemap", One("   No map open")},
      {"makeoverview 500", One("   No map open")},
      {"addmd3", One("      Usage AddMD3 <MD3 Filename> ")},
      {"addmd3 missing", One("      File missing.md3 Not Found")},
      {"add3ds crate", One("      File crate.3ds Not Found")},
      {"addparticles", One("      Usage: AddParticles <Name>")},
      {"addparticles fire", One("      Error: Particle File fire.particles Not Found")},
      {"setmusic", One("      Usage SetMusic <Music Filename> ")},
      {"music intro.mp3", One("      File intro.mp3 Not Found")},
      {"playroq", {"   Warning: PlayRoq is underdevelopment!", "   Usage: RoqPlay <Filename>"}},
      {"playroq intro", {"   Warning: PlayRoq is underdevelopment!", "   File Not Found"}},
      {"openmenu", One("   Usage: OpenMenu <Name>")},
      {"closemenu main", {}},  // no menu of that name: nothing happens
  };
  for (const Case& c : cases) EXPECT_EQ(Output(c.line), c.output) << c.line;
  // A file that is no model: one line naming it and why, nothing added.
  const std::vector<std::string> bad = Output("addmd3 box");
  // Guards the indexing of bad[0] below. The message is then checked in two parts, its start and
  // its end, so that the folder path printed between them does not matter.
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].rfind("   Bad MD3 file ", 0), 0u) << bad[0];
  EXPECT_NE(bad[0].find("box.md3: shorter than its header"), std::string::npos) << bad[0];
  // None of the refused lines may have queued a map change, including "spmap nowhere", or switched
  // the world on.
  EXPECT_FALSE(vx::LevelChange().pending.pending);
  EXPECT_FALSE(vx::World().worldActive);
  // An existing level file is requested and loaded by the frame the line
  // runs; this one is broken, so no level comes of it.
  Run("map q3dm1");
  EXPECT_FALSE(vx::LevelChange().pending.pending);
  EXPECT_FALSE(vx::World().mapLoaded);

  // While a map change is pending "map" does nothing at all (the delay keeps
  // the line's frame from carrying the change out).
  vx::EditLevelChange().pending.pending = true;
  vx::EditLevelChange().pending.delay = 60.0f;
  EXPECT_TRUE(Output("map q3dm1").empty());
  // Takes back the request that was set by hand, so that no later frame tries to carry it out.
  vx::CancelMapChange();
}

TEST_F(CommandsTest, GameChangeSavesTheOldFolderAndReadsTheNew) {
  WriteSettings("0");
  MakeGameFolder("first", "First Game");
  MakeGameFolder("second", "Second Game");
  // Switches are stored as -1 for on: this value is expected to display as "True" below, and the
  // "cg_debug 1" typed later is saved as -1 too.
  WriteFile("second/Cvars.ini", "[Cg_FPS]\nValue=-1\n");
  ASSERT_TRUE(Start({"-game", "first"}));
  EXPECT_TRUE(LogHas("   Game: First Game"));
  // Set while the first game is active and followed through the change: it must be written to
  // first/Cvars.ini, and it must also survive in memory, because the second folder's file has no
  // entry for it.
  Run("cg_debug 1");
  EXPECT_EQ(Output("game"), One("   Usage: Game <Folder>"));
  EXPECT_EQ(Output("game nosuchfolder"),
            One("   Game folder not found: nosuchfolder; the game stays first/"));
  EXPECT_EQ(vx::GameFolder(), "first");
  // The fonts and menus of the new folder are loaded on the way.
  EXPECT_EQ(Output("game second"),
            (std::vector<std::string>{"   ", "   --- Q3 Fonts ---", "   Fonts Loaded: 0", "   ",
                                      "   --- Menu Scripts ---", "   Menus Loaded: 0", "   ",
                                      "   Game: Second Game"}));
  EXPECT_EQ(vx::GameFolder(), "second");
  EXPECT_EQ(vx::Cvars().GetDisplayText("cg_fps"), "True");
  EXPECT_EQ(vx::Cvars().GetDisplayText("cg_debug"), "True");  // not in the new file: kept
  // Reads the file back from disk, since the value in memory would not show that the old folder
  // was saved before the change.
  vx::IniFile saved;
  ASSERT_TRUE(saved.Load((base / "first" / "Cvars.ini").string()));
  EXPECT_EQ(saved.ReadString("Cg_Debug", "Value", ""), "-1");
}

TEST_F(CommandsTest, GameSaysWhyAFolderCannotBeChosenAndKeepsTheGame) {
  WriteSettings("0");
  MakeGameFolder("my mod", "My Mod");
  MakeGameFolder("other", "Other");
  // The folder exists but lacks liblist.gam, which separates this refusal from that of a folder
  // that is not there at all.
  WriteFile("nolib/readme.txt", "no liblist.gam here");
  ASSERT_TRUE(Start({"-game", "other"}));
  // Three kinds of refusal: no such folder, a folder without liblist.gam, and text that is not a
  // plain folder name. The last entry would resolve to the existing "my mod", so it has to be
  // turned down for its form, not because nothing is there.
  const std::pair<const char*, const char*> refused[] = {
      {"game missing", "   Game folder not found: missing; the game stays other/"},
      {"game nolib", "   No liblist.gam in the game folder nolib; the game stays other/"},
      {"game ..",
       "   Not a game folder name: \"..\" (a folder beside the engine); the game stays other/"},
      {"game /tmp",
       "   Not a game folder name: \"/tmp\" (a folder beside the engine); the game stays other/"},
      {"game other/../my mod",
       "   Not a game folder name: \"other/../my mod\" (a folder beside the engine); the game "
       "stays other/"},
  };
  for (const auto& [line, message] : refused) {
    EXPECT_EQ(Output(line), One(message)) << line;
    // Checked after each line, not once at the end, so that a failure names the line that changed
    // the game.
    EXPECT_EQ(vx::GameFolder(), "other") << line;
  }
  // A blank inside the name belongs to it.
  Run("game my mod");
  EXPECT_EQ(vx::GameFolder(), "my mod");
  EXPECT_TRUE(LogHas("   Game: My Mod"));
}

TEST_F(CommandsTest, NamesFromTheConsoleStayInsideTheGameFolders) {
  WriteSettings("0");
  MakeGameFolder("Main");
  WriteFile("Main/maps/readme.txt", "a loose maps folder");
  // A level beside the base folder, reachable only through "..".
  const stdfs::path outside = base.parent_path() / (base.filename().string() + "-outside");
  stdfs::create_directories(outside / "maps");
  // A file really exists at the target, so the reply "doesn`t exist" must come from how the name
  // is treated and not from an empty place on disk.
  std::ofstream(outside / "maps" / "x.bsp") << "IBSP";
  ASSERT_TRUE(Start());
  const std::string up = "../../" + outside.filename().string() + "/maps/x";
  // Holds std::string where the other tables hold plain pointers: these texts are joined at run
  // time, and pointers into the temporaries would dangle once the table is built.
  const std::pair<std::string, std::string> cases[] = {
      {"map " + up, "   " + up + " doesn`t exist"},
      {"map " + (outside / "maps" / "x").string(),
       "   " + (outside / "maps" / "x").string() + " doesn`t exist"},
      {"playroq /etc/passwd", "   File Not Found"},
      {"playroq ../../../../etc/passwd", "   File Not Found"},
      {"setmusic /etc/passwd",
       "      File /etc/passwd Not Found"},  // the message has its own blanks
  };
  for (const auto& [line, message] : cases) {
    const std::vector<std::string> output = Output(line);
    // Looks for the message among the lines, because map adds a hint after it and playroq prints a
    // warning before it.
    EXPECT_NE(std::find(output.begin(), output.end(), message), output.end())
        << line << "\n"
        << testing::PrintToString(output);
    EXPECT_FALSE(vx::LevelChange().pending.pending) << line;
  }
  // The folder lies beside base, not in it, so the test removes it itself.
  stdfs::remove_all(outside);
}

TEST_F(CommandsTest, BlankLinesAreIgnoredAndLongLinesCut) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  const size_t before = vx::Console()->Log().size();
  // Control characters count as blank too. The unchanged log size means that such lines are not
  // even echoed.
  for (const char* line : {"", "   ", "\x01\x02\x1b", "\t \r"}) Run(line);
  EXPECT_EQ(vx::Console()->Log().size(), before);
  EXPECT_FALSE(LogHas("   Unknown command: "));

  // 1 << 20 is the 1048576 named in the message. The limit of 1040 below leaves 16 characters
  // beyond the 1024 kept, for what the log puts in front: an echo with its three blanks comes to
  // 1027.
  Run(std::string(1 << 20, 'x'));
  EXPECT_TRUE(LogHas("   Console line of 1048576 characters cut to 1024"));
  for (const std::string& line : vx::Console()->Log()) EXPECT_LE(line.size(), 1040u);
  Frames(2);  // drawn and mirrored like any other line
}

TEST_F(CommandsTest, ScreenshotsAreCreatedNewNeverThroughALink) {
  WriteSettings("0", 64, 64);
  const stdfs::path folder = base / "ScreenShots" / "Main";
  stdfs::create_directories(folder);
  // A dangling link under the first free name, and a user's own file.
  stdfs::create_symlink(base / "planted.jpg", folder / "Vexlar_000.jpg");
  std::ofstream(folder / "Vexlar_001.jpg") << "mine";
  ASSERT_TRUE(Start());
  Run("screenshot");
  // Number 000 counts as taken although its link points nowhere, and 001 is a real file, so 002 is
  // the first free name.
  EXPECT_TRUE(LogHas("   Saved Screenshot Vexlar_002.jpg"));
  // Writing through the link would have created this file.
  EXPECT_FALSE(stdfs::exists(base / "planted.jpg"));
  std::ifstream mine(folder / "Vexlar_001.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");

  char name[32];
  // 000 to 002 are in use by now, so filling 003 to 999 leaves none of the thousand three-digit
  // names free.
  for (int n = 3; n <= 999; ++n) {
    std::snprintf(name, sizeof(name), "Vexlar_%03d.jpg", n);
    std::ofstream(folder / name) << "taken";
  }
  Run("screenshot");
  EXPECT_TRUE(LogHas("   No screenshot written: Vexlar_000.jpg to Vexlar_999.jpg all exist in " +
                     folder.string()));
}

TEST_F(CommandsTest, QuitSavesTheVariablesInTheGameFolderAndEnds) {
  WriteSettings("0");
  MakeGameFolder("mod");
  ASSERT_TRUE(Start({"-game", "mod"}));
  Run("cg_fov 70");
  // Small letters matter here: "uiscript QUIT" is answered as an unknown command in the switches
  // test.
  Run("uiscript quit");
  EXPECT_FALSE(vx::Window().running);
  EXPECT_FALSE(vx::Window().ready);
  vx::IniFile saved;
  // The variables go to the folder of the active game, here mod, which was chosen on the command
  // line.
  ASSERT_TRUE(saved.Load((base / "mod" / "Cvars.ini").string()));
  EXPECT_EQ(saved.ReadString("Cg_Fov", "Value", ""), "70");
  Frames(5);  // the posted quit message ends the program
  EXPECT_TRUE(vx::ApplicationEnded());
}

TEST_F(CommandsTest, ScreenshotsAreNumberedJpegsWrittenTopRowFirst) {
  WriteSettings("0", 160, 120);
  ASSERT_TRUE(Start());
  // A closed console over a world: only the version line at the bottom, so
  // the picture's top and bottom differ.
  vx::SetWorldActive(true);
  vx::Console()->open = false;
  Run("screenshot");
  // The command above took number 000; the key is noticed while a frame is drawn and takes 001. It
  // therefore has to be down across the next call, which is made for its frame and not for the
  // pixels it returns, and released afterwards.
  vx::SetKeyDown(vx::kKeyScreenshot, true);  // F12
  DrawAndReadPixels();
  vx::SetKeyDown(vx::kKeyScreenshot, false);
  vx::SetWorldActive(false);
  EXPECT_TRUE(LogHas("   Saved Screenshot Vexlar_000.jpg"));
  EXPECT_TRUE(LogHas("   Saved Screenshot Vexlar_001.jpg"));
  const stdfs::path file = base / "ScreenShots" / "Main" / "Vexlar_000.jpg";
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  vx::DecodedImage image;
  vx::ImageError error;
  // Decoding and both sizes are asserted, because the code below indexes the pixels on the
  // strength of them.
  ASSERT_TRUE(vx::ReadJPEG(bytes, file.string(), image, error)) << error.text;
  ASSERT_EQ(image.width, 160u);
  ASSERT_EQ(image.height, 120u);
  // Decoded rows come bottom first: text pixels in the bottom rows only.
  auto bright = [&](uint32_t y0, uint32_t y1) {
    int count = 0;
    for (uint32_t y = y0; y <= y1; ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        // Four bytes per pixel, rows packed without gaps: the middle pixel used below, x 80 in row
        // 60, starts at (60 * 160 + 80) * 4 = 38720.
        const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
        // Adds 1 when all three colours exceed 200. That picks out near-white text and skips the
        // background, whose values are about 40, 111 and 162.
        count += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    return count;
  };
  // Rows 15 to 29 are left unchecked as a margin around the text. A picture stored upside down
  // would have its text in rows 105 to 119 and fail both checks.
  EXPECT_GT(bright(0, 14), 20);
  EXPECT_EQ(bright(30, 119), 0);
  const uint8_t* middle = image.pixels.data() + (static_cast<size_t>(60) * 160 + 80) * 4;
  // JPEG is lossy, so the background colour is compared with a tolerance of 3 per channel.
  EXPECT_NEAR(middle[0], 40, 3);
  EXPECT_NEAR(middle[1], 111, 3);
  EXPECT_NEAR(middle[2], 162, 3);
}

// A fresh folder holding a copy of the program.
stdfs::path ProgramFolder(const std::string& name) {
  // The process id keeps test runs going on at the same time apart, and the removal below clears
  // what an earlier run with the same id may have left.
  const stdfs::path folder =
      stdfs::temp_directory_path() / ("vexlar-" + name + "-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  stdfs::copy_file(VEXLAR_APP, folder / "vexlarapp");
  return folder;
}

TEST(Program, HelpAndQuitThroughStandardInput) {
  const stdfs::path folder = ProgramFolder("program");
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the program starts.
  std::ofstream(folder / "Settings.ini") << "[Display]\nWidth=320\nHeight=240\nFullScreen=0\n";
  // The GL driver keeps allocations for the life of the process and the
  // program unloads it before exit, so a leak report could not name it; the
  // engine's own paths are leak-checked by the in-process tests.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Copied before setenv, which may invalidate the text getenv returned. Afterwards the pointer is
  // used just to tell whether the variable was set.
  const std::string savedAsan = asan ? asan : "";
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::string output;
  const int code = vxtest::RunProgram(folder, "help\nquit\n", {}, output);
  if (asan) {
    setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
  } else {
    // A variable that was not set before is removed again, as an empty one is not the same as
    // none.
    unsetenv("ASAN_OPTIONS");
  }
  EXPECT_EQ(code, 0) << output;
  // The newline added to each text makes it match up to the end of its line, so "   help" is found
  // as the echo and not as the start of a longer line.
  for (const char* line :
       {"   Project Vexlar v1.4 Alpha", "   Launching Vexlar...", "   help",
        "   POS - Re-Positions Player", "   UISCRIPT - Used by menus", "   quit"})
    EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << output;
  EXPECT_TRUE(stdfs::exists(folder / "GLOutput.txt"));
  // With no game folder given, the variables are expected beside the program, unlike the run with
  // -game, which saves them in the mod's folder.
  EXPECT_TRUE(stdfs::exists(folder / "Cvars.ini"));
  // The checks above are all EXPECT, which carry on after a failure, so the folder is removed in
  // that case too.
  stdfs::remove_all(folder);
}

TEST(Program, AStartUpThatStopsSaysWhyAndEndsWithAnError) {
  const stdfs::path folder = ProgramFolder("stopped");
  struct Case {
    const char* settings;
    const char* input;  // quit, or input that simply ends
    const char* said;
  };
  // The same bad setting with and without a quit line: the program must end by itself with code 1
  // and give the reason, whether or not its input tells it to stop.
  const Case cases[] = {
      {"[Display]\nFullScreen=maybe\n", "map q3dm1\nquit\n", "Set FullScreen=yes or FullScreen=no"},
      {"[Display]\nFullScreen=maybe\n", "", "Set FullScreen=yes or FullScreen=no"},
  };
  for (const Case& c : cases) {
    // Replaces the settings of the previous case; both cases share one folder.
    std::ofstream(folder / "Settings.ini", std::ios::trunc) << c.settings;
    std::string output;
    const int code = vxtest::RunProgram(folder, c.input, {}, output, 60);
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
  }
  std::string usage;
  // The last case's bad Settings.ini is still in the folder, so --help has to print its usage and
  // return 0 in spite of it.
  EXPECT_EQ(vxtest::RunProgram(folder, "", {"--help"}, usage), 0);
  EXPECT_NE(usage.find("Usage: vexlarapp [-game <folder>] [-map <level>]"), std::string::npos)
      << usage;
  stdfs::remove_all(folder);
}

}  // namespace
