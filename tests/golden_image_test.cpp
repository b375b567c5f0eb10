// Fixed views of real OpenArena levels against pictures kept in
// tests/golden (made by this engine and checked by eye). The comparison
// allows for JPEG loss and for shader animation, whose phase depends on how
// long the level took to load: the mean difference must stay small and
// nearly every pixel close.
//
// VEXLAR_UPDATE_GOLDEN=1 writes the pictures anew instead of comparing.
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

std::filesystem::path GoldenPath(const char* name) {
  return std::filesystem::path(VEXLAR_SOURCE_DIR) / "tests" / "golden" / (std::string(name) + ".jpg");
}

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
  std::vector<uint8_t> pixels = DrawAndReadPixels();

  // Rows top first, as pictures are stored.
  std::vector<uint8_t> topFirst(pixels.size());
  const size_t row = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.begin() + static_cast<long>(y * row), row,
                topFirst.begin() + static_cast<long>((height - 1 - y) * row));

  const std::filesystem::path golden = GoldenPath(view.name);
  if (std::getenv("VEXLAR_UPDATE_GOLDEN")) {
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(vx::EncodeJpeg(topFirst, width, height, 90, jpeg));
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    GTEST_SKIP() << "wrote " << golden;
  }

  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << golden;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  vx::DecodedImage expected;
  vx::ImageError error;
  ASSERT_TRUE(vx::ReadJPEG(bytes, golden.string(), expected, error)) << error.text;
  ASSERT_EQ(expected.width, static_cast<uint32_t>(width));
  ASSERT_EQ(expected.height, static_cast<uint32_t>(height));

  // The decoded picture is RGBA with its bottom row first, like ours.
  double total = 0.0;
  int far = 0;
  for (int i = 0; i < width * height; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(pixels[i * 3 + c]) - int(expected.pixels[i * 4 + c]));
      total += d;
      worst = std::max(worst, d);
    }
    if (worst > 48) ++far;
  }
  const double mean = total / (width * height * 3.0);
  EXPECT_LT(mean, 4.0) << view.name;
  EXPECT_LT(far, width * height / 50) << view.name;  // under 2% of the pixels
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
