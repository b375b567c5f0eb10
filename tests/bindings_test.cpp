// Key bindings, the bindings file, exec and autoexec.cfg, the player's
// buttons and the position commands.
#include "engine/console/bindings.h"
#include "engine/console/bindings_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/console/console.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/window_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/player_input.h"
#include "engine/world/camera.h"
#include "engine/world/world_state.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"

namespace {

// Drives key bindings and console scripts through a running engine: tests press keys with
// SetKeyDown or enter lines with Run, step frames where needed, then read the player's buttons,
// the cvar values and the log. The fixture prepares settings and a Main folder, and StartInRoom
// adds a small generated level with the console closed. Files that the engine reads at start, such
// as Bindings.cfg and autoexec.cfg, are written before Start(), and Stop() comes before a saved
// file is read back. The KeyNames tests need no engine and call the binding functions directly.
class BindingsTest : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings();
    MakeGameFolder("Main");
  }
  void TearDown() override {
    // The engine goes down first; then a pending map change and the file cache are dropped, so
    // that neither carries over into the next test's engine and folders.
    EngineTest::TearDown();
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }

  // Opened in binary so that the text compared is byte for byte what the engine wrote.
  std::string ReadBack(const std::string& relative) const {
    std::ifstream in(base / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Counts whole-line matches. LogHas can only tell that a message came, while this tells whether
  // it was repeated.
  size_t CountLines(const std::string& line) const {
    const auto& log = vx::Console()->Log();
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
  }

  // A key held for one frame, then let go for one.
  void Tap(int key) {
    // The key stays down across a full frame so that the engine sees the press before the release;
    // the second frame lets it handle the release.
    vx::SetKeyDown(key, true);
    Frames(1);
    vx::SetKeyDown(key, false);
    Frames(1);
  }

  std::string Value(int32_t index) const { return vx::Cvars().At(index).value; }

  // Main/maps/room.bsp: a floor, a start at level (16, 32, 24) facing 90.
  void WriteRoom() const {
    // Entity text uses the level's axes with z up, so the player starts 24 above the floor.
    const std::string start =
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"16 32 24\"\n\"angle\" "
        "\"90\"\n}\n";
    // The block is given with the second axis as up: it runs from -64 to 0, a slab 64 thick whose
    // top is at height 0.
    const bsptest::WrittenLevel file =
        bsptest::WriteLevel(bsptest::BlockLevel({{{-512, -64, -512}, {512, 0, 512}}},
                                                {{"textures/test/solid", 0, 1}}, start),
                            bsptest::Variant::IBSP46);
    WriteFile("Main/maps/room.bsp", std::string(file.bytes.begin(), file.bytes.end()));
  }

  // The engine on the room, its console closed: the keys reach the game.
  void StartInRoom() {
    WriteRoom();
    // The level file has to exist by now, since -map loads it as part of the start.
    ASSERT_TRUE(Start({"-map", "room"}));
    Frames(2);
    ASSERT_TRUE(vx::World().mapLoaded);
    // Both flags are cleared because a console that is still sliding is not fully closed yet.
    vx::Console()->open = false;
    vx::Console()->sliding = false;
  }
};

TEST(KeyNames, NamesAndCodesRoundTrip) {
  struct Case {
    const char* name;
    int key;
  };
  // Letters map to their upper-case code whichever case is typed, and function keys count up from
  // 112, so F12 is 112 + 11 = 123. Surrounding quotes are ignored, as in "x".
  const Case cases[] = {{"w", 'W'},      {"W", 'W'},         {"7", '7'},    {"f1", 112},
                        {"F12", 123},    {"space", 32},      {"shift", 16}, {"enter", 13},
                        {"uparrow", 38}, {"pgdn", 34},       {"kp_5", 101}, {"'", 222},
                        {"\"x\"", 'X'},  {"apostrophe", 222}};
  for (const Case& c : cases) {
    EXPECT_EQ(vx::KeyFromName(c.name), c.key) << c.name;
    // The round trip compares codes, not names, because several names share a key: ' and
    // apostrophe are both 222.
    EXPECT_EQ(vx::KeyFromName(vx::KeyName(c.key)), c.key) << c.name;
  }
  // f0 and f13 lie just outside f1 to f12, and "ww" shows that a name is not accepted for its
  // first letter.
  for (const char* bad : {"", "f13", "f0", "nosuchkey", "ww"})
    EXPECT_EQ(vx::KeyFromName(bad), -1) << bad;
  // A semicolon inside quotes does not split, the empty piece between the two semicolons is
  // dropped, and outer spaces are trimmed, which leaves three commands.
  EXPECT_EQ(vx::SplitCommands("a; b \";\" c ;;  d "),
            (std::vector<std::string>{"a", "b \";\" c", "d"}));
}

// What the menus' key-bind widgets use: the keys of a line, and binding one
// key, with the same keys refused as `bind` refuses.
TEST(KeyNames, KeysOfALineAndBindingOneKey) {
  // The bindings are global and no fixture resets them here, so a copy is put back at the end. A
  // fatal ASSERT in between would return before that, hence the EXPECT checks.
  const vx::TBindingsState saved = vx::Bindings();
  vx::SetDefaultBindings();
  EXPECT_EQ(vx::KeysBoundTo("+forward"), std::vector<int>{'W'});
  // Spaces around the line and letter case do not matter, but the whole line must match: "+forw"
  // below finds nothing.
  EXPECT_EQ(vx::KeysBoundTo(" +FORWARD "), std::vector<int>{'W'});
  EXPECT_TRUE(vx::KeysBoundTo("").empty());
  EXPECT_TRUE(vx::KeysBoundTo("+forw").empty());
  EXPECT_TRUE(vx::BindKey(38, "+forward"));
  // Keys come back in ascending code order, 38 before 'W' (87), not in the order they were bound.
  EXPECT_EQ(vx::KeysBoundTo("+forward"), (std::vector<int>{38, 'W'}));
  // Binding an empty line removes the binding and counts as success.
  EXPECT_TRUE(vx::BindKey('W', ""));
  EXPECT_EQ(vx::KeysBoundTo("+forward"), std::vector<int>{38});
  // The console key, Escape, codes without a name or outside the table, and
  // a line past the longest a binding holds.
  for (const int key : {223, 27, 0, 7, -1, 256, 1000})
    EXPECT_FALSE(vx::BindKey(key, "+forward")) << key;
  // One character over the limit. The line is refused outright, not cut short, so the key stays
  // unbound.
  EXPECT_FALSE(vx::BindKey('Q', std::string(vx::kMaxScriptLine + 1, 'x')));
  EXPECT_TRUE(vx::Bindings().commands['Q'].empty());
  vx::EditBindings() = saved;
}

TEST_F(BindingsTest, DefaultKeysAndTypedButtonsMoveThePlayer) {
  StartInRoom();
  struct Case {
    int key;
    // A pointer to member lets one loop check a different button for each key.
    bool vx::TPlayerButtons::*button;
  };
  const Case cases[] = {{'W', &vx::TPlayerButtons::forward},  {'S', &vx::TPlayerButtons::back},
                        {'A', &vx::TPlayerButtons::moveLeft}, {'D', &vx::TPlayerButtons::moveRight},
                        {'Z', &vx::TPlayerButtons::moveUp},   {'X', &vx::TPlayerButtons::moveDown},
                        {16, &vx::TPlayerButtons::speed},     {32, &vx::TPlayerButtons::use}};
  for (const Case& c : cases) {
    vx::SetKeyDown(c.key, true);
    Frames(1);
    EXPECT_TRUE(vx::PlayerButtons().*c.button) << c.key;
    vx::SetKeyDown(c.key, false);
    Frames(1);
    EXPECT_FALSE(vx::PlayerButtons().*c.button) << c.key;
  }
  // The same buttons from a console line, held until released.
  Run("+forward");
  // No key is involved, so nothing releases the button until "-forward" is run, however many
  // frames pass.
  Frames(3);
  EXPECT_TRUE(vx::PlayerButtons().forward);
  Run("-forward");
  EXPECT_FALSE(vx::PlayerButtons().forward);
  // Rebound: the key runs its new line, a plain command once per press.
  Run("bind w +back");
  // The quotes keep the semicolon inside the binding; without them the line would be split and
  // cg_debug would run at once.
  Run("bind f1 \"cg_fps 1; cg_debug 1\"");
  vx::SetKeyDown('W', true);
  Frames(1);
  EXPECT_TRUE(vx::PlayerButtons().back);
  EXPECT_FALSE(vx::PlayerButtons().forward);
  // Opening the console lets go of what the keys held.
  vx::Console()->open = true;
  // W is still physically down here, so the cleared button comes from the console opening and not
  // from a key release.
  Frames(1);
  EXPECT_FALSE(vx::PlayerButtons().back);
  vx::Console()->open = false;
  vx::SetKeyDown('W', false);
  Tap(112);
  // A switch set with 1 is stored as "-1", so that is the value to compare with.
  EXPECT_EQ(Value(vx::Cg_FPS), "-1");
  EXPECT_EQ(Value(vx::Cg_Debug), "-1");
  Run("bind f1");
  EXPECT_TRUE(LogHas("   \"f1\" = \"cg_fps 1; cg_debug 1\""));
  for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>>{
           {"bind nosuchkey foo",
            "   bind: nosuchkey is not a key name (a..z, 0..9, f1..f12, "
            "space, shift, ctrl, alt, enter, tab, uparrow, ...)"},
           {"bind ` quit", "   bind: ` always opens or closes the console and the menu"},
           {"unbind", "   Usage: unbind <key>"}}) {
    Run(line);
    EXPECT_TRUE(LogHas(answer)) << line;
  }
  Run("bindlist");
  EXPECT_TRUE(LogHas("   w \"+back\""));
  // Eight default keys plus f1 make 9. Rebinding w replaced its line and added no key.
  EXPECT_TRUE(LogHas("   9 keys bound"));
}

