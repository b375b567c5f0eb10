// Scripts in the running engine: a level inside a .pk3 finds its ".ai" and
// ".script" beside it, the spawn and playerstart events run around the
// entity spawn, script triggers resolve their blocks, a scripted change to
// a missing level is reported and the engine goes on, the sound scripts
// load at start-up and the cut-scene letterbox is drawn. One test runs a
// fixture game folder through the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/entities/scripts.h"
#include "engine/platform/game_fs.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_state.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"
#include "tests/file_fixtures.h"

namespace {

namespace stdfs = std::filesystem;

const std::string kEntities =
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 24\"\n\"angle\" \"90\"\n}\n"
    "{\n\"classname\" \"target_script_trigger\"\n\"targetname\" \"starter\"\n"
    "\"ainame\" \"player\"\n\"target\" \"go\"\n}\n";

// The AI script: spawn and playerstart note themselves through the camera
// flight's name; "go" asks for a level that does not exist.
const std::string kAI =
    "player\n{\n  spawn\n  {\n    accum 0 set 1\n  }\n  playerstart\n  {\n"
    "    accum 0 inc 10\n  }\n  trigger go\n  {\n    changelevel nowhere\n  }\n}\n";
const std::string kLevelScript =
    "door\n{\n  spawn\n  {\n    playsound guard_alert\n    startcam intro\n  }\n}\n";
const std::string kCamera =
    "{\n time 30\n camera_fixed\n {\n  startpos ( 0 0 100 )\n  endpos ( 0 0 100 )\n }\n"
    " target_fixed\n {\n  startpos ( 0 100 0 )\n  endpos ( 0 100 0 )\n }\n}\n";

std::string LevelFile() {
  const bsptest::WrittenLevel file =
      bsptest::WriteLevel(bsptest::BlockLevel({{{-512, -64, -512}, {512, 0, 512}}},
                                              {{"textures/test/solid", 0, 1}}, kEntities),
                          bsptest::Variant::IBSP46);
  return std::string(file.bytes.begin(), file.bytes.end());
}

class ScriptLevels : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    vx::CancelMapChange();
    WriteSettings();
    MakeGameFolder("Main");
    filetest::WriteArchive(base / "Main" / "pak0.pk3", {{"maps/castle.bsp", LevelFile()},
                                                        {"maps/castle.ai", kAI},
                                                        {"maps/castle.script", kLevelScript}});
    WriteFile("Main/cameras/intro.camera", kCamera);
    WriteFile("Main/sound/scripts/filelist.txt", "castle.sounds\nmissing.sounds\n");
    WriteFile("Main/sound/scripts/castle.sounds", "guard_alert\n{\n sound sound/alert.wav\n}\n");
  }
  void TearDown() override {
    EngineTest::TearDown();
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }
  size_t LineAt(const std::string& line) const { return Log().find("\n   " + line + "\n"); }
};

TEST_F(ScriptLevels, ArchiveLevelRunsItsScriptsAroundTheSpawn) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   Sound Scripts: 1"));
  EXPECT_TRUE(LogHas("   Sounds Listed: 1"));
  Run("map castle");
  Frames(2);
  ASSERT_TRUE(vx::World().mapLoaded);
  ASSERT_TRUE(vx::Scripts().Level.Loaded);
  EXPECT_TRUE(LogHas("   Script Types: 2"));
  EXPECT_TRUE(LogHas("   Camera Scripts Loaded: 1"));
  // The scripts loaded before the entities spawned.
  const size_t scripts = LineAt("Script Types: 2");
  const size_t spawned = Log().find("Spawned ");
  ASSERT_NE(spawned, std::string::npos);
  EXPECT_LT(scripts, spawned);
  // spawn (set 1), then playerstart (inc 10).
  EXPECT_EQ(vx::Scripts().Level.Items[0].Accums[0].Value, 11);
  // The start-up loaded the game's sound scripts for playsound.
  EXPECT_EQ(vx::SoundScriptLookup("GUARD_ALERT"), "sound/alert.wav");

  // target_script_trigger found "trigger go" of "player".
  const vx::TBSPEntity* trigger = nullptr;
  for (const vx::TBSPEntity& entity : vx::Level()->entities)
    if (entity.ClassName == "target_script_trigger") trigger = &entity;
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->TargetRow, 0);
  EXPECT_EQ(trigger->BlockIndex, 2);

  // The cut-scene holds the camera and shows the bars.
  EXPECT_TRUE(vx::Camera()->Scripted);
  EXPECT_EQ(vx::Scripts().Letterbox.State, vx::kLetterboxShown);
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  const vxtest::Rgb bar = PixelAt(pixels, 320, 160, 2);
  EXPECT_LT(bar.r + bar.g + bar.b, 30);

  // Using the trigger asks for a level that does not exist: reported, and
  // the level plays on.
  vx::ActivateScriptBlock(trigger->TargetRow, trigger->BlockIndex);
  Frames(3);
  EXPECT_TRUE(LogHas("   Map not found: nowhere"));
  EXPECT_TRUE(vx::World().mapLoaded);

  // Closing the level ends the cut-scene and empties the scripts.
  Run("closemap");
  EXPECT_FALSE(vx::Camera()->Scripted);
  EXPECT_FALSE(vx::Scripts().Level.Loaded);
  EXPECT_EQ(vx::Scripts().Letterbox.State, vx::kLetterboxNone);
}

// The real program on a fixture game folder: a level whose spawn event
// changes to a missing level, waits with bad numbers, triggers itself and
// starts a camera without points; the program keeps running and quits.
TEST(ScriptProgram, FixtureGameThroughTheRealProgram) {
  const stdfs::path folder =
      stdfs::temp_directory_path() / ("vexlar-scripts-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  stdfs::copy_file(VEXLAR_APP, folder / "vexlarapp");
  std::ofstream(folder / "Settings.ini") << "[Display]\nWidth=320\nHeight=240\nFullScreen=0\n";
  filetest::WriteText(folder / "Main" / "liblist.gam", "[Main]\nGame=Fixture\n");
  filetest::WriteText(folder / "Main" / "maps" / "castle.bsp", LevelFile());
  filetest::WriteText(folder / "Main" / "maps" / "castle.ai",
                      "player\n{\nspawn\n{\nwait -5\nwait 1e30x\ntrigger player loop\n"
                      "startcam empty\nchangelevel nowhere\n}\ntrigger loop\n{\n"
                      "trigger player loop\n}\n}\n");
  filetest::WriteText(folder / "Main" / "cameras" / "empty.camera", "{\n time 0\n}\n");
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string savedAsan = asan ? asan : "";
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the GL driver's allocations
  std::string output;
  // Each line typed also draws a frame: a few frames before the quit.
  std::string input;
  for (int i = 0; i < 8; ++i) input += "pos\n";
  const int code = vxtest::RunProgram(folder, input + "quit\n", {"-map", "castle"}, output);
  if (asan)
    setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  EXPECT_EQ(code, 0) << output;
  for (const char* line : {"   --- Level Script ---", "   Script Types: 1",
                           "   Camera Scripts Loaded: 1", "   Numerical Error: Cant convert 1e30x",
                           "   Error: No Target", "   Map not found: nowhere"})
    EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << output;
  stdfs::remove_all(folder);
}

}  // namespace
