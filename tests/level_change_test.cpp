// Level changes on a headless engine: the map change delay, missing maps,
// the level shot lookup, the player start (crouched under a low ceiling,
// standing otherwise), fog, the loading progress bar, the console commands
// that change, close and re-enter a level, and the shader contents the
// player touches.
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/textures.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/loading_progress.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"
#include "tests/image_fixtures.h"

namespace {

using bsptest::Block;
using vx::Vec3;

constexpr float kRest = 1.0f / 32.0f;

// A start at engine (0, 24, 0) looking along the level angle 90.
const std::string kStart =
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 24\"\n\"angle\" \"90\"\n}\n";

Block Floor() { return {{-512, -64, -512}, {512, 0, 512}}; }

class LevelChange : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    vx::CancelMapChange();
    WriteSettings();
    MakeGameFolder("Main");
  }

  void TearDown() override {
    if (ownsShaders_) vx::SetLevelShaders(nullptr);
    EngineTest::TearDown();
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }

  // Main/maps/<name>.bsp made of blocks (texture 0 is solid).
  void WriteBlockLevel(const std::string& name, std::vector<Block> blocks,
                       std::vector<bsptest::LevelDescription::Texture> textures = {},
                       const std::string& entities = kStart) const {
    textures.insert(textures.begin(), {"textures/test/solid", 0, 1});
    const bsptest::WrittenLevel file = bsptest::WriteLevel(
        bsptest::BlockLevel(blocks, textures, entities), bsptest::Variant::IBSP47);
    WriteFile("Main/maps/" + name + ".bsp", std::string(file.bytes.begin(), file.bytes.end()));
  }

  void WriteTGA(const std::string& relative, uint32_t width) const {
    imgtest::TGASpec layout;
    layout.width = width;
    layout.height = 2;
    const imgtest::Bytes bytes = imgtest::MakeTGA(layout, imgtest::Pattern);
    WriteFile(relative, std::string(bytes.begin(), bytes.end()));
  }

  // A level shader manager for Main, when the start-up made none.
  void UseLevelShaders() {
    if (vx::LevelShaders()) return;
    vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(base.string() + "/Main/"));
    ownsShaders_ = true;
  }

  // Idle calls for `seconds` of frame time (an idle call may handle a
  // window message instead of drawing a frame).
  void RunFor(double seconds) {
    const double until = vx::Timer()->elapsed + seconds;
    while (vx::Timer()->elapsed < until) Frames(1);
  }

  static void Load(const std::string& name) {
    vx::RequestMapChange(name);
    vx::LoadMap();
  }

  bool ownsShaders_ = false;
};

TEST_F(LevelChange, AChangeWithADelayLoadsAfterThatMuchFrameTime) {
  WriteBlockLevel("room", {Floor()});
  ASSERT_TRUE(Start());
  vx::RequestMapChange("room");
  vx::EditLevelChange().pending.delay = 2.5f;
  vx::Timer()->frameTime = 0.5;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(vx::CheckMapChange()) << i;
    EXPECT_FALSE(vx::World().mapLoaded);
  }
  EXPECT_TRUE(vx::CheckMapChange());
  EXPECT_TRUE(vx::World().mapLoaded);
  EXPECT_FALSE(vx::LevelChange().pending.pending);
  EXPECT_EQ(vx::World().currentMapName, "room");
  EXPECT_TRUE(vx::World().worldActive);
  EXPECT_FALSE(vx::CheckMapChange());
}

TEST_F(LevelChange, AMissingMapIsLoggedAndDropped) {
  WriteBlockLevel("room", {Floor()});
  ASSERT_TRUE(Start());
  Load("room");
  ASSERT_TRUE(vx::World().mapLoaded);
  Load("nowhere");
  EXPECT_TRUE(LogHas("   Map not found: nowhere"));
  EXPECT_FALSE(vx::LevelChange().pending.pending);
  EXPECT_TRUE(vx::World().mapLoaded);  // the level in play stays
  EXPECT_EQ(vx::World().currentMapName, "room");
}