TEST_F(BindingsTest, TheBindingsFileKeepsTheKeysAndSkipsBadLines) {
  WriteFile("Bindings.cfg",
            "bind q \"+forward\"\n"
            "garbage here\n"
            "bind nosuchkey foo\n" +
                std::string(1 << 20, 'b') +
                "\n"
                "unbind w\r\n"
                "bind escape quit\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(vx::Bindings().commands['Q'], "+forward");
  EXPECT_EQ(vx::Bindings().commands['W'], "");
  EXPECT_EQ(vx::Bindings().commands['S'], "+back");  // the defaults stay under the file
  EXPECT_EQ(vx::Bindings().commands[27], "");
  EXPECT_TRUE(LogHas("   Bindings.cfg line 2: not a binding, skipped: garbage here"));
  EXPECT_TRUE(LogHas("   Bindings.cfg line 3: not a binding, skipped: bind nosuchkey foo"));
  EXPECT_TRUE(LogHas("   Bindings.cfg line 4: line of 1048576 characters skipped"));
  EXPECT_TRUE(LogHas("   Bindings.cfg line 6: not a binding, skipped: bind escape quit"));
  Run("bind f2 \"say it's; cg_fov 60\"");
  Stop();
  const std::string saved = ReadBack("Bindings.cfg");
  // The leading unbindall is what makes a removed default stay removed. The defaults are set
  // before the file is read, so without it w would be bound again on the next start.
  EXPECT_NE(saved.find("unbindall\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("bind q \"+forward\"\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("bind f2 \"say it's; cg_fov 60\"\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("bind w "), std::string::npos) << saved;
  // The saved file is read back as it was written, with no complaint.
  ASSERT_TRUE(Start());
  // Key 113 is f2. Its line holds an apostrophe and a semicolon, which both have to survive saving
  // and reading back.
  EXPECT_EQ(vx::Bindings().commands[113], "say it's; cg_fov 60");
  EXPECT_EQ(vx::Bindings().commands['W'], "");
  EXPECT_EQ(Log().find("Bindings.cfg line"), std::string::npos) << Log();
}

TEST_F(BindingsTest, ABindingsFileThatIsNoTextKeepsTheDefaultKeys) {
  // The text holds a NUL, so its length is passed explicitly; built from the pointer alone, the
  // string would end after "unbindall\n". The 1 taken off is the literal's own terminator.
  static const char kText[] = "unbindall\n\0\xff\xfe bind w quit\n";
  WriteFile("Bindings.cfg", std::string(kText, sizeof(kText) - 1));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   Bindings.cfg: not a bindings file, the default keys stay"));
  // Even the valid unbindall ahead of the NUL must have no effect: the file is rejected as a
  // whole.
  EXPECT_EQ(vx::Bindings().commands['W'], "+forward");
}

TEST_F(BindingsTest, ScriptsRunLineByLineAndBadInputNeverHangs) {
  WriteFile("autoexec.cfg", "cg_crosshair 2\n");
  WriteFile("good.cfg", "cg_fps 1\nnosuchcommand\n// a comment\ncg_debug 1 // the rest\n" +
                            std::string(1 << 20, 'x') + "\ncg_fov 60; cg_sensitivity 2\n");
  // The explicit length of 16 keeps the NUL at the tenth byte and ends the file at "garb". The
  // command before the NUL would change cg_fps if any part of the file ran.
  WriteFile("nul.cfg", std::string("cg_fps 0\n\0\x01\x02garbage", 16));
  WriteFile("loop.cfg", "exec loop\n");
  WriteFile("rebind.cfg", "bind x \"exec rebind\"\nexec rebind\n");
  StartInRoom();
  EXPECT_TRUE(LogHas("   execing autoexec.cfg"));
  EXPECT_EQ(Value(vx::Cg_Crosshair), "2");

  Run("exec good");
  EXPECT_EQ(Value(vx::Cg_FPS), "-1");
  EXPECT_EQ(Value(vx::Cg_Debug), "-1");
  EXPECT_EQ(Value(vx::Cg_Fov), "60");
  EXPECT_EQ(Value(vx::Cg_Sensitivity), "2");
  EXPECT_TRUE(LogHas("   good.cfg line 2: Unknown command: nosuchcommand"));
  EXPECT_TRUE(LogHas("   good.cfg line 5: line of 1048576 characters skipped (at most 1024)"));

  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"exec nul", "   exec nul.cfg: not a text file (it holds NUL bytes), not run"},
      {"exec missing", "   exec missing.cfg: file not found"},
      {"exec ../outside", "   exec: ../outside is not a file name inside the game folders"},
      {"exec /etc/passwd", "   exec: /etc/passwd is not a file name inside the game folders"},
      {"exec", "   Usage: exec <file>"},
      {"exec loop",
       "   exec loop.cfg: scripts nested 16 deep (a script that runs itself?), stopped"},
  };
  for (const Case& c : cases) {
    Run(c.line);
    EXPECT_TRUE(LogHas(c.answer)) << c.line << "\n" << Log();
  }
  EXPECT_EQ(Value(vx::Cg_FPS), "-1");  // the NUL file ran nothing
  // A single message for the entire nest: reaching the limit stops all the levels instead of
  // letting each one report.
  EXPECT_EQ(
      CountLines("   exec loop.cfg: scripts nested 16 deep (a script that runs itself?), stopped"),
      1u);
  // A key whose script rebinds it and runs itself: one message per press.
  Run("bind x \"exec rebind\"");
  // Each press starts a nest that rebinds the very key being handled, so two presses must give two
  // messages and no more.
  Tap('X');
  Tap('X');
  EXPECT_EQ(CountLines("   exec rebind.cfg: scripts nested 16 deep (a script that runs itself?), "
                       "stopped"),
            2u);
  EXPECT_EQ(vx::Bindings().commands['X'], "exec rebind");
  // The depth has to return to 0 after a stopped nest, or later scripts would start out closer to
  // the limit of 16.
  EXPECT_EQ(vx::Bindings().execDepth, 0);
}

TEST_F(BindingsTest, ViewposAndSetviewposUseTheLevelFilesCoordinates) {
  StartInRoom();
  // Level (x, y, z) becomes engine (x, z, -y), so (100, -200, 40) turns into (100, 40, 200).
  Run("setviewpos 100 -200 40 30");
  const vx::TCamera& camera = *vx::Camera();
  EXPECT_FLOAT_EQ(camera.Position.x, 100.0f);
  EXPECT_FLOAT_EQ(camera.Position.y, 40.0f);  // level z is the engine's up
  EXPECT_FLOAT_EQ(camera.Position.z, 200.0f);
  // The camera keeps this yaw one full turn lower than MapAngleToYaw gives it; the direction is
  // the same.
  EXPECT_FLOAT_EQ(camera.Yaw, vx::MapAngleToYaw(30.0f) - 360.0f);
  Run("viewpos");
  // The reverse conversion has to give back the typed numbers, including the plain angle 30.
  EXPECT_TRUE(LogHas("   (100 -200 40) : 30")) << Log();
  for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>>{
           {"setviewpos 1 2", "   Usage: setviewpos <x> <y> <z> [yaw]"},
           {"setviewpos 1 2 nan", "   setviewpos: nan is not a coordinate"},
           {"setviewpos 1 2 1e30", "   setviewpos: 1e30 is not a coordinate"},
           {"pos 1 2 3",
            "   pos takes no arguments: it puts the player back at the start; "
            "setviewpos <x> <y> <z> [yaw] puts the player at a position"}}) {
    Run(line);
    EXPECT_TRUE(LogHas(answer)) << line;
  }
  // Still 100, so the refused lines moved nothing: x was not set to 1 before the bad z was
  // noticed, and "pos" with arguments did not return the player to the start at 16.
  EXPECT_FLOAT_EQ(vx::Camera()->Position.x, 100.0f);
}

