// libFuzzer target for the image readers: every input goes to the TGA, BMP,
// JPEG and DDS readers, and decoded DXT images through the software
// decoder. Besides the sanitizers' checks, a decoded image must hold exactly
// the bytes its size and format say.
//
// Seeds: fuzz/corpus/image_readers, written by the test
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=ImageFuzzSeeds.*
// Run: image_readers_fuzz -max_total_time=300 fuzz/corpus/image_readers
#include "engine/materials/image_readers.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

// Large enough for every code path, small enough that one input whose header
// claims a big picture still decodes in milliseconds.
constexpr uint32_t kFuzzMaxSide = 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckImage(const vx::DecodedImage& image) {
  Check(image.width > 0 && image.height > 0);
  Check(image.width <= kFuzzMaxSide && image.height <= kFuzzMaxSide);
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  switch (image.format) {
    case vx::ImageFormat::RGB:
      Check(image.pixels.size() == pixels * 3);
      break;
    case vx::ImageFormat::RGBA:
      Check(image.pixels.size() == pixels * 4);
      break;
    case vx::ImageFormat::DDS: {
      Check(image.ddsFormat != nullptr && !image.levels.empty());
      size_t end = 0;
      for (const vx::ImageLevel& level : image.levels) {
        Check(level.offset == end && level.width > 0 && level.height > 0);
        end = level.offset + level.size;
      }
      Check(end == image.pixels.size());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (const vx::ImageType type :
       {vx::ImageType::TGA, vx::ImageType::BMP, vx::ImageType::JPEG, vx::ImageType::DDS}) {
    vx::DecodedImage image;
    vx::ImageError error;
    if (!vx::ReadImage(type, bytes, "fuzz", image, error, kFuzzMaxSide)) {
      Check(image.pixels.empty());
      continue;
    }
    CheckImage(image);
    if (image.format == vx::ImageFormat::DDS) {
      vx::DecompressDDS(image);
      CheckImage(image);
    }
  }
  return 0;
}
