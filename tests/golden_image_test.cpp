// Fixed views of real OpenArena levels against pictures kept in
// tests/golden (golden_compare.h). The clock is pinned for the drawn frame,
// so animated shaders show the same phase however slowly the machine runs.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/world/collision.h"
#include "engine/world/world_state.h"
#include "engine/world/sky.h"
#include "engine/world/world_render.h"
#include "engine/common/vec_math.h"
#include "tests/engine_fixture.h"
#include "tests/golden_compare.h"

namespace {

struct View {
  const char* name;  // of the kept picture
  const char* map;
  bool atStart;        // the level's player start, or the point below
  float x, y, z, yaw;  // in the level file's own coordinates
  float pitch = 0.0f;  // degrees below the horizon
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
  ASSERT_TRUE(vx::World().mapLoaded) << Log();
  vx::Cvars().SetVariableByIndex(vx::Cg_Crosshair, "0");  // the kept pictures show the world alone
  vx::SetCollisionOn(false);
  vx::TCamera& camera = *vx::Camera();
  if (!view.atStart) {
    camera.Position = {view.x, view.z, -view.y};
    camera.Yaw = vx::MapAngleToYaw(view.yaw);
  }
  // The kept pictures were taken from the original player box's eye, which
  // stands higher over a player start than Quake III's.
  if (view.atStart)
    camera.Position.y += (vx::kStandingSize.y - vx::kCrouchingSize.y) -
                         (vx::StandingSize().y - vx::CrouchingSize().y);
  camera.Position.y += vx::kStandingSize.w - vx::StandingSize().w;
  camera.Pitch = view.pitch;
  camera.Velocity = {};
  vx::Timer()->elapsed = 0.0;
  vx::Timer()->fixedStep = 0.02;
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  vx::Timer()->fixedStep = 0.0;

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
    [](const ::testing::TestParamInfo<View>& p) { return std::string(p.param.name); });

// Faces left out before they reach the driver (wholly outside the view, or
// flat and seen from the side their shader culls) change no pixel, looking
// all around and up and down from the start.
class HiddenFaces : public vxtest::EngineTest {};

TEST_F(HiddenFaces, LeavingThemOutChangesNoPixel) {
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  Run("map oa_dm1");
  Frames(2);
  ASSERT_TRUE(vx::World().mapLoaded) << Log();
  vx::SetCollisionOn(false);
  vx::TCamera& camera = *vx::Camera();
  camera.Velocity = {};
  const auto draw = [&](bool cull) {
    vx::SetCullHiddenFaces(cull);
    vx::Timer()->elapsed = 0.0;
    vx::Timer()->fixedStep = 0.02;
    std::vector<uint8_t> pixels = DrawAndReadPixels();
    vx::Timer()->fixedStep = 0.0;
    return pixels;
  };
  const float views[][2] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {45, 60}, {225, -60}};
  for (const auto& view : views) {
    camera.Yaw = vx::MapAngleToYaw(view[0]);
    camera.Pitch = view[1];
    const std::vector<uint8_t> culled = draw(true);
    const std::vector<uint8_t> all = draw(false);
    size_t differing = 0;
    for (size_t i = 0; i < culled.size(); ++i) differing += culled[i] != all[i];
    EXPECT_EQ(differing, 0u) << "yaw " << view[0] << " pitch " << view[1];
  }
  vx::SetCullHiddenFaces(true);
}

// The batched drawing gives the face-by-face drawing's picture in and
// beside fog volumes: above koth1's fog pits, in one, and under
// hydronex's water.
class FoggedViews : public vxtest::EngineTest {};

