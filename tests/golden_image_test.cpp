// Fixed views of real OpenArena levels against pictures kept in
// tests/golden (golden_compare.h). The clock is pinned for the drawn frame,
// so animated shaders show the same phase however slowly the machine runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/materials/image_readers.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/game_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/level_change.h"
#include "engine/shell/screenshot.h"
#include "engine/world/camera.h"
#include "engine/common/vec_math.h"
#include "tests/engine_fixture.h"
#include "tests/golden_compare.h"

namespace {

struct View {
  const char* name;        // of the kept picture
  const char* map;
  bool atStart;            // the level's player start, or the point below
  float x, y, z, yaw;      // in the level file's own coordinates
  float pitch = 0.0f;      // degrees below the horizon
  int width = 320;
  int height = 240;
};

class GoldenImages : public vxtest::EngineTest, public ::testing::WithParamInterface<View> {};

TEST_P(GoldenImages, FixedViewMatchesTheKeptPicture) {
  const View view = GetParam();
  const int width = view.width;
  const int height = view.height;
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  WriteSettings("0", width, height);
  ASSERT_TRUE(Start());
  Run(std::string("map ") + view.map);
  Frames(2);
  ASSERT_TRUE(vx::MapLoaded) << Log();
  vx::CollisionOn = false;
  vx::TCamera& camera = *vx::Camera;
  if (!view.atStart) {
    camera.Position = {view.x, view.z, -view.y};
    camera.Yaw = vx::MapAngleToYaw(view.yaw);
  }
  camera.Pitch = view.pitch;
  camera.Velocity = {};
  vx::Timer->elapsed = 0.0;
  vx::Timer->fixedStep = 0.02;
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  vx::Timer->fixedStep = 0.0;

  vxtest::ExpectMatchesGolden(pixels, width, height, view.name);
}

INSTANTIATE_TEST_SUITE_P(
    OpenArena, GoldenImages,
    ::testing::Values(View{"oa_dm1", "oa_dm1", true, 0, 0, 0, 0},
                      View{"oa_koth1", "oa_koth1", false, -160, 256, -80, 0},
                      View{"ctf_compromise", "ctf_compromise", false, 304, -1712, 72, 0},
                      // The floor by the wall at the start, seen steeply at
                      // a large size: every row of the floor must be there
                      // (the depth laid down before the colour must match it).
                      View{"oa_dm1_floor", "oa_dm1", true, 0, 0, 0, 0, 60.0f, 1200, 800}),
    [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

}  // namespace