TEST_F(LevelChange, TheLevelShotFallsBackToUnknownmap) {
  WriteBlockLevel("room", {Floor()});
  WriteBlockLevel("shot", {Floor()});
  WriteBlockLevel("menushot", {Floor()});
  WriteTGA("Main/levelshots/unknownmap.tga", 4);
  WriteTGA("Main/levelshots/shot.tga", 8);
  WriteTGA("Main/gfx/menus/levelshots/menushot.tga", 16);
  ASSERT_TRUE(Start());
  const auto shotWidth = [] {
    const uint32_t id = vx::LevelChange().levelShotTexture;
    return id < vx::TextureState().sizes.size() ? vx::TextureState().sizes[id].Width : 0u;
  };
  for (const auto& [map, width] :
       std::vector<std::pair<std::string, uint32_t>>{{"shot", 8}, {"menushot", 16}, {"room", 4}}) {
    SCOPED_TRACE(map);
    Load(map);
    ASSERT_TRUE(vx::World().mapLoaded);
    ASSERT_NE(vx::LevelChange().levelShotTexture, 0u);
    EXPECT_EQ(shotWidth(), width);
  }
  EXPECT_EQ(vx::LevelChange().loadingBackgroundTexture, 0u);
}

TEST_F(LevelChange, ThePlayerStartsStandingOrCrouchedUnderALowCeiling) {
  WriteBlockLevel("open", {Floor()});
  WriteBlockLevel("low", {Floor(), {{-512, 80, -512}, {512, 200, 512}}});
  ASSERT_TRUE(Start());
  vx::TCamera& camera = *vx::Camera();

  Load("open");
  ASSERT_TRUE(vx::World().mapLoaded);
  EXPECT_EQ(vx::PlayerMotion().size, vx::kStandingSize);
  EXPECT_EQ(camera.MaxSpeed, vx::kWalkSpeed);
  EXPECT_EQ(camera.Position, (Vec3{0, 24 + 29, 0}));
  EXPECT_EQ(camera.Yaw, 0.0f);  // 90 - the start's angle
  EXPECT_EQ(camera.Pitch, 0.0f);

  Load("low");
  ASSERT_TRUE(vx::World().mapLoaded);
  EXPECT_EQ(vx::PlayerMotion().size, vx::kCrouchingSize);
  EXPECT_EQ(camera.MaxSpeed, vx::kCrouchSpeed);
  EXPECT_EQ(camera.Position, (Vec3{0, 24, 0}));

  // Frames keep the player crouched there, resting on the floor.
  RunFor(1.0);
  EXPECT_EQ(vx::PlayerMotion().size, vx::kCrouchingSize);
  EXPECT_NEAR(camera.Position.y, 16 + kRest, 0.01f);
}

TEST_F(LevelChange, FramesLandThePlayerAndTheKeysMoveIt) {
  WriteBlockLevel("room", {Floor(), {{100, 0, -512}, {512, 40, 512}}});
  ASSERT_TRUE(Start());
  Load("room");
  ASSERT_TRUE(vx::World().mapLoaded);
  vx::TCamera& camera = *vx::Camera();
  RunFor(1.0);
  EXPECT_NEAR(camera.Position.y, 45 + kRest, 0.01f);
  // Looking along +x, holding W for two seconds walks into the 40-unit step
  // and stops in front of it.
  camera.Yaw = 90;
  vx::SetKeyDown('W', true);
  RunFor(2.0);
  vx::SetKeyDown('W', false);
  EXPECT_GT(camera.Position.x, 70.0f);
  EXPECT_LT(camera.Position.x, 92.0f);
  EXPECT_NEAR(camera.Position.y, 45 + kRest, 0.01f);
  EXPECT_FALSE(vx::IsBlocked(camera.Position, camera.Position, {8, 45, 8}));
}

