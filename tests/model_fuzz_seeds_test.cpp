// Writes the seeds of the MD3 and 3DS fuzz targets (run on demand with
// --gtest_also_run_disabled_tests --gtest_filter=ModelFuzzSeeds.*).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/md3_writer.h"
#include "tests/model_3ds_writer.h"

namespace {

// Builds small MD3 and 3DS models with the test writers and saves them as starting inputs in the
// fuzz corpus. Save creates the folder if needed and replaces a file of the same name, so the
// seeds can be written again at will; binary mode keeps the bytes unchanged.
void Save(const std::filesystem::path& folder, const std::string& name,
          const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(ModelFuzzSeeds, DISABLED_Write) {
  // Rooted at the source directory, so the seeds land there whatever the working directory is.
  const std::filesystem::path corpus = std::filesystem::path(VEXLAR_SOURCE_DIR) / "fuzz/corpus";
  md3test::Model square = md3test::Square(1.0f, "models/mapobjects/skin.tga");
  square.tagNames = {"tag_top"};
  Save(corpus / "md3", "square.md3", md3test::WriteMD3(square));
  md3test::Model animated = md3test::Square(2.0f, "a");
  animated.frameCount = 2;
  animated.surfaces.push_back(animated.surfaces[0]);
  animated.surfaces[0].frames.push_back(animated.surfaces[0].frames[0]);
  Save(corpus / "md3", "two-frames-two-surfaces.md3", md3test::WriteMD3(animated));

  tdstest::Model box = tdstest::Square(1.0f, {200, 100, 50});
  box.materials[0].mapFile = "paint.tga";
  // This material has a shininess and no map, so one file holds materials with and without a map
  // chunk.
  box.materials.push_back({"other", {1, 1, 1}, {9, 9, 9}, {5, 5, 5}, 30, ""});
  box.objects.push_back(box.objects[0]);
  // The second object is a separate copy; renaming it and changing its material leave the first on
  // "paint".
  box.objects[1].name = "second";
  box.objects[1].material = "other";
  Save(corpus / "model_3ds", "two-objects.3ds", tdstest::Write(tdstest::Describe(box)));
  tdstest::Model late = tdstest::Square(1.0f, {1, 2, 3});
  // Combines two unusual cases in one seed: an object that precedes its material, and a version
  // above 3.
  late.materialsAfterObjects = true;
  late.version = 4;
  Save(corpus / "model_3ds", "late-material-v4.3ds", tdstest::Write(tdstest::Describe(late)));
}

}  // namespace