TEST_F(BindingsTest, TheDefaultGameKeepsOneSettingsFileHoweverItStarts) {
  // An earlier version kept the launcher's start (-game Main) in Main/.
  WriteFile("Main/Cvars.ini", "[Cg_Fov]\nValue=70\n");
  WriteFile("Main/Bindings.cfg", "bind q \"+forward\"\n");
  // Naming the default game explicitly must lead to the same files as naming none, so its settings
  // are moved from Main/ to the base folder and their values are used in this very start.
  ASSERT_TRUE(Start({"-game", "Main"}));
  EXPECT_EQ(Value(vx::Cg_Fov), "70");
  EXPECT_EQ(vx::Bindings().commands['Q'], "+forward");
  EXPECT_TRUE(LogHas("   Cvars.ini of the default game moved from Main/ to " + base.string()));
  Run("cg_fov 80");
  Stop();
  EXPECT_FALSE(std::filesystem::exists(base / "Main/Cvars.ini"));
  // The change made after the move is saved in the base folder, and the check above shows that no
  // second copy is left in Main/.
  EXPECT_NE(ReadBack("Cvars.ini").find("Value=80"), std::string::npos);
  // A start without -game reads the same file.
  ASSERT_TRUE(Start());
  EXPECT_EQ(Value(vx::Cg_Fov), "80");
  // The bindings file was moved along with the cvars, so its key is found without -game too.
  EXPECT_EQ(vx::Bindings().commands['Q'], "+forward");
}

}  // namespace