TEST_F(LevelChange, ConsoleCommandsChangeCloseAndReenterTheLevel) {
  WriteBlockLevel("room", {Floor()});
  ASSERT_TRUE(Start());
  Run("map nowhere");
  EXPECT_TRUE(LogHas("   nowhere doesn`t exist"));
  EXPECT_FALSE(vx::LevelChange().pending.pending);

  // A line typed into the console runs one frame, which loads the level.
  Run("map room");
  ASSERT_TRUE(vx::World().mapLoaded);
  EXPECT_FALSE(vx::LevelChange().pending.pending);

  vx::RequestMapChange("room");
  vx::EditLevelChange().pending.delay = 60.0f;
  Run("map elsewhere");  // ignored while a change is pending, without a word
  EXPECT_FALSE(LogHas("   elsewhere doesn`t exist"));
  EXPECT_EQ(vx::LevelChange().pending.mapName, "room");
  vx::EditLevelChange().pending.delay = 0.0f;
  for (int i = 0; i < 10 && vx::LevelChange().pending.pending; ++i) Frames(1);
  EXPECT_FALSE(vx::LevelChange().pending.pending);
  ASSERT_TRUE(vx::World().mapLoaded);
  Run("map");
  EXPECT_TRUE(LogHas("      Current Map: room"));  // the message has its own three blanks

  // Back to the start raised by 40, standing; the command's frame skips
  // collision, so the player has not fallen yet.
  vx::Camera()->Position = {300, 200, 300};
  vx::SetPlayerSize(vx::kCrouchingSize);
  Run("pos");
  EXPECT_EQ(vx::Camera()->Position, (Vec3{0, 64, 0}));
  EXPECT_EQ(vx::PlayerMotion().size, vx::kStandingSize);
  EXPECT_FALSE(vx::World().skipCollisionOnce);

  Run("noclip");
  EXPECT_TRUE(LogHas("   Noclip ON"));
  EXPECT_FALSE(vx::World().collisionOn);
  Run("noclip");
  EXPECT_TRUE(vx::World().collisionOn);

  Run("closemap");
  EXPECT_TRUE(LogHas("   Closed room"));
  EXPECT_FALSE(vx::World().mapLoaded);
  EXPECT_FALSE(vx::World().worldActive);
  Run("closemap");
  EXPECT_TRUE(LogHas("   No map open"));
}

TEST_F(LevelChange, TexturesGoWithTheirLevelAndWithTheirGame) {
  bsptest::LevelDescription room =
      bsptest::BlockLevel({Floor()}, {{"textures/test/wall", 0, 1}}, kStart);
  room.lightmaps.assign(2, bsptest::Bytes(128 * 128 * 3, 200));
  const bsptest::WrittenLevel file = bsptest::WriteLevel(room, bsptest::Variant::IBSP46);
  WriteFile("Main/maps/room.bsp", std::string(file.bytes.begin(), file.bytes.end()));
  WriteTGA("Main/textures/test/wall.tga", 4);
  MakeGameFolder("other");
  ASSERT_TRUE(Start());
  const auto alive = [](const std::vector<uint32_t>& textures) {
    int count = 0;
    for (const uint32_t texture : textures) count += vx::gl::glIsTexture(texture) == GL_TRUE;
    return count;
  };

  Load("room");
  ASSERT_TRUE(vx::World().mapLoaded);
  const std::vector<uint32_t> lightmaps = vx::Level()->lightmaps;
  ASSERT_EQ(alive(lightmaps), 2);
  Run("closemap");
  EXPECT_EQ(alive(lightmaps), 0);

  Load("room");
  ASSERT_TRUE(vx::World().mapLoaded);
  std::vector<uint32_t> cached;
  for (const int32_t texture : vx::LevelShaders()->TextureCache().Values())
    if (texture > 0) cached.push_back(static_cast<uint32_t>(texture));
  ASSERT_FALSE(cached.empty());
  ASSERT_EQ(alive(cached), static_cast<int>(cached.size()));
  Run("game other");
  ASSERT_EQ(vx::GameFolder(), "other");
  EXPECT_EQ(vx::Level()->shaderManager, vx::LevelShaders());
  // The new managers may have been given the freed names again.
  for (const auto* manager : {vx::LevelShaders(), vx::InterfaceShaders()})
    for (const int32_t texture : manager->TextureCache().Values())
      std::erase(cached, static_cast<uint32_t>(texture));
  EXPECT_EQ(alive(cached), 0);
}

