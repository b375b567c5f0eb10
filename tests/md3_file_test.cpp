// The MD3 reader: known geometry from generated files, vertex decoding and
// frame blending, files broken in every count and offset, and every MD3 of
// OpenArena's archives.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/md3_file.h"
#include "tests/md3_writer.h"
#include "tests/pk3_entries.h"

namespace {

using md3test::Bytes;

// Describes small models, turns them into bytes with WriteMD3 and checks what vx::ReadMD3 makes of
// them. Tests of good files go through Read, which records a failed load but still returns the
// model, so the test carries on. The test of broken files calls ReadMD3 directly, because it needs
// the error text and the model left behind. The archive test does the same for each .md3 entry and
// is skipped where the data is absent.
vx::TMD3Data Read(const Bytes& bytes) {
  vx::TMD3Data model;
  std::string error;
  EXPECT_TRUE(vx::ReadMD3(bytes, model, error)) << error;
  return model;
}

TEST(MD3Reader, SquareKeepsItsGeometryShaderAndTexCoords) {
  md3test::Model description = md3test::Square(2.0f, "models/x/skin.tga");
  description.tagNames = {"tag_head", "tag_weapon"};
  const vx::TMD3Data model = Read(md3test::WriteMD3(description));
  ASSERT_EQ(model.surfaces.size(), 1u);
  EXPECT_EQ(model.frames.size(), 1u);
  ASSERT_EQ(model.tags.size(), 2u);
  EXPECT_EQ(model.tags[1].name, "tag_weapon");
  const vx::TMD3Surface& surface = model.surfaces[0];
  ASSERT_EQ(surface.shaderRefs.size(), 1u);
  EXPECT_EQ(surface.shaderRefs[0].name, "models/x/skin.tga");
  ASSERT_EQ(surface.triangles.size(), 2u);
  EXPECT_EQ(surface.triangles[1], (std::array<int32_t, 3>{0, 3, 2}));
  EXPECT_EQ(surface.texCoords[2], (std::array<float, 2>{1, 1}));
  // Vertex 2 is the (half, half, 0) corner. The writer stores 2.0 as 128 sixty-fourths, so it
  // comes back exactly and can be compared without a tolerance.
  const vx::TMD3DecodedVertex corner = vx::DecodeMD3Vertex(surface.vertices[2]);
  EXPECT_EQ(corner.position, (std::array<float, 3>{2, 2, 0}));
}

TEST(MD3Reader, LowerCaseIdentLoads) {
  md3test::Model description = md3test::Square(1.0f, "a");
  // Only the ident at the start of the file changes; the writer puts upper-case IDP3 in each
  // surface header whatever the description says.
  description.ident = "idp3";
  EXPECT_EQ(Read(md3test::WriteMD3(description)).surfaces.size(), 1u);
}

TEST(MD3Reader, NormalBytesDecodeToUnitVectors) {
  struct Case {
    uint8_t longitude, latitude;
    std::array<float, 3> normal;
  };
  // A quarter is 63.75 and rounds to 64, which is about 90.35 degrees at 255 steps a turn; half a
  // turn rounds to 128, about 180.7 degrees. The decoded components can thus be off by some 0.012,
  // which the 0.02 tolerance allows for.
  const double quarter = 255.0 / 4.0;  // a quarter turn in normal-byte units
  // The rows show the roles of the two bytes: longitude tilts the normal away from +z, and
  // latitude then turns it about z, from +x to +y after a quarter. At longitude 0 the normal is
  // +z.
  const Case cases[] = {
      {0, 0, {0, 0, 1}},
      {static_cast<uint8_t>(std::lround(quarter)), 0, {1, 0, 0}},
      {static_cast<uint8_t>(std::lround(quarter)),
       static_cast<uint8_t>(std::lround(quarter)),
       {0, 1, 0}},
      {static_cast<uint8_t>(std::lround(2 * quarter)), 0, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    const vx::TMD3DecodedVertex v = vx::DecodeMD3Vertex({0, 0, 0, c.longitude, c.latitude});
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(v.normal[k], c.normal[k], 0.02) << int(c.longitude) << "," << int(c.latitude);
  }
}

TEST(MD3Reader, FramesBlendPositionsAndNormals) {
  md3test::Model description = md3test::Square(1.0f, "a");
  // The writer takes the number of frames from this field and not from the length of the frame
  // lists, so it has to grow together with the push_back below.
  description.frameCount = 2;
  auto& frames = description.surfaces[0].frames;
  frames.push_back(frames[0]);
  // The second frame differs in height and normal only: z goes from 0 to 4, and longitude 128 is
  // half a turn, pointing the normal to -z. x and y stay the same, so blending must leave them
  // alone.
  for (md3test::Vertex& v : frames[1]) {
    v.position[2] = 4.0f;
    v.longitude = 128;
  }
  const vx::TMD3Data model = Read(md3test::WriteMD3(description));
  const vx::TMD3Surface& s = model.surfaces[0];
  // Vertex 2 is blended from frame 0 to frame 1 at the start, the middle and the end; halfway
  // between z = 0 and z = 4 is 2.
  const auto first = vx::InterpolateMD3Vertex(s, 2, 0, 1, 0.0f, 1);
  const auto middle = vx::InterpolateMD3Vertex(s, 2, 0, 1, 0.5f, 1);
  const auto last = vx::InterpolateMD3Vertex(s, 2, 0, 1, 1.0f, 1);
  EXPECT_FLOAT_EQ(first.position[2], 0.0f);
  EXPECT_FLOAT_EQ(middle.position[2], 2.0f);
  EXPECT_FLOAT_EQ(last.position[2], 4.0f);
  EXPECT_FLOAT_EQ(middle.position[0], 1.0f);
  EXPECT_NEAR(middle.normal[2], 0.0f, 0.02);  // halfway from +z to -z
  // A frame past the model is its last one.
  EXPECT_FLOAT_EQ(vx::InterpolateMD3Vertex(s, 2, 7, 7, 0.0f, 1).position[2], 4.0f);
}

TEST(MD3Reader, BrokenFilesAreRefusedWithAReason) {
  md3test::Model two = md3test::Square(1.0f, "a");
  // The second surface lets errors be placed after a surface that reads well, and gives surface 0
  // a neighbour whose bytes a bad offset can reach.
  two.surfaces.push_back(two.surfaces[0]);
  const Bytes good = md3test::WriteMD3(two);
  // With one frame and no tags, surface 0 starts at 108 + 56 = 164. Each surface takes 264 bytes,
  // so surface 1 starts at 428 and the file ends at 692.
  const size_t s0 = md3test::SurfaceOffset(two, 0);
  const size_t s1 = md3test::SurfaceOffset(two, 1);
  struct Case {
    const char* what;
    size_t offset;  // where an int32 is patched; SIZE_MAX: truncate instead
    // The int32 to write, or the new file length when truncating: 689 cuts into the last vertex,
    // 50 into the header.
    int32_t value;
    const char* reason;
  };
  // Offsets below 108 patch the file header, those from s0 or s1 a surface header, and s0 + 108 +
  // 68 is the first index of triangle 0, after the header and one shader entry. The huge counts
  // catch size sums done in 32 bits: 0x40000000 vertices of 8 bytes would wrap to 0 and seem to
  // fit. In the shared-data row the offset is 264 + 108 = 372, still inside the file but past the
  // end of surface 0.
  const Case cases[] = {
      {"version 14", 4, 14, "unsupported version 14"},
      {"zero frames", 76, 0, "no frames"},
      {"frames past the end", 76, 100000, "frames past the end"},
      {"tags past the end", 80, 0x7fffffff, "tags past the end"},
      {"negative surfaces", 84, -1, "negative count"},
      {"surfaces past the end", 84, 1000, "surfaces past the end"},
      {"vertex index past numVerts", s0 + 108 + 68 + 4, 4,
       "surface 0: triangle 0 uses vertex 4 of 4"},
      {"negative vertex index", s0 + 108 + 68, -1, "surface 0: triangle 0 uses vertex -1 of 4"},
      {"triangles past the end", s0 + 88, 0x7ffffff0, "surface 0: triangles past the end"},
      {"huge triangle count", s0 + 84, 0x7fffffff, "surface 0: triangles past the end"},
      {"huge vertex count", s1 + 80, 0x40000000, "surface 1: texture coordinates past the end"},
      {"shaders past the end", s1 + 76, 5000, "surface 1: shader entries past the end"},
      {"zero surface size", s0 + 104, 0, "surface 0: bad size 0"},
      {"surface size past the end", s0 + 104, 1 << 30, "surface 0: bad size 1073741824"},
      // Vertices read from the next surface's block: shared data multiplies.
      {"data outside its surface", s0 + 100, static_cast<int32_t>(s1 - s0 + 108),
       "surface 0: data outside the surface"},
      {"truncated", SIZE_MAX, static_cast<int32_t>(good.size() - 3),
       "surface 1: vertices past the end"},
      {"shorter than a header", SIZE_MAX, 50, "shorter than its header"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one fault at a time decides the reason.
    Bytes bad = good;
    if (c.offset == SIZE_MAX)
      bad.resize(static_cast<size_t>(c.value));
    else
      md3test::PutI32(bad, c.offset, c.value);
    vx::TMD3Data model;
    std::string error;
    EXPECT_FALSE(vx::ReadMD3(bad, model, error)) << c.what;
    EXPECT_EQ(error, c.reason) << c.what;
    // The model must be empty even when the fault is in surface 1 and surface 0 was fine; a
    // refused file leaves no partial geometry behind.
    EXPECT_TRUE(model.surfaces.empty() && model.frames.empty()) << c.what;
  }
  Bytes ident = good;
  ident[0] = 'X';
  vx::TMD3Data model;
  std::string error;
  EXPECT_FALSE(vx::ReadMD3(ident, model, error));
  EXPECT_EQ(error, "not an MD3 file (ident is not IDP3)");
}

TEST(MD3Reader, NamesWithoutATerminatorStopAtTheirField) {
  // 64 characters fill the name field to its last byte, so PutName leaves no zero in it and the
  // reader has to stop by width.
  md3test::Model description = md3test::Square(1.0f, std::string(64, 's'));
  description.tagNames = {std::string(64, 't')};
  const vx::TMD3Data model = Read(md3test::WriteMD3(description));
  EXPECT_EQ(model.surfaces[0].shaderRefs[0].name, std::string(64, 's'));
  EXPECT_EQ(model.tags[0].name, std::string(64, 't'));
}

TEST(MD3OpenArena, EveryModelInTheArchivesLoads) {
  const auto archives = vxtest::OpenArenaArchives();
  if (archives.empty()) GTEST_SKIP() << "OpenArena's data is not installed";
  int models = 0, surfaces = 0;  // hand models hold tags only
  for (const auto& archive : archives)
    models += vxtest::ForEachArchiveEntry(
        archive, ".md3", [&](const std::string& name, const std::vector<uint8_t>& bytes) {
          vx::TMD3Data model;
          std::string error;
          // An expectation and not an assertion, so that one bad model is reported by archive and
          // name and the rest are still read.
          EXPECT_TRUE(vx::ReadMD3(bytes, model, error))
              << archive.filename() << ":" << name << ": " << error;
          surfaces += static_cast<int>(model.surfaces.size());
        });
  // Guards against passing by finding nothing, for instance if the entry search stopped matching.
  EXPECT_GT(models, 300);
  // Needs more than one surface per model on average, even with the tag-only models adding none.
  EXPECT_GT(surfaces, models);
}

}  // namespace
