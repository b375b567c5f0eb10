// The 3DS chunk reader: known geometry and materials from generated files,
// the axis exchange, normals, and files whose chunk lengths, counts and
// indices lie.
#include <gtest/gtest.h>

#include "engine/effects/model_3ds_file.h"
#include "tests/model_3ds_writer.h"

namespace {

using tdstest::Bytes;

// Builds chunk trees in memory, writes them to bytes and checks what the 3DS reader makes of them.
// A test usually starts from a described model, bends one field of it or of its chunk tree, then
// compares geometry, materials or the reader's counters. This helper serves files that must load,
// damaged ones included; the refusal test and the prefix loop, which accepts either result, call
// vx::Read3DS directly.
vx::T3DSData Read(const Bytes& bytes) {
  vx::T3DSData model;
  EXPECT_TRUE(vx::Read3DS(bytes, model));
  return model;
}

TEST(ThreeDSReader, SquareKeepsGeometryMaterialAndFacesUp) {
  tdstest::Model description = tdstest::Square(1.0f, {255, 128, 0});
  description.materials[0].shininessPercent = 50;
  description.materials[0].mapFile = "paint.bmp";
  const vx::T3DSData model = Read(tdstest::Write(tdstest::Describe(description)));
  ASSERT_EQ(model.objects.size(), 1u);
  const vx::T3DSObjectData& o = model.objects[0];
  EXPECT_EQ(o.name, "square");
  ASSERT_EQ(o.vertices.size(), 4u);
  EXPECT_EQ(o.vertices[1], (std::array<float, 3>{1, 0, 1}));  // file (1, -1, 0)
  EXPECT_EQ(o.faces.size(), 2u);
  EXPECT_EQ(o.texCoords[2], (std::array<float, 2>{1, 1}));
  EXPECT_TRUE(o.hasMaterial);
  EXPECT_EQ(o.material.name, "paint");
  EXPECT_EQ(o.material.mapName, "paint.bmp");
  EXPECT_FLOAT_EQ(o.material.diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(o.material.diffuse[1], 128 / 255.0f);
  EXPECT_FLOAT_EQ(o.material.diffuse[3], 1.0f);
  // The percentage counts down from 128: 50 percent takes away 64 and leaves 64.
  EXPECT_FLOAT_EQ(o.material.shininess, 128.0f - 64.0f);
  for (const auto& n : o.normals) EXPECT_EQ(n, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(model.version, 3u);
  EXPECT_FALSE(model.versionTooNew);
}

TEST(ThreeDSReader, FileAxesBecomeYUp) {
  tdstest::Model description;
  // One vertex with no faces, texture coordinates or material, so the writer emits an empty face
  // list and leaves out the optional chunks. File (x, y, z) must arrive as (x, z, -y).
  description.objects = {{"point", {{1, 2, 3}}, {}, {}, ""}};
  const vx::T3DSData model = Read(tdstest::Write(tdstest::Describe(description)));
  EXPECT_EQ(model.objects[0].vertices[0], (std::array<float, 3>{1, 3, -2}));
  // Used by no face: a zero normal, and padded texture coordinates.
  EXPECT_EQ(model.objects[0].normals[0], (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(model.objects[0].texCoords.size(), 1u);
}

TEST(ThreeDSReader, MaterialsAreMatchedAmongThoseReadBefore) {
  tdstest::Model later = tdstest::Square(1.0f, {255, 255, 255});
  later.materialsAfterObjects = true;
  const vx::T3DSData model = Read(tdstest::Write(tdstest::Describe(later)));
  EXPECT_FALSE(model.objects[0].hasMaterial);
  // An unmatched object keeps an all-zero colour, alpha included, whereas a matched one gets alpha
  // 1.
  EXPECT_EQ(model.objects[0].material.diffuse, (vx::TColour4{0, 0, 0, 0}));

  tdstest::Model wrongCase = tdstest::Square(1.0f, {255, 255, 255});
  // The material is written before the object here, so only the difference in case can prevent the
  // match.
  wrongCase.objects[0].material = "PAINT";
  EXPECT_FALSE(Read(tdstest::Write(tdstest::Describe(wrongCase))).objects[0].hasMaterial);
}

TEST(ThreeDSReader, NewerVersionWarnsAndStillLoads) {
  tdstest::Model description = tdstest::Square(1.0f, {1, 2, 3});
  description.version = 4;
  const vx::T3DSData model = Read(tdstest::Write(tdstest::Describe(description)));
  EXPECT_TRUE(model.versionTooNew);
  EXPECT_EQ(model.objects[0].faces.size(), 2u);
}

TEST(ThreeDSReader, FileWithoutMainChunkIsRefused) {
  tdstest::Chunk notMain = tdstest::Describe(tdstest::Square(1.0f, {1, 2, 3}));
  notMain.id = 0x3D3D;
  vx::T3DSData model;
  EXPECT_FALSE(vx::Read3DS(tdstest::Write(notMain), model));
  // The id is the right one, but three bytes cannot hold the six-byte chunk header.
  EXPECT_FALSE(vx::Read3DS(Bytes{0x4D, 0x4D, 0}, model));
  EXPECT_TRUE(model.objects.empty());
}

TEST(ThreeDSReader, LyingLengthsCountsAndIndicesAreContained) {
  // A face past the vertex list is dropped and counted.
  tdstest::Model badFace = tdstest::Square(1.0f, {1, 2, 3});
  // The square has vertices 0 to 3, so index 9 is out of range while 0 and 1 are valid.
  badFace.objects[0].faces.push_back({0, 1, 9});
  vx::T3DSData model = Read(tdstest::Write(tdstest::Describe(badFace)));
  EXPECT_EQ(model.objects[0].faces.size(), 2u);
  EXPECT_EQ(model.droppedFaces, 1);

  // A main chunk claiming more than the file: cut, everything still read.
  tdstest::Chunk longMain = tdstest::Describe(tdstest::Square(1.0f, {1, 2, 3}));
  longMain.lengthOverride = 1u << 30;
  model = Read(tdstest::Write(longMain));
  EXPECT_EQ(model.objects.size(), 1u);
  EXPECT_GE(model.cutChunks, 1);

  // A chunk claiming less than its own header ends its parent's children.
  tdstest::Chunk shortChild = tdstest::Describe(tdstest::Square(1.0f, {1, 2, 3}));
  // children[1] is the editor chunk and its children[0] the mesh version, which precedes the
  // material and the object; stopping there loses both.
  shortChild.children[1].children[0].lengthOverride = 2;
  model = Read(tdstest::Write(shortChild));
  EXPECT_TRUE(model.objects.empty());

  // Every prefix of a real-looking file reads without touching past it.
  const Bytes whole = tdstest::Write(tdstest::Describe(tdstest::Square(1.0f, {1, 2, 3})));
  for (size_t size = 0; size <= whole.size(); ++size) {
    // A copy of exactly this size, so the remaining bytes of the whole file do not lie behind it.
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    vx::T3DSData partial;
    vx::Read3DS(prefix, partial);
    for (const auto& o : partial.objects)
      for (const auto& f : o.faces)
        for (int32_t i : f) EXPECT_LT(static_cast<size_t>(i), o.vertices.size());
  }
}

TEST(ThreeDSReader, DeeplyNestedMeshesStopAtTheDepthLimit) {
  tdstest::Chunk mesh{0x4100, {}, {}, {}};
  // Each pass wraps the previous mesh in another, giving 201 nested levels with the innermost.
  for (int i = 0; i < 200; ++i) mesh = tdstest::Chunk{0x4100, {}, {mesh}, {}};
  // The object's data is its zero-terminated name; the nested meshes follow as its child.
  const tdstest::Chunk file{0x4D4D, {}, {tdstest::Chunk{0x4000, {'o', 0}, {mesh}, {}}}, {}};
  EXPECT_EQ(Read(tdstest::Write(file)).objects.size(), 1u);
}

}  // namespace