// The level-wide fog: a Return to Castle Wolfenstein level's first fog
// volume with fog parameters, or the sky shader's fog; a Quake III level's
// fog volumes fog only what lies in them.
TEST_F(LevelChange, FogComesFromTheLevelsFogShader) {
  WriteFile("Main/scripts/fog.shader",
            "textures/fog/near\n{\n fogparms ( 0.25 0.5 0.75 ) 300\n}\n"
            "textures/fog/none\n{\n fogparms ( 1 1 1 ) 1\n}\n"
            "textures/fog/sky\n{\n skyparms - 512 -\n fogparms ( 0.25 0.5 0.75 ) 300\n}\n");
  ASSERT_TRUE(Start());
  UseLevelShaders();
  struct Case {
    const char* map;
    bsptest::Variant variant;
    const char* fogName;
    bool skyFog;
    bool on;
  };
  const Case cases[] = {{"wolf", bsptest::Variant::IBSP47, "textures/fog/near", false, true},
                        {"thin", bsptest::Variant::IBSP47, "textures/fog/none", false, false},
                        {"quake", bsptest::Variant::IBSP46, "textures/fog/near", false, false},
                        {"quakesky", bsptest::Variant::IBSP46, "textures/fog/none", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    // A fog volume (effect) naming the fog shader, which a fog brush also
    // uses as its texture.
    std::vector<bsptest::LevelDescription::Texture> textures = {{"textures/test/solid", 0, 1},
                                                                {c.fogName, 0, 64}};
    if (c.skyFog) textures.push_back({"textures/fog/sky", 0, 0});
    bsptest::LevelDescription level = bsptest::BlockLevel({Floor()}, textures, kStart);
    level.effects = {{c.fogName, 0, 0}};
    const bsptest::WrittenLevel file = bsptest::WriteLevel(level, c.variant);
    WriteFile(std::string("Main/maps/") + c.map + ".bsp",
              std::string(file.bytes.begin(), file.bytes.end()));
    vx::fs::ResetCache();
    Load(c.map);
    ASSERT_TRUE(vx::World().mapLoaded);
    EXPECT_EQ(vx::LevelChange().fog.On, c.on);
    if (!c.on) continue;
    EXPECT_EQ(vx::LevelChange().fog.Distance, 300.0L);
    float clear[4] = {0, 0, 0, 0};
    vx::gl::glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    // Closing the level brings the engine's clear colour back.
    Run("closemap");
    Frames(1);
    vx::gl::glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], vx::Window().clearColour[0]);
    EXPECT_FLOAT_EQ(clear[2], vx::Window().clearColour[2]);
  }
}

TEST_F(LevelChange, TheProgressBarShowsThePercentage) {
  ASSERT_TRUE(Start());
  vx::SetLoadingMessage("Loading Faces");
  const int w = vx::Window().width;
  vx::gl::glClearColor(1, 1, 1, 1);
  vx::gl::glClear(GL_COLOR_BUFFER_BIT);
  vx::DrawLoadingProgress(50.0f);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * vx::Window().height * 3);
  vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  vx::gl::glReadPixels(0, 0, w, vx::Window().height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // Dark blue over the first half of the bar, the grey frame after it.
  const vxtest::Rgb done = PixelAt(pixels, w, w / 4 + 5, 14);
  const vxtest::Rgb left = PixelAt(pixels, w, w * 3 / 4 - 5, 14);
  EXPECT_EQ(done.r, 0);
  EXPECT_NEAR(done.b, 128, 1);
  EXPECT_NEAR(left.r, 128, 1);
  EXPECT_NEAR(left.b, 128, 1);
}

TEST_F(LevelChange, TheShaderInFrontOfThePlayerMarksLaddersAndWater) {
  WriteFile("Main/scripts/test.shader",
            "textures/test/ladder\n{\n surfaceparm ladder\n}\n"
            "textures/test/water\n{\n surfaceparm water\n}\n");
  // Walls 8.5 units east (ladder) and west (water) of the start.
  WriteBlockLevel(
      "walls", {Floor(), {{8.5f, 0, -64}, {40, 200, 64}, 1}, {{-40, 0, -64}, {-8.5f, 200, 64}, 2}},
      {{"textures/test/ladder", 0, 1}, {"textures/test/water", 0, 1}});
  ASSERT_TRUE(Start());
  UseLevelShaders();
  Load("walls");
  ASSERT_TRUE(vx::World().mapLoaded);
  vx::TCamera& camera = *vx::Camera();
  camera.Position = {0, 45 + kRest, 0};
  struct Case {
    float yaw;
    bool ladder, water;
  };
  for (const Case& c : {Case{90, true, false}, Case{270, false, true}, Case{0, false, false}}) {
    SCOPED_TRACE(c.yaw);
    camera.Yaw = c.yaw;
    vx::UpdateWaterAndLadder(camera);
    EXPECT_EQ(vx::PlayerMotion().onLadder, c.ladder);
    EXPECT_EQ(vx::PlayerMotion().inWater, c.water);
  }
}

}  // namespace

