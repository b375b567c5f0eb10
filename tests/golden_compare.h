// Comparing a frame read back from the headless engine with a picture kept
// in tests/golden (made by this engine and checked by eye). The comparison
// allows for JPEG loss and for animation: the mean difference must stay
// small and nearly every pixel close.
//
// VEXLAR_UPDATE_GOLDEN=1 writes the pictures anew instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/materials/image_readers.h"
#include "engine/shell/screenshot.h"

namespace vxtest {

// `pixels`: RGB, bottom row first (as EngineTest::DrawAndReadPixels gives).
inline void ExpectMatchesGolden(const std::vector<uint8_t>& pixels, int width, int height,
                                const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(VEXLAR_SOURCE_DIR) / "tests" / "golden" / (name + ".jpg");
  if (std::getenv("VEXLAR_UPDATE_GOLDEN")) {
    // Rows top first, as pictures are stored.
    std::vector<uint8_t> topFirst(pixels.size());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
      std::copy_n(pixels.begin() + static_cast<long>(y * row), row,
                  topFirst.begin() + static_cast<long>((height - 1 - y) * row));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(vx::EncodeJpeg(topFirst, width, height, 90, jpeg));
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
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
  EXPECT_LT(mean, 4.0) << name;
  EXPECT_LT(far, width * height / 50) << name;  // under 2% of the pixels
}

}  // namespace vxtest
