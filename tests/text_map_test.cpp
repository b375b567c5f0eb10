// Text map levels on a headless engine: a room of six brushes loads through
// "map", draws its walls, floor and ceiling seen from the player start,
// holds the player; broken and oversized files keep the level before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/game_fs.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/world/brush_geometry.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/map_level.h"
#include "tests/engine_fixture.h"
#include "tests/image_fixtures.h"
#include "tests/map_text.h"

namespace {

using vx::Vec3;

class TextMap : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    vx::CancelMapChange();
    WriteSettings();
    MakeGameFolder("Main");
    WriteTexture("textures/test/red", {220, 0, 0, 255});
    WriteTexture("textures/test/green", {0, 200, 0, 255});
    WriteTexture("textures/test/blue", {0, 0, 240, 255});
  }

  void TearDown() override {
    EngineTest::TearDown();
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }

  void WriteTexture(const std::string& name, const imgtest::Rgba& colour) const {
    const imgtest::Bytes tga =
        imgtest::MakeTGA(imgtest::TGASpec{2, 32, 8, 8}, [&](uint32_t, uint32_t) { return colour; });
    WriteFile("Main/" + name + ".tga", std::string(tga.begin(), tga.end()));
  }

  // The room: red walls, green floor, blue ceiling, 512 x 512 x 192; the
  // start stands on the floor 128 units south of the middle, facing north.
  // `extra` primitives join the world entity.
  void WriteRoom(const std::string& name, const std::string& extra = "") const {
    WriteFile(
        "Main/maps/game/" + name + ".map",
        "Version 2\n" +
            vx::test::Entity("\"classname\" \"worldspawn\"\n",
                             vx::test::RoomBrushes(256, 192, "textures/test/red",
                                                   "textures/test/green", "textures/test/blue") +
                                 extra) +
            vx::test::Entity("\"classname\" \"info_player_start\"\n"
                             "\"origin\" \"0 -128 0\"\n\"angle\" \"90\"\n"));
  }

  bool LogContains(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // A pixel at a fraction of the window, from the bottom left.
  static vxtest::Rgb At(const std::vector<uint8_t>& pixels, float fx, float fy) {
    return PixelAt(pixels, vx::Window().width, static_cast<int>(fx * vx::Window().width),
                   static_cast<int>(fy * vx::Window().height));
  }
};

bool Mostly(const vxtest::Rgb& c, int r, int g, int b) {
  return std::abs(c.r - r) < 40 && std::abs(c.g - g) < 40 && std::abs(c.b - b) < 40;
}

TEST_F(TextMap, RoomOfSixBrushesDrawsAroundThePlayerAndHoldsHim) {
  // A brush of three planes is reported and the rest of the room loads.
  WriteRoom("room",
            "{\n brushDef3\n {\n"
            "  ( 0 0 1 -8 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"textures/test/red\" 0 0 0\n"
            " }\n}\n");
  ASSERT_TRUE(Start());
  Run("map room");
  ASSERT_TRUE(vx::World().mapLoaded) << Log();
  EXPECT_EQ(vx::World().currentMapName, "room");
  EXPECT_TRUE(LogContains("room.map line 70: brush not drawn: fewer than four planes")) << Log();
  EXPECT_TRUE(LogContains("brushes = 6, patches = 0, triangles = 72")) << Log();
  EXPECT_EQ(vx::Level()->brushes.size(), 6u);
  EXPECT_EQ(vx::Level()->faces.size(), 6u);  // one material per brush

  // Standing on the floor at file (0, -128), i.e. engine (0, y, 128).
  vx::TCamera& camera = *vx::Camera();
  EXPECT_EQ(camera.Position.x, 0.0f);
  EXPECT_EQ(camera.Position.z, 128.0f);
  EXPECT_EQ(vx::PlayerMotion().size, vx::kStandingSize);
  Frames(20);
  EXPECT_NEAR(camera.Position.y, vx::kStandingSize.y, 2.0f) << "landed on the floor";

  camera.Pitch = 0.0f;
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  EXPECT_TRUE(Mostly(At(pixels, 0.5f, 0.5f), 220, 0, 0)) << "the north wall ahead";
  EXPECT_TRUE(Mostly(At(pixels, 0.5f, 0.1f), 0, 200, 0)) << "the floor below";
  EXPECT_TRUE(Mostly(At(pixels, 0.5f, 0.95f), 0, 0, 240)) << "the ceiling above";
  EXPECT_TRUE(Mostly(At(pixels, 0.02f, 0.5f), 220, 0, 0)) << "walls left and right";
  EXPECT_TRUE(Mostly(At(pixels, 0.98f, 0.5f), 220, 0, 0));

  // The walls stop a walk; noclip lets it through.
  const Vec3 extents{vx::kStandingSize.x, vx::kStandingSize.y, vx::kStandingSize.z};
  const vx::TTraceResult trace =
      vx::TraceBox(camera.Position, {0, camera.Position.y, -1000}, extents);
  EXPECT_LT(trace.Fraction, 1.0f);
  EXPECT_NEAR(trace.End.z, -256.0f + extents.z, 0.1f);
  EXPECT_FALSE(vx::IsBlocked(camera.Position, camera.Position, extents));
}

