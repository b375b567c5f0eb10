// RoQ videos on level surfaces, drawn by a headless engine and read back as
// pixels: "videomap" shader stages (one video per file, shared by the
// stages that name it, advancing as it plays) and dynamic_roq brush
// entities (their video on the model's faces, its sound placed at the
// model, started and rewound by use, nothing for a missing file).
//
// The level is a floor with brush models lying on it; the player stands on
// the floor and looks straight down at the models' top faces.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/entities/entities.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/cinematics.h"
#include "engine/media/sound_engine.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/platform/window_state.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_state.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"
#include "tests/roq_fixtures.h"

namespace vxtest {
namespace {

using bsptest::Block;

// Cells of the two-colour videos (Y, U, V).
constexpr uint8_t kRed[3] = {76, 85, 255};
constexpr uint8_t kBlue[3] = {29, 255, 107};

// A 16x16 video whose first `redPictures` pictures are red and the rest
// blue; every picture paints all four blocks.
std::vector<uint8_t> RedThenBlueRoQ(int redPictures, int pictures) {
  std::vector<uint8_t> out = RoQHeader();
  PutChunk(out, 0x1002, 0x0202,
           {kRed[0],  kRed[0],  kRed[0],  kRed[0],  kRed[1],  kRed[2],           // cell 0
            kBlue[0], kBlue[0], kBlue[0], kBlue[0], kBlue[1], kBlue[2],          // cell 1
            0,        0,        0,        0,        1,        1,        1, 1});  // entries 0, 1
  for (int i = 0; i < pictures; ++i) {
    const uint8_t entry = i < redPictures ? 0 : 1;
    std::vector<uint8_t> body;
    Put16(body, 0xAA00u);  // four blocks drawn from a 4x4 entry
    body.insert(body.end(), {entry, entry, entry, entry});
    PutChunk(out, 0x1011, 0, body);
  }
  return out;
}

std::string Entity(const std::string& className, const std::string& keys) {
  return "{\n\"classname\" \"" + className + "\"\n" + keys + "}\n";
}

class VideoSurfaces : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings();
    MakeGameFolder("Main");
    WriteBytes(base / "Main" / "video" / "change.roq", RedThenBlueRoQ(6, 300));
  }

  // Main/maps/video.bsp: a floor and two 256-unit models on it, model 1
  // left of the player (negative x) with texture 1, model 2 right with
  // texture 2.
  void WriteLevel(const std::string& entities) const {
    const std::string start =
        Entity("worldspawn", "") +
        Entity("info_player_deathmatch", "\"origin\" \"0 0 24\"\n\"angle\" \"90\"\n");
    const bsptest::WrittenLevel file = bsptest::WriteLevel(
        bsptest::BlockLevel({{{-512, -64, -512}, {512, 0, 512}, 0}},
                            {{"textures/test/solid", 0, 1},
                             {"textures/test/left", 0, 0},
                             {"textures/test/right", 0, 0}},
                            start + entities,
                            {{{-256, 0, -128}, {0, 2, 128}, 1}, {{0, 0, -128}, {256, 2, 128}, 2}}),
        bsptest::Variant::IBSP46);
    WriteFile("Main/maps/video.bsp", std::string(file.bytes.begin(), file.bytes.end()));
  }

  // Loads the level and turns the view straight down.
  void LoadLevel() {
    Run("map video");
    Frames(2);
    ASSERT_TRUE(vx::World().mapLoaded) << Log();
    vx::Camera()->Pitch = 90.0f;
  }

  // The colour of the left and right models seen from above.
  Rgb Left() { return Sample(0.3f); }
  Rgb Right() { return Sample(0.7f); }
  Rgb Sample(float x) {
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    return PixelAt(pixels, vx::Window().width, static_cast<int>(x * vx::Window().width),
                   vx::Window().height / 2);
  }
  static bool IsRed(const Rgb& c) { return c.r > 200 && c.g < 40 && c.b < 40; }
  static bool IsBlue(const Rgb& c) { return c.r < 40 && c.g < 40 && c.b > 200; }

  // Draws frames (`done` draws one) until `done` or two seconds.
  template <typename Done>
  bool DrawUntil(Done done) {
    return StepUntil(done, [] {});
  }

  static int OpenVideos() {
    int n = 0;
    for (const auto& video : vx::Cinematics()) n += video ? 1 : 0;
    return n;
  }
};

TEST_F(VideoSurfaces, VideomapStagesShowOneSharedVideoAsItPlays) {
  WriteFile("Main/scripts/video.shader",
            "textures/test/left\n{\ncull none\n{\nvideomap video/change.roq\n}\n}\n"
            "textures/test/right\n{\ncull none\n{\nvideomap video/change.roq\n}\n}\n");
  WriteLevel(Entity("func_static", "\"model\" \"*1\"\n") +
             Entity("func_static", "\"model\" \"*2\"\n"));
  ASSERT_TRUE(Start());
  LoadLevel();

  // One video for the two stages, looping and playing, without sound.
  ASSERT_EQ(OpenVideos(), 1);
  const vx::TRoQVideo& video = *vx::CinematicAt(0);
  EXPECT_TRUE(video.loop);
  EXPECT_EQ(video.playing, 1);
  EXPECT_EQ(video.channel, -1);
  const vx::TShaderManager& shaders = *vx::LevelShaders();
  const vx::TShader& left = shaders.Items(shaders.FindShader("textures/test/left"));
  const vx::TShader& right = shaders.Items(shaders.FindShader("textures/test/right"));
  EXPECT_NE(video.texture, 0u);
  EXPECT_EQ(left.Layers[0].Textures[0], video.texture);
  EXPECT_EQ(right.Layers[0].Textures[0], video.texture);
  // A videomap is no image: the texture load reports nothing for it.
  EXPECT_EQ(shaders.ErrorCount(), 0) << shaders.Errors()[0].Message;

  EXPECT_TRUE(DrawUntil([&] { return IsRed(Left()); }));
  EXPECT_TRUE(IsRed(Right()));
  // After six pictures the video turns blue on both faces.
  EXPECT_TRUE(DrawUntil([&] { return IsBlue(Left()); }));
  EXPECT_TRUE(IsBlue(Right()));

  // Leaving the level closes the video.
  Run("closemap");
  EXPECT_EQ(OpenVideos(), 0);
}

