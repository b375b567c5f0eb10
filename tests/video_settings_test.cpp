// The player's picture and mouse settings: brightness, crosshair, mouse
// sensitivity and invert, and vid_restart.
#include "engine/shell/video.h"
#include "engine/common/cvars_local.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

using vxtest::Rgb;

// Runs console commands against an engine that draws without a display, then checks the outcome in
// read-back pixels, cvars, log lines and Settings.ini. SetUp only prepares the disk, with a
// 160x120 Settings.ini and the Main folder. Each test starts the engine itself, through
// StartInRoom or Start, so it can still change the settings or add a level first. The mouse test
// needs no engine and works on the shared frame variables directly.
class VideoSettingsTest : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings("0", 160, 120);
    MakeGameFolder("Main");
  }
  void TearDown() override {
    EngineTest::TearDown();
    // The map change and the file cache are reached through free functions, not the fixture, so
    // they are cleared here to keep one test's state out of the next.
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }

  // A level without faces: the view is the clear colour, RGB(40, 111, 162).
  void StartInRoom() {
    // The level must be on disk before Start, whose -map argument names it.
    const bsptest::WrittenLevel file = bsptest::WriteLevel(
        bsptest::BlockLevel({{{-512, -64, -512}, {512, 0, 512}}}, {{"textures/test/solid", 0, 1}},
                            "{\n\"classname\" \"worldspawn\"\n}\n"),
        bsptest::Variant::IBSP46);
    WriteFile("Main/maps/room.bsp", std::string(file.bytes.begin(), file.bytes.end()));
    ASSERT_TRUE(Start({"-map", "room"}));
    Frames(2);
    ASSERT_TRUE(vx::World().mapLoaded);
    // Both flags are cleared so that the console does not cover the pixels the tests sample.
    vx::Console()->open = false;
    vx::Console()->sliding = false;
  }

  // Draws a new frame on every call; to compare several points of one picture, read the pixels
  // once and use PixelAt, as the crosshair test does.
  Rgb At(int x, int y) {
    const auto pixels = DrawAndReadPixels();
    return PixelAt(pixels, vx::Window().width, x, y);
  }
};

TEST_F(VideoSettingsTest, BrightnessScalesThePictureAtOnce) {
  StartInRoom();
  struct Case {
    const char* value;
    Rgb expected;
  };
  // Each channel is the clear colour times the value, cut off at 255: at 2, blue is 162 * 2 = 324
  // and shows as 255. At 0.5, green is 55.5, and the tolerance of 2 absorbs the rounding.
  const Case cases[] = {
      {"1", {40, 111, 162}}, {"2", {80, 222, 255}}, {"0.5", {20, 55, 81}}, {"3", {120, 255, 255}}};
  for (const Case& c : cases) {
    Run(std::string("cg_brightness ") + c.value);
    const Rgb got = At(20, 80);  // clear of the text lines and the crosshair
    EXPECT_NEAR(got.r, c.expected.r, 2) << c.value;
    EXPECT_NEAR(got.g, c.expected.g, 2) << c.value;
    EXPECT_NEAR(got.b, c.expected.b, 2) << c.value;
  }
}

TEST_F(VideoSettingsTest, CrosshairKindsAndOff) {
  StartInRoom();
  const int cx = vx::Window().width / 2, cy = vx::Window().height / 2;
  struct Case {
    const char* value;
    bool armWhite;  // a pixel on the cross's right arm
    bool centreWhite;
  };
  // Kind 1 leaves the centre open, 2 draws only the centre and 3 draws both, so two sampled pixels
  // tell all four values apart.
  const Case cases[] = {
      {"0", false, false}, {"1", true, false}, {"2", false, true}, {"3", true, true}};
  for (const Case& c : cases) {
    Run(std::string("cg_crosshair ") + c.value);
    const auto pixels = DrawAndReadPixels();
    const Rgb arm = PixelAt(pixels, vx::Window().width, cx + 6, cy);
    const Rgb centre = PixelAt(pixels, vx::Window().width, cx, cy);
    EXPECT_EQ(arm.r == 255 && arm.g == 255 && arm.b == 255, c.armWhite) << c.value;
    EXPECT_EQ(centre.r == 255 && centre.g == 255, c.centreWhite) << c.value;
  }
  // Not over an open console.
  vx::Console()->open = true;
  // The crosshair is still kind 3 from the last case, so this arm pixel was white until the
  // console opened.
  const auto pixels = DrawAndReadPixels();
  const Rgb centre = PixelAt(pixels, vx::Window().width, cx + 6, cy);
  EXPECT_FALSE(centre.r == 255 && centre.g == 255 && centre.b == 255);
}