TEST_F(TextMap, AMapThatDoesNotLoadKeepsTheLevelBefore) {
  WriteRoom("room");
  WriteFile("Main/maps/game/junk.map",
            "{\n\"classname\" \"worldspawn\"\n{\n brushDef3\n {\n ( 0 0 1 x");
  ASSERT_TRUE(Start());
  Run("map room");
  ASSERT_TRUE(vx::World().mapLoaded) << Log();
  const vx::TQuake3BSP* before = vx::Level();

  Run("map junk");
  EXPECT_TRUE(LogContains("junk.map line 6: 'x' is not a number")) << Log();
  EXPECT_TRUE(LogContains("junk.map (no brush or patch to draw)")) << Log();
  EXPECT_TRUE(vx::World().mapLoaded);
  EXPECT_EQ(vx::Level(), before);
  EXPECT_EQ(vx::World().currentMapName, "room");
  EXPECT_FALSE(vx::LevelChange().pending.pending);

  // 100 MB is refused from its size, before a byte of it is read.
  const std::filesystem::path huge = base / "Main/maps/game/huge.map";
  std::ofstream(huge).put('{');
  std::filesystem::resize_file(huge, 100u << 20);
  Run("map huge");
  EXPECT_TRUE(LogContains("huge.map (104857600 bytes; text maps may have 32 MB)")) << Log();
  EXPECT_EQ(vx::Level(), before);
  EXPECT_TRUE(vx::World().mapLoaded);
}

TEST(TextMapLevel, LevelHoldsOnlyWholeTrianglesOfTheList) {
  // Seven vertices in one primitive: two triangles and a vertex left over.
  vx::TD3Map map;
  map.materials = {"textures/test/red"};
  map.vertices.resize(7);
  for (size_t i = 0; i < map.vertices.size(); ++i)
    map.vertices[i].position = {static_cast<float>(i % 3), static_cast<float>(i / 3), 0.0f};
  map.objects.resize(1);
  vx::TD3Primative patch;
  patch.kind = vx::kD3PatchDef2;
  patch.vertexCount = 7;
  patch.built = true;
  map.objects[0].primitives.push_back(patch);
  vx::TQuake3BSP level;
  ASSERT_TRUE(vx::BuildMapLevel(map, level, {.uploadTextures = false}));
  ASSERT_EQ(level.faces.size(), 1u);
  EXPECT_EQ(level.faces[0].meshVertexCount, 6);
  EXPECT_EQ(level.textures[0].name, "textures\\test\\red");
  EXPECT_EQ(level.leafs.size(), 2u);  // the collision leaf and the patch's
  EXPECT_EQ(level.leafs[1].leafFaceCount, 1);

  map.vertices.resize(2);
  map.objects.clear();
  vx::TQuake3BSP untouched;
  untouched.faces.resize(3);
  EXPECT_FALSE(vx::BuildMapLevel(map, untouched, {.uploadTextures = false}));
  EXPECT_EQ(untouched.faces.size(), 3u);
}

}  // namespace