TEST_F(FoggedViews, BatchedDrawingMatchesFaceByFace) {
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  const View places[] = {{"koth1_pits", "oa_koth1", false, 240, -150, -575, 0, 20.0f},
                         {"koth1_in", "oa_koth1", false, 0, 800, -900, 90},
                         {"hydronex_under", "hydronex", false, 0, 0, -200, 90, -20.0f}};
  for (const View& place : places) {
    Run(std::string("map ") + place.map);
    Frames(2);
    ASSERT_TRUE(vx::World().mapLoaded) << place.map << "\n" << Log();
    vx::SetCollisionOn(false);
    vx::TCamera& camera = *vx::Camera();
    camera.Position = {place.x, place.z, -place.y};
    camera.Yaw = vx::MapAngleToYaw(place.yaw);
    camera.Pitch = place.pitch;
    camera.Velocity = {};
    const auto draw = [&](bool perFace) {
      vx::SetPerFaceRendering(perFace);
      vx::Timer()->elapsed = 0.0;
      vx::Timer()->fixedStep = 0.02;
      std::vector<uint8_t> pixels = DrawAndReadPixels();
      vx::Timer()->fixedStep = 0.0;
      return pixels;
    };
    const std::vector<uint8_t> batched = draw(false);
    const std::vector<uint8_t> perFace = draw(true);
    vx::SetPerFaceRendering(false);
    size_t differing = 0;
    for (size_t i = 0; i < batched.size() && i < perFace.size(); ++i)
      differing += std::abs(batched[i] - perFace[i]) > 3;
    // A few pixels along triangle edges may round differently.
    EXPECT_LE(differing, batched.size() / 1000) << place.name;
  }
}

// The sky drawn only inside the rectangle of the sky faces in view changes
// no pixel, and a dome's stages drawn in one pass on texture units change
// none beyond rounding: looking around and up on a level whose dome has an
// opaque and a filter stage under fog (oa_koth1) and one whose dome has an
// opaque and an added stage (am_lavaarena). (ctf_compromise, with a box sky,
// changes a few pixels from one frame to the next by itself.)
class SkyPasses : public vxtest::EngineTest {};

TEST_F(SkyPasses, ClippedAndFoldedSkyLooksTheSame) {
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  const auto draw = [&](bool clip, bool fold) {
    vx::SetSkyClipToArea(clip);
    vx::SetSkyFoldStages(fold);
    vx::Timer()->elapsed = 0.0;
    vx::Timer()->fixedStep = 0.02;
    std::vector<uint8_t> pixels = DrawAndReadPixels();
    vx::Timer()->fixedStep = 0.0;
    return pixels;
  };
  struct Largest {
    size_t differing = 0;
    int difference = 0;
  };
  const auto compare = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Largest largest;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const int d = std::abs(a[i] - b[i]);
      largest.differing += d != 0;
      largest.difference = std::max(largest.difference, d);
    }
    return largest;
  };
  const View places[] = {{"oa_koth1", "oa_koth1", false, -160, 256, -80, 0},
                         {"am_lavaarena", "am_lavaarena", true, 0, 0, 0, 0}};
  for (const View& place : places) {
    const char* map = place.map;
    Run(std::string("map ") + map);
    Frames(2);
    ASSERT_TRUE(vx::World().mapLoaded) << map << "\n" << Log();
    vx::SetCollisionOn(false);
    vx::TCamera& camera = *vx::Camera();
    if (!place.atStart) camera.Position = {place.x, place.z, -place.y};
    camera.Velocity = {};
    const float views[][2] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {45, -50}, {225, -30}};
    for (const auto& view : views) {
      camera.Yaw = vx::MapAngleToYaw(view[0]);
      camera.Pitch = view[1];
      const std::vector<uint8_t> reference = draw(false, false);
      const Largest clipped = compare(draw(true, false), reference);
      EXPECT_EQ(clipped.differing, 0u) << map << " yaw " << view[0] << " pitch " << view[1];
      const Largest folded = compare(draw(true, true), reference);
      EXPECT_LE(folded.difference, 2) << map << " yaw " << view[0] << " pitch " << view[1];
    }
  }
  vx::SetSkyClipToArea(true);
  vx::SetSkyFoldStages(true);
}

}  // namespace