TEST(MouseSettings, SensitivityScalesAndInvertTurnsPitchOver) {
  // The frame variables are shared by the whole process. The loop uses EXPECT, not ASSERT, so a
  // failed check still reaches the restore at the end.
  const vx::TFrameVariables kept = vx::FrameVars();
  struct Case {
    float sensitivity;
    bool invert;
    float dx, dy;
  };
  // Starting from (10, 4), the last case gives 10 * 0.5 = 5 and 4 * 0.5 = 2 with the sign turned;
  // invert leaves the sideways movement alone.
  const Case cases[] = {
      {1.0f, false, 10.0f, 4.0f}, {2.5f, false, 25.0f, 10.0f}, {0.5f, true, 5.0f, -2.0f}};
  for (const Case& c : cases) {
    vx::TCamera camera;
    camera.MouseDX = 10.0f;
    camera.MouseDY = 4.0f;
    vx::EditFrameVars().sensitivity = c.sensitivity;
    vx::EditFrameVars().invertMouse = c.invert;
    vx::ApplyMouseSettings(camera);
    EXPECT_FLOAT_EQ(camera.MouseDX, c.dx);
    EXPECT_FLOAT_EQ(camera.MouseDY, c.dy);
    // Sensitivity 1 keeps the old turn: 0.125 degrees per pixel at Cg_Fov 45.
    if (c.sensitivity == 1.0f) {
      camera.FovRadians = 45.0f * 3.14159265f / 180.0f;
      const float yaw = camera.Yaw;
      camera.Move(0.0);
      // 10 pixels * 0.125 degrees = 1.25 degrees.
      EXPECT_NEAR(camera.Yaw - yaw, 1.25f, 1e-4f);
    }
  }
  vx::EditFrameVars() = kept;
}

TEST_F(VideoSettingsTest, VidRestartAppliesAndKeepsTheWindowSize) {
  ASSERT_TRUE(Start());
  Run("vid_restart 200 150 windowed");
  EXPECT_EQ(vx::Window().width, 200);
  EXPECT_EQ(vx::Window().height, 150);
  EXPECT_TRUE(LogHas("   vid_restart: 200x150 windowed"));
  // The new size must also reach the file, since a later vid_restart without arguments reads it
  // from there.
  std::ifstream in(base / "Settings.ini");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Width=200"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Height=150"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("FullScreen=0"), std::string::npos) << text.str();
  // A frame draws at the new size.
  const auto pixels = DrawAndReadPixels();
  EXPECT_EQ(pixels.size(), 200u * 150u * 3u);
  for (const auto& [line, answer] : std::vector<std::pair<std::string, std::string>>{
           {"vid_restart 10 10", "   vid_restart: 10x10 is out of range, 64 to 16384"},
           {"vid_restart 640", "   Usage: vid_restart [<width> <height> [fullscreen|windowed]]"},
           {"vid_restart 640 480 sideways",
            "   Usage: vid_restart [<width> <height> [fullscreen|windowed]]"}}) {
    Run(line);
    EXPECT_TRUE(LogHas(answer)) << line;
  }
  // None of the refused lines above may have touched the window.
  EXPECT_EQ(vx::Window().width, 200);
  // Without arguments: Settings.ini as it is now.
  WriteSettings("0", 160, 120);
  Run("vid_restart");
  EXPECT_EQ(vx::Window().width, 160);
  Run("cg_vsync 1");  // takes effect on the next frame; no display to wait for here
  Frames(1);
  EXPECT_EQ(vx::Cvars().At(vx::Cg_VSync).value, "-1");
}

TEST_F(VideoSettingsTest, HorizontalFieldOfViewSetsTheVerticalOne) {
  WriteSettings("0", 160, 90);  // 16:9
  ASSERT_TRUE(Start());
  Run("hfov 90");
  // 2 * atan(tan(45) * 90 / 160) is about 58.7 degrees, stored as the whole number 59.
  EXPECT_EQ(vx::Cvars().At(vx::Cg_Fov).value, "59");
  EXPECT_TRUE(LogHas("   Cg_Fov set to 59 (90 degrees wide at 160x90)"));
  EXPECT_EQ(vx::Window().fieldOfView, 59);  // the next frame took it
  Run("hfov");
  // Worked back from the rounded 59, the width is about 90.3 degrees, which prints as 90.
  EXPECT_TRUE(LogHas("   Horizontal field of view 90 (Cg_Fov 59 vertical, at 160x90)"));
  Run("hfov 200");
  EXPECT_TRUE(LogHas("   hfov: 200 is out of range, 1 to 179"));
  EXPECT_EQ(vx::Cvars().At(vx::Cg_Fov).value, "59");
}

}  // namespace