TEST_F(VideoSurfaces, MissingVideomapFileIsLoggedAndTheLevelLoads) {
  WriteFile("Main/scripts/video.shader",
            "textures/test/left\n{\ncull none\n{\nvideomap video/none.roq\n}\n}\n");
  WriteLevel(Entity("func_static", "\"model\" \"*1\"\n"));
  ASSERT_TRUE(Start());
  LoadLevel();
  EXPECT_TRUE(LogHas("   Roq File Not Found: video/none.roq (shader textures\\test\\left)"))
      << Log();
  EXPECT_EQ(OpenVideos(), 0);
  Frames(3);
}

TEST_F(VideoSurfaces, DynamicRoqShowsItsVideoOnItsModelAndUseStartsAndRewindsIt) {
  // The right model's stage shows a face video where there is one, and its
  // own (missing) video elsewhere.
  WriteFile("Main/scripts/video.shader",
            "textures/test/left\n{\ncull none\n{\nhsurface dynamic_texture\n}\n}\n"
            "textures/test/right\n{\ncull none\n{\nvideomap video/none.roq\n}\n}\n");
  WriteLevel(Entity("dynamic_roq",
                    "\"model\" \"*1\"\n\"filename\" \"video/change.roq\"\n"
                    "\"targetname\" \"screen\"\n") +
             Entity("dynamic_roq", "\"model\" \"*2\"\n\"filename\" \"video/missing.roq\"\n"));
  ASSERT_TRUE(Start());
  UseLoopbackSound();
  LoadLevel();

  const vx::TQuake3BSP& level = *vx::Level();
  const vx::TBSPEntity* screen = nullptr;
  const vx::TBSPEntity* missing = nullptr;
  for (const vx::TBSPEntity& e : level.entities) {
    if (e.ClassName != "dynamic_roq") continue;
    (e.Model == "1" ? screen : missing) = &e;
  }
  ASSERT_TRUE(screen && missing);

  // A missing file: no video, no entity object, not usable.
  EXPECT_FALSE(missing->Usable);
  EXPECT_EQ(missing->EoId, -1);
  EXPECT_TRUE(LogHas("   dynamic_roq: video not found: video/missing.roq")) << Log();

  ASSERT_TRUE(screen->Usable);
  EXPECT_GE(screen->EoId, 0);
  vx::TRoQVideo* video = vx::CinematicAt(screen->Handle);
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->keepOpen);
  EXPECT_EQ(video->playing, 0);  // spawnflags bit 1 is clear
  const vx::TBSPModel& model = level.models[1];
  for (int32_t f = model.firstFace; f < model.firstFace + model.faceCount; ++f)
    EXPECT_EQ(level.faceDynamicTexture[static_cast<size_t>(f)],
              static_cast<int32_t>(video->texture));
  // Its sound is placed at the centre of the model's box.
  ASSERT_TRUE(vx::SoundEngine() && vx::SoundEngine()->Initialised());
  ASSERT_GE(video->channel, 0);
  const vx::TChannel& channel = vx::SoundEngine()->Channels()[static_cast<size_t>(video->channel)];
  EXPECT_TRUE(channel.positioned);
  EXPECT_NEAR(channel.position.x, -128.0f, 0.01f);
  EXPECT_NEAR(channel.position.y, 1.0f, 0.01f);
  EXPECT_NEAR(channel.position.z, 0.0f, 0.01f);

  // Not playing, it shows its first picture.
  EXPECT_TRUE(DrawUntil([&] { return IsRed(Left()); }));
  Frames(20);
  EXPECT_TRUE(IsRed(Left()));
  EXPECT_EQ(video->decoder.FramesDecoded(), 1u);

  // Used, it plays on to its blue pictures; used again, it is back at its
  // first picture and stopped.
  vx::FireTargets(vx::FindTargetRow("screen"));
  EXPECT_EQ(video->playing, 1);
  EXPECT_TRUE(DrawUntil([&] { return IsBlue(Left()); }));
  vx::FireTargets(vx::FindTargetRow("screen"));
  EXPECT_EQ(video->playing, 0);
  EXPECT_EQ(video->decoder.FramesDecoded(), 1u);
  EXPECT_TRUE(DrawUntil([&] { return IsRed(Left()); }));
  Frames(3);
  EXPECT_FALSE(vx::SoundEngine()->IsPlaying(video->channel));
}

}  // namespace
}  // namespace vxtest