namespace {

TEST_F(LevelChange, TheFarPlaneFollowsTheLevelAndTheFieldOfViewAppliesAtOnce) {
  // A floor 3000 wide: view distance 3 x 3000.
  WriteBlockLevel("wide", {{{-1500, -64, -1500}, {1500, 0, 1500}}});
  ASSERT_TRUE(Start());
  Run("map wide");
  ASSERT_TRUE(vx::World().mapLoaded);
  EXPECT_GE(vx::LevelState().viewDistance, 9000.0f);
  EXPECT_FLOAT_EQ(vx::Window().farPlane, vx::LevelState().viewDistance);
  float projection[16] = {};
  const auto farOfProjection = [&] {
    vx::gl::glMatrixMode(GL_PROJECTION);
    vx::gl::glGetFloatv(GL_PROJECTION_MATRIX, projection);
    vx::gl::glMatrixMode(GL_MODELVIEW);
    // With near n and far f: m[10] = -(f + n) / (f - n), m[14] = -2fn / (f - n).
    return projection[14] / (projection[10] + 1.0f);
  };
  EXPECT_NEAR(farOfProjection(), vx::LevelState().viewDistance,
              vx::LevelState().viewDistance * 1e-3f);

  Run("cg_fov 90");
  EXPECT_EQ(vx::Window().fieldOfView, 90);
  vx::gl::glMatrixMode(GL_PROJECTION);
  vx::gl::glGetFloatv(GL_PROJECTION_MATRIX, projection);
  vx::gl::glMatrixMode(GL_MODELVIEW);
  EXPECT_NEAR(projection[5], 1.0f, 1e-4f);  // cot(45 degrees)

  Run("closemap");
  EXPECT_FLOAT_EQ(vx::Window().farPlane, 4000.0f);
  EXPECT_NEAR(farOfProjection(), 4000.0f, 5.0f);
}

TEST_F(LevelChange, NewcomersAreToldHowToFindAndLoadALevel) {
  WriteBlockLevel("room", {Floor()});
  // A second level whose name is in other letter case.
  bsptest::WrittenLevel file =
      bsptest::WriteLevel(bsptest::BlockLevel({Floor()}, {{"textures/test/solid", 0, 1}}, kStart),
                          bsptest::Variant::IBSP46);
  WriteFile("Main/maps/Hall.BSP", std::string(file.bytes.begin(), file.bytes.end()));
  ASSERT_TRUE(Start({"-map", "nowhere", "-game", "nogame"}));
  EXPECT_TRUE(LogHas("   -map nowhere: no such level; type maps to list the levels.")) << Log();
  EXPECT_NE(Log().find("   Game folder not found: nogame; -game ignored"), std::string::npos);
  EXPECT_TRUE(LogHas("   No level loaded: type map <name> to load one; maps lists the levels."));
  Run("maps");
  EXPECT_TRUE(LogHas("   Levels (2), load one with map <name>:")) << Log();
  EXPECT_TRUE(LogHas("     hall  room"));
  Run("help");
  EXPECT_NE(Log().find("Controls: W S A D move"), std::string::npos);
}

TEST_F(LevelChange, ATextMapThatCannotLoadLeavesTheLevelShown) {
  WriteBlockLevel("room", {Floor()});
  WriteFile("Main/maps/game/sketch.map", "{\n}\n");
  ASSERT_TRUE(Start());
  Run("map room");
  ASSERT_TRUE(vx::World().mapLoaded);
  Run("map sketch");
  for (int i = 0; i < 3; ++i) Frames(1);
  EXPECT_TRUE(vx::World().mapLoaded);
  EXPECT_EQ(vx::World().currentMapName, "room");
}

class NoGameData : public vxtest::EngineTest {};

TEST_F(NoGameData, StartUpSaysWhatToInstall) {
  WriteSettings();
  ASSERT_TRUE(Start());
  EXPECT_NE(Log().find("   No Main folder beside the engine"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Install openarena-data, or point Main at a Quake III-format game folder"),
            std::string::npos);
}

}  // namespace
