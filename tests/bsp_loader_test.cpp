// Tests of the level loader on levels written by the test writer: the three
// file variants load into the same level, the axis, texture-coordinate and
// colour conversions, patches, visibility and the world set-up reach the
// level object, every corruption gives its step's message and leaves the
// loader able to load the next level, and a load through the engine
// reports on the console and writes its two text files.
#include "engine/world/bsp_loader.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/world/level_life.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/display_settings.h"
#include "engine/shell/game_state.h"
#include "engine/world/loading_progress.h"
#include "engine/world/patch.h"
#include "engine/world/sky.h"
#include "engine/world/world_host.h"
#include "engine/world/world_render.h"
#include "tests/bsp_writer.h"
#include "tests/engine_fixture.h"

namespace {

using bsptest::BoxRoom;
using bsptest::LevelDescription;
using bsptest::Variant;
using bsptest::WriteLevel;

// All three load options are off, which lets a level load from memory without a started engine.
constexpr vx::TBSPLoadOptions kQuiet{false, false, false};

// A loader run without GL, files or dialogs, at the default gamma 10
// (lightmaps and vertex colours x2 with one overbright bit).
class BspLoad : public ::testing::Test {
 protected:
  // Gamma is a setting of the whole process. It scales the vertex colours that the tests compare,
  // so it is fixed here and put back in TearDown.
  void SetUp() override {
    savedGamma_ = vx::DisplaySettings().gamma;
    vx::SetGamma(10.0f);
  }
  void TearDown() override { vx::SetGamma(savedGamma_); }

  // The level comes from the bytes alone; the path is just the name the loader is told. The other
  // overload writes the description in the wanted format and then takes this same way.
  bool Load(const std::vector<uint8_t>& bytes) {
    return level.LoadBSPFromMemory(bytes, "maps/box.bsp", kQuiet);
  }
  bool Load(const LevelDescription& description, Variant variant = Variant::IBSP46) {
    return Load(WriteLevel(description, variant).bytes);
  }

  // One object serves every load in a test, so repeated loads also check that nothing remains from
  // the one before.
  vx::TQuake3BSP level;

 private:
  float savedGamma_ = 10.0f;
};

// Compares raw memory, so it suits plain records only, and padding bytes have to match too. Empty
// vectors are settled first because their data() may be null, which memcmp must not be given.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void ExpectVec(const vx::Vec3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

// ---- the three variants ------------------------------------------------------------------

TEST_F(BspLoad, ThreeVariantsLoadIntoTheSameLevel) {
  // The version 46 file is the yardstick, and the two other formats are compared with what it
  // gives.
  const LevelDescription room = BoxRoom();
  ASSERT_TRUE(Load(room, Variant::IBSP46)) << level.loadError;
  EXPECT_TRUE(level.isIBSP);

  for (const Variant variant : {Variant::IBSP47, Variant::RBSP1}) {
    vx::TQuake3BSP other;
    ASSERT_TRUE(other.LoadBSPFromMemory(WriteLevel(room, variant).bytes, "maps/box.bsp", kQuiet))
        << other.loadError;
    EXPECT_EQ(other.isIBSP, variant != Variant::RBSP1);
    EXPECT_TRUE(SameBytes(level.vertices, other.vertices));
    EXPECT_TRUE(SameBytes(level.faces, other.faces));
    EXPECT_TRUE(SameBytes(level.meshVertices, other.meshVertices));
    EXPECT_TRUE(SameBytes(level.planes, other.planes));
    EXPECT_TRUE(SameBytes(level.nodes, other.nodes));
    EXPECT_TRUE(SameBytes(level.leafs, other.leafs));
    EXPECT_TRUE(SameBytes(level.leafFaces, other.leafFaces));
    EXPECT_TRUE(SameBytes(level.leafBrushes, other.leafBrushes));
    EXPECT_TRUE(SameBytes(level.models, other.models));
    EXPECT_TRUE(SameBytes(level.brushes, other.brushes));
    EXPECT_TRUE(SameBytes(level.brushSides, other.brushSides));
    EXPECT_TRUE(SameBytes(level.visibility, other.visibility));
    EXPECT_TRUE(SameBytes(level.faceCentres, other.faceCentres));
    EXPECT_TRUE(SameBytes(level.faceInBrushModel, other.faceInBrushModel));
    EXPECT_TRUE(SameBytes(level.leafHasBrushModelFace, other.leafHasBrushModelFace));
    // The names are strings, whose raw bytes hold pointers, so they are compared one at a time
    // instead of through SameBytes.
    ASSERT_EQ(level.textures.size(), other.textures.size());
    for (size_t i = 0; i < level.textures.size(); ++i)
      EXPECT_EQ(level.textures[i].name, other.textures[i].name);
    ASSERT_EQ(other.fogs.size(), 1u);
    EXPECT_EQ(other.fogs[0].name, level.fogs[0].name);
    EXPECT_EQ(other.entityText, level.entityText);
    EXPECT_EQ(other.entities.size(), level.entities.size());
    EXPECT_EQ(other.lightmaps.size(), level.lightmaps.size());
  }
}

// ---- what a load puts into the level -------------------------------------------------------

TEST_F(BspLoad, ConvertsGeometryToYUp) {
  ASSERT_TRUE(Load(BoxRoom())) << level.loadError;

  ASSERT_EQ(level.planes.size(), 7u);
  ExpectVec(level.planes[3].normal, 0, 0, 1);  // file (0, -1, 0)
  ExpectVec(level.planes[6].normal, 0, 1, 0);  // file (0, 0, 1)
  EXPECT_FLOAT_EQ(level.planes[6].distance, 128);

  // File box (0 0 0)-(256 256 128) becomes (0 0 -256)-(256 128 0).
  const vx::TBSPNode& node = level.nodes[0];
  EXPECT_EQ((std::vector<int32_t>{node.mins[0], node.mins[1], node.mins[2]}),
            (std::vector<int32_t>{0, 0, -256}));
  EXPECT_EQ((std::vector<int32_t>{node.maxs[0], node.maxs[1], node.maxs[2]}),
            (std::vector<int32_t>{256, 128, 0}));
  // The door's file y runs from 100 to 140. Negated it becomes engine z from -140 to -100, and the
  // file's height of 96 moves to y.
  ExpectVec(level.models[1].mins, 156, 0, -140);
  ExpectVec(level.models[1].maxs, 164, 96, -100);

  // Floor vertex 2: file (256, 256, 0), t 0.75, colour (102, 50, 25).
  const vx::TBSPVertex& v = level.vertices[2];
  ExpectVec(v.position, 256, 0, -256);
  ExpectVec(v.normal, 0, 1, 0);
  EXPECT_FLOAT_EQ(v.texCoord[0], 1.0f);
  // The texture's t is flipped: 1 - 0.75 = 0.25.
  EXPECT_FLOAT_EQ(v.texCoord[1], 0.25f);
  EXPECT_FLOAT_EQ(v.lightmapCoord[1], 0.375f);  // lightmap coordinates unchanged
  // The colours are doubled, so (102, 50, 25) becomes (204, 100, 50), with one step of tolerance
  // for rounding.
  EXPECT_NEAR(v.colour[0], 204, 1);
  EXPECT_NEAR(v.colour[1], 100, 1);
  EXPECT_NEAR(v.colour[2], 50, 1);
  EXPECT_EQ(v.colour[3], 255);  // alpha is not brightened
  ExpectVec(level.faces[0].normal, 0, 1, 0);

  // Slashes in the file's names turn into backslashes, so lookups by name have to use that form. A
  // shader of -1 means that none is bound.
  EXPECT_EQ(level.textures[0].name, "textures\\base\\wall");
  EXPECT_EQ(level.textures[0].shader, -1);
  EXPECT_EQ(level.textures[2].surfaceFlags, 0x80);
  ASSERT_EQ(level.fogs.size(), 1u);
  EXPECT_EQ(level.fogs[0].name, "textures\\sfx\\fog");
  EXPECT_EQ(level.fogs[0].shader, -1);
}

TEST_F(BspLoad, TessellatesPatchesAndSetsUpTheWorld) {
  const LevelDescription room = BoxRoom();
  ASSERT_TRUE(Load(room)) << level.loadError;

  // The 5 x 3 patch becomes two pieces appended after the file's vertices.
  const size_t fileVertices = room.vertices.size(), fileIndices = room.meshVertices.size();
  const vx::TBSPFace& patch = level.faces[6];
  EXPECT_EQ(patch.firstVertex, static_cast<int32_t>(fileVertices));
  // Each piece is a 3 x 3 grid of 9 vertices, so two pieces make 18. A piece has 4 cells of two
  // triangles, which is 24 indices and 48 in all.
  EXPECT_EQ(patch.vertexCount, 18);
  EXPECT_EQ(patch.firstMeshVertex, static_cast<int32_t>(fileIndices));
  EXPECT_EQ(patch.meshVertexCount, 48);
  EXPECT_EQ(level.vertices.size(), fileVertices + 18);
  EXPECT_EQ(level.meshVertices.size(), fileIndices + 48);
  // Corners are control vertices: (0, 0) is file (32, 32, 16), row 2 of
  // column 0 is file (32, 64, 24).
  const vx::TBSPVertex* generated = &level.vertices[fileVertices];
  ExpectVec(generated[0].position, 32, 16, -32);
  ExpectVec(generated[2].position, 32, 24, -64);
  // The edge shared by the two pieces is evaluated twice, identically.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(generated[6 + i].position, generated[9 + i].position);
  // The OR is zero only if both channels are zero, so generated vertices carry neither red nor
  // alpha.
  EXPECT_EQ(generated[4].colour[0] | generated[4].colour[3], 0);
  // Indices of the second piece start at 9.
  EXPECT_EQ(level.meshVertices[fileIndices + 24], 9);

  // Face centres: the floor's box middle; a billboard without indices sits at 0.
  ExpectVec(level.faceCentres[0], 128, 0, -128);
  ExpectVec(level.faceCentres[8], 0, 0, 0);

  // Model 1 (the door) owns face 9, which leaf 1 lists.
  EXPECT_EQ(level.faceInBrushModel, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(level.leafHasBrushModelFace, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(level.faceEntityObject, std::vector<int32_t>(10, -1));
  EXPECT_FLOAT_EQ(vx::LevelState().worldSize, 256);
  // The view distance here is three times the world size, 3 x 256.
  EXPECT_FLOAT_EQ(vx::LevelState().viewDistance, 768);

  EXPECT_EQ(level.clusterCount, 2);
  EXPECT_EQ(level.bytesPerCluster, 1);
  // There is one row of bits per cluster. Row 0 is 1, so cluster 0 sees itself only; row 1 is 3,
  // so cluster 1 sees both.
  EXPECT_EQ(level.visibility, (std::vector<uint8_t>{1, 3}));
  EXPECT_EQ(level.lightmaps.size(), 2u);
  EXPECT_EQ(level.faces[2].lightmap, 1);
  EXPECT_EQ(level.faces[8].lightmap, -1);
}

TEST_F(BspLoad, ReadsEntitiesAndSpawnPoints) {
  ASSERT_TRUE(Load(BoxRoom())) << level.loadError;
  ASSERT_EQ(level.entities.size(), 4u);
  EXPECT_EQ(level.entities[0].Message, "Box Room");
  const vx::TBSPEntity& door = level.entities[3];
  EXPECT_EQ(door.ClassName, "func_door");
  EXPECT_EQ(door.TargetName, "door1");
  ASSERT_EQ(door.Extra.size(), 1u);
  EXPECT_EQ(door.Extra[0].Key, "sound");
  EXPECT_EQ(door.Extra[0].Value, "doors/open");
  EXPECT_EQ(level.entityText.front(), "{");

  // The start with "spawnflags" comes first, then the order wraps.
  vx::Vec3 origin;
  // Each call to GetSpawnPoint hands out the current start and moves on to the next, so the order
  // of the calls below matters. With two starts the third call returns the first one again.
  float angle = 0;
  ASSERT_TRUE(level.GetSpawnPoint(origin, angle));
  ExpectVec(origin, 192, 24, -192);
  EXPECT_FLOAT_EQ(angle, 180);
  ASSERT_TRUE(level.GetSpawnPoint(origin, angle));
  ExpectVec(origin, 64, 24, -64);
  ASSERT_TRUE(level.GetSpawnPoint(origin, angle));
  ExpectVec(origin, 192, 24, -192);
  EXPECT_EQ(level.version, 46);  // spawning leaves the level's format alone
}

TEST_F(BspLoad, PublishesEveryStageInOrder) {
  ASSERT_TRUE(Load(BoxRoom())) << level.loadError;
  std::vector<std::string> stages;
  for (const vx::TBSPStageTime& time : level.stageTimes) stages.push_back(time.stage);
  // The texts are compared letter by letter, odd spellings included, and in order. A stage that is
  // renamed, moved or added has to be changed here too.
  EXPECT_EQ(stages, (std::vector<std::string>{"Loading Entitys",      "Loading Textures",
                                              "Loading Planes",       "Loading Nodes",
                                              "Loading Leafs",        "Loading Leaf Faces",
                                              "Loading Leaf Brushes", "Loading Models",
                                              "Loading Brushes",      "Loading Brush Sides",
                                              "Loading Vertex",       "Loading MeshVerts",
                                              "Loading Effects",      "Reading Required Shaders",
                                              "Processing Textures",  "Loading Faces",
                                              "Loading Lightmaps",    "Loading Vis Data",
                                              "Processing Effects",   "Setting Up World",
                                              "Processing Scripts",   "Processing Enities"}));
  // The progress is global, and a successful load leaves it at its final message and 100 percent.
  EXPECT_EQ(vx::LoadingProgress().message, "Finished");
  EXPECT_FLOAT_EQ(vx::LoadingProgress().percent, 100.0f);
}

TEST_F(BspLoad, OptionalLumpsMayBeEmpty) {
  LevelDescription room = BoxRoom();
  room.lightmaps.clear();
  room.visibility.clear();
  ASSERT_TRUE(Load(room)) << level.loadError;
  EXPECT_TRUE(level.lightmaps.empty());
  // The room's faces still name lightmaps, but with no lightmaps stored every one of those indices
  // has to become -1.
  for (const vx::TBSPFace& face : level.faces) EXPECT_EQ(face.lightmap, -1);
  EXPECT_TRUE(level.visibility.empty());
  EXPECT_EQ(level.clusterCount, 0);
}

TEST_F(BspLoad, EffectAndLightmapIndicesWithoutTheirRecordsMeanNone) {
  LevelDescription room = BoxRoom();
  // There is one effect, so 1 is the first index past the end, and 2 is the same for the two
  // lightmaps. Such an index loads as "none", unlike a bad texture index, which refuses the level.
  room.faces[7].effect = 1;
  room.faces[0].lightmap = 2;
  ASSERT_TRUE(Load(room)) << level.loadError;
  EXPECT_EQ(level.faces[7].effect, -1);
  EXPECT_EQ(level.faces[0].lightmap, -1);
}

TEST_F(BspLoad, LevelWithoutModelsKeepsWorldSize) {
  // Odd values that no bounds would give. World size and view distance come from the world model,
  // so without models both must be left alone.
  vx::EditLevelState().worldSize = 1234;
  vx::EditLevelState().viewDistance = 5678;
  LevelDescription room = BoxRoom();
  room.models.clear();
  ASSERT_TRUE(Load(room)) << level.loadError;
  EXPECT_FLOAT_EQ(vx::LevelState().worldSize, 1234);
  EXPECT_FLOAT_EQ(vx::LevelState().viewDistance, 5678);
}

// ---- bad files ----------------------------------------------------------------------------

struct Corruption {
  // Each case breaks the level at one of two points: describe edits the description before it is
  // written, patch edits the finished bytes. The other one does nothing. The name labels a
  // failure, and message is the exact loadError expected.
  const char* name;
  std::function<void(LevelDescription&)> describe;    // change the description
  std::function<void(bsptest::WrittenLevel&)> patch;  // or the written bytes
  const char* message;
};

// The lump directory starts at byte 8, after the tag and the version, with 8 bytes per lump: the
// offset, then the length. Lump 2 therefore has its offset at byte 24 and its length at 28. The
// bytes must already reach that far.
void SetLump(bsptest::WrittenLevel& w, int lump, int32_t offset, int32_t length) {
  std::memcpy(&w.bytes[8 + lump * 8], &offset, 4);
  std::memcpy(&w.bytes[8 + lump * 8 + 4], &length, 4);
}

TEST_F(BspLoad, CorruptionsGiveTheStepMessageAndTheNextLoadWorks) {
  using W = bsptest::WrittenLevel;
  using D = LevelDescription;
  // Both hooks are called in every case, and calling an empty std::function throws, so a case that
  // needs only one passes a do-nothing lambda for the other.
  const auto none = [](D&) {};
  const auto asIs = [](W&) {};
  // The message names the step that notices the damage, which is not always the lump that holds
  // it. A bad effects lump reports mesh vertices, bad visibility reports lightmaps, and a mesh
  // vertex value of 4 reports faces, because only a face with its four vertices shows that 3 is
  // the highest index.
  const std::vector<Corruption> cases = {
      {"version 48", none, [](W& w) { w.bytes[4] = 48; },
       "Wrong header information! Tag: IBSP Version: 48"},
      {"RBSP version 2", none,
       [](W& w) {
         // Overwrites the tag in place without a terminator. The tag is then a known one, so it is
         // the version number that gets the file refused.
         std::memcpy(w.bytes.data(), "RBSP", 4);
         w.bytes[4] = 2;
       },
       "Wrong header information! Tag: RBSP Version: 2"},
      {"empty file", none, [](W& w) { w.bytes.clear(); },
       "Wrong header information! Tag:  Version: 0"},
      {"cut in the directory", none, [](W& w) { w.bytes.resize(12); }, "Error in entities"},
      {"cut in the faces", none, [](W& w) { w.bytes.resize(w.offset[13] + 10); }, "Error in faces"},
      {"texture lump past the end", none,
       [](W& w) { SetLump(w, 1, static_cast<int32_t>(w.bytes.size()), 72); }, "Error in textures"},
      {"negative plane length", none, [](W& w) { SetLump(w, 2, w.offset[2], -16); },
       "Error in planes"},
      {"vertex lump offset negative", none, [](W& w) { SetLump(w, 10, -4, 44); },
       "Error in vertices"},
      {"mesh vertex lump too long", none, [](W& w) { SetLump(w, 11, w.offset[11], INT_MAX); },
       "Error in mesh vertices"},
      {"effects lump past the end", none, [](W& w) { SetLump(w, 12, INT_MAX, 72); },
       "Error in mesh vertices"},
      {"lightmap lump past the end", none,
       [](W& w) { SetLump(w, 14, w.offset[14], w.length[14] + 49152); }, "Error in lightmaps"},
      {"node plane", [](D& d) { d.nodes[0].plane = 7; }, asIs, "Error in nodes"},
      {"node leaf child", [](D& d) { d.nodes[0].front = -3; }, asIs, "Error in nodes"},
      {"node child loops back", [](D& d) { d.nodes[0].back = 0; }, asIs, "Error in nodes"},
      {"leaf face range", [](D& d) { d.leafs[1].leafFaceCount = 7; }, asIs, "Error in leafs"},
      {"leaf brush range", [](D& d) { d.leafs[0].firstLeafBrush = -1; }, asIs, "Error in leafs"},
      {"leaf face index", [](D& d) { d.leafFaces[3] = 10; }, asIs, "Error in leaf faces"},
      {"leaf brush index", [](D& d) { d.leafBrushes[1] = 2; }, asIs, "Error in leaf brushes"},
      {"model face range", [](D& d) { d.models[1].faceCount = 2; }, asIs, "Error in models"},
      {"model brush range", [](D& d) { d.models[0].firstBrush = 2; }, asIs, "Error in models"},
      {"brush side range", [](D& d) { d.brushes[1].sideCount = 2; }, asIs, "Error in brushes"},
      {"brush texture", [](D& d) { d.brushes[0].texture = 4; }, asIs, "Error in brushes"},
      {"brush side plane", [](D& d) { d.brushSides[6].plane = 7; }, asIs, "Error in brush sides"},
      {"brush side texture", [](D& d) { d.brushSides[0].texture = -1; }, asIs,
       "Error in brush sides"},
      {"face texture", [](D& d) { d.faces[1].texture = 4; }, asIs, "Error in faces"},
      {"face vertex range", [](D& d) { d.faces[9].vertexCount = 40; }, asIs, "Error in faces"},
      {"face mesh vertex range", [](D& d) { d.faces[7].firstMeshVertex = 44; }, asIs,
       "Error in faces"},
      {"mesh vertex value", [](D& d) { d.meshVertices[5] = 4; }, asIs, "Error in faces"},
      {"patch wider than its vertices", [](D& d) { d.faces[6].patchWidth = 7; }, asIs,
       "Error in faces"},
      {"patch control points leave the face", [](D& d) { d.faces[6].vertexCount = 14; }, asIs,
       "Error in faces"},
      {"negative patch size", [](D& d) { d.faces[6].patchHeight = -3; }, asIs, "Error in faces"},
      {"vis rows too short",
       [](D& d) {
         // Nine clusters need nine bits, which is two bytes per row, but the rows are declared one
         // byte long.
         d.visibility = bsptest::VisibilityLump(9, 1, {1, 3});
       },
       asIs, "Error in lightmaps"},
      {"vis without the leaf's cluster",
       [](D& d) { d.visibility = bsptest::VisibilityLump(1, 1, {1}); }, asIs, "Error in lightmaps"},
      {"vis header cut",
       [](D& d) {
         // Three bytes cannot hold the two 32-bit numbers that open the lump, so the loader must
         // check the length before reading them.
         d.visibility = {1, 0, 0};
       },
       asIs, "Error in lightmaps"},
  };
  const LevelDescription room = BoxRoom();
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's damage out of the next.
    LevelDescription description = room;
    c.describe(description);
    bsptest::WrittenLevel written = WriteLevel(description, Variant::IBSP46);
    c.patch(written);
    EXPECT_FALSE(Load(written.bytes));
    EXPECT_EQ(level.loadError, c.message);
    // A refused level must be left empty, with nothing from the steps that succeeded before the
    // error.
    EXPECT_TRUE(level.faces.empty() && level.vertices.empty() && level.entities.empty());
    // The same object then takes the sound room, which shows that a failure leaves no state behind
    // that would spoil the next load.
    ASSERT_TRUE(Load(room)) << level.loadError;
    EXPECT_EQ(level.faces.size(), 10u);
  }
}

TEST_F(BspLoad, MissingFileIsReported) {
  EXPECT_FALSE(level.LoadBSP("/nonexistent-folder", "maps/none.bsp", kQuiet));
  // The message and the full path are parted by a carriage return, not a newline.
  EXPECT_EQ(level.loadError, "Could not find the BSP file!\r/nonexistent-folder/maps/none.bsp");
}

// ---- helpers --------------------------------------------------------------------------------

TEST(BspBrighten, ScalesByGammaAndKeepsHue) {
  struct Case {
    float gamma;
    uint8_t in[3];
    int out[3];
  };
  // At gamma 10, (100, 50, 25) would become (1000, 500, 250). The brightest channel is over 255,
  // so all three shrink by 255/1000 to about (255, 127, 63) and keep their proportions, where
  // clamping each channel would shift the hue. Black has no brightest channel to divide by and
  // stays black, and a negative gamma gives black.
  for (const Case& c : std::vector<Case>{{2, {100, 50, 25}, {200, 100, 50}},
                                         {10, {100, 50, 25}, {255, 127, 63}},
                                         {1, {7, 0, 255}, {7, 0, 255}},
                                         {10, {0, 0, 0}, {0, 0, 0}},
                                         {-3, {100, 50, 25}, {0, 0, 0}}}) {
    uint8_t rgb[3] = {c.in[0], c.in[1], c.in[2]};
    vx::BrightenColour(rgb, c.gamma);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(rgb[i], c.out[i], 1) << "gamma " << c.gamma << " channel " << i;
  }
}

TEST(BspBoxes, ConvertToYUpWithMinsBelowMaxs) {
  int32_t mins[3] = {1, 2, 3}, maxs[3] = {10, 20, 30};
  vx::ConvertBoxInt(mins, maxs);
  // File y from 2 to 20 becomes z from -20 to -2: the negation swaps the ends, so the new lower
  // bound comes from the old upper one.
  EXPECT_EQ((std::vector<int32_t>(mins, mins + 3)), (std::vector<int32_t>{1, 3, -20}));
  EXPECT_EQ((std::vector<int32_t>(maxs, maxs + 3)), (std::vector<int32_t>{10, 30, -2}));

  int32_t extremeMins[3] = {0, INT_MIN, 0}, extremeMaxs[3] = {0, INT_MAX, 0};
  vx::ConvertBoxInt(extremeMins, extremeMaxs);  // -INT_MIN does not overflow
  // INT_MAX negates without trouble to -INT_MAX. INT_MIN has no positive counterpart in 32 bits,
  // so its negation is held at INT_MAX.
  EXPECT_EQ(extremeMins[2], -INT_MAX);
  EXPECT_EQ(extremeMaxs[2], INT_MAX);

  vx::Vec3 fmins{1, 2, 3}, fmaxs{10, 20, 30};
  vx::ConvertBoxFloat(fmins, fmaxs);
  ExpectVec(fmins, 1, 3, -20);
  ExpectVec(fmaxs, 10, 30, -2);
}

// ---- through the engine -------------------------------------------------------------------

class BspEngine : public vxtest::EngineTest {
 protected:
  // The level and its script are written before the engine starts. The script covers two names
  // that the room uses: a sky shader for the floor and a fog shader.
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings();
    const bsptest::WrittenLevel room = WriteLevel(BoxRoom(), Variant::IBSP46);
    WriteFile("Main/maps/box.bsp", std::string(room.bytes.begin(), room.bytes.end()));
    WriteFile("Main/scripts/box.shader",
              "textures/base/floor\n{\n\tskyparms env/box - -\n\tsurfaceparm sky\n}\n"
              "textures/sfx/fog\n{\n\tsurfaceparm fog\n\tfogparms ( 0.5 0.5 0.5 ) 512\n}\n");
    ASSERT_TRUE(Start());
    // If the engine has no shader manager after the start, the test installs its own and remembers
    // that, so TearDown removes only what was added here.
    if (!vx::LevelShaders()) {
      vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(base.string() + "/Main/"));
      ownsShaders_ = true;
    }
  }
  void TearDown() override {
    // The level is freed while the shaders and the engine still exist, so the steps run in the
    // reverse order of SetUp.
    vx::FreeLevel();
    vx::SetMapLoaded(false);
    if (ownsShaders_) vx::SetLevelShaders(nullptr);
    EngineTest::TearDown();
  }

  // Binary mode keeps the "\r\n" line ends that the tests look for. A file that cannot be opened
  // gives an empty string.
  std::string ReadText(const std::string& name) const {
    std::ifstream in(base / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool LogHasPrefix(const std::string& prefix, const std::string& suffix) const {
    // One single line must have both the start and the end. The length check comes before the
    // subtraction, which would wrap round for a line shorter than the suffix.
    for (const std::string& line : vx::Console()->Log())
      if (line.rfind(prefix, 0) == 0 && line.size() >= suffix.size() &&
          line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    return false;
  }

 private:
  bool ownsShaders_ = false;
};

TEST_F(BspEngine, LoadsALevelWithItsReportShadersLightmapsAndFiles) {
  // The level is named without folder or extension; "box" finds maps/box.bsp in the game folder.
  ASSERT_TRUE(vx::LoadLevelNow("box")) << vx::Level()->loadError;
  EXPECT_TRUE(vx::World().mapLoaded);
  EXPECT_EQ(vx::World().currentMapName, "box");
  const vx::TQuake3BSP& level = *vx::Level();

  // The room has four textures and the script defines two shaders, hence 4 required and 2 loaded.
  for (const char* line :
       {"   --- Header ---", "   Type: IBSP", "   Version: 46", "   --- Shaders ---",
        "   Required shaders = 4", "   Loaded shaders = 2", "   Effects = 1", "   --- Faces ---"})
    EXPECT_TRUE(LogHas(line)) << line;
  // The time in the middle differs from run to run, so only the text around it is checked.
  EXPECT_TRUE(LogHasPrefix("   Preparing faces ", " ms"));

  // The shaders of the script are bound; the other names are plain images.
  EXPECT_GE(level.textures[1].shader, 0);
  // The floor's shader has "skyparms", and that makes it the sky of the level.
  EXPECT_EQ(level.skyShader, level.textures[1].shader);
  EXPECT_GE(level.textures[2].shader, 0);
  EXPECT_EQ(level.textures[0].shader, -1);
  // The effect and texture 2 have the same name and must share one shader.
  EXPECT_EQ(level.fogs[0].shader, level.textures[2].shader);

  ASSERT_EQ(level.lightmaps.size(), 2u);
  // glIsTexture is true only for a name that was bound as a texture, so this shows that the
  // lightmaps really reached GL.
  for (const uint32_t lightmap : level.lightmaps) EXPECT_TRUE(vx::gl::glIsTexture(lightmap));

  const std::string mapTextures = ReadText("maptextures.txt");
  // The report opens with the level's path and an empty line. After that each texture is followed
  // by the script that defines it, or by nothing after the dash when no script does.
  EXPECT_EQ(mapTextures.rfind("maps/box.bsp\r\n\r\n", 0), 0u) << mapTextures;
  EXPECT_NE(mapTextures.find("textures\\base\\floor - box\r\n"), std::string::npos) << mapTextures;
  EXPECT_NE(mapTextures.find("textures\\base\\wall - \r\n"), std::string::npos) << mapTextures;
  const std::string entities = ReadText("entitys.txt");
  EXPECT_NE(entities.find("\"classname\" \"func_door\"\r\n"), std::string::npos) << entities;

  // A missing level is reported and keeps the level that is loaded.
  EXPECT_FALSE(vx::LoadLevelNow("nowhere"));
  EXPECT_TRUE(LogHas("   Map not found: nowhere"));
  EXPECT_TRUE(vx::World().mapLoaded);
  EXPECT_EQ(vx::World().currentMapName, "box");
}

// The level's two diagnostic files replace whatever is in their place: a
// link there is replaced, its target kept, a dangling one not followed.
TEST_F(BspEngine, TheLevelsFilesReplaceLinksInsteadOfWritingThroughThem) {
  const std::filesystem::path outside = base / "outside.txt";
  { std::ofstream(outside) << "keep"; }
  // Both links stand where the loader will write: one leads to an existing file, the other to a
  // file that does not exist. Writing through them would change the first target and create the
  // second.
  std::filesystem::create_symlink(outside, base / "maptextures.txt");
  std::filesystem::create_symlink(base / "created-through-link.txt", base / "entitys.txt");
  ASSERT_TRUE(vx::LoadLevelNow("box")) << vx::Level()->loadError;
  EXPECT_EQ(ReadText("outside.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(base / "created-through-link.txt"));
  for (const char* name : {"maptextures.txt", "entitys.txt"}) {
    // symlink_status looks at the entry itself and not at its target, so a link still in place
    // would fail here even if it led to a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(base / name)))
        << name;
    EXPECT_FALSE(ReadText(name).empty()) << name;
  }
}

// The layers above the world learn of a level's begin and end through the
// world's host: every load ends the level before it, a begin follows only a
// load that succeeded, and the map change and "closemap" go the same way.
// The probe sits in front of the engine's host and passes everything on.
class LevelLifeProbe : public vx::TWorldHost {
 public:
  // The probe refers to the engine's host without owning it, so that host must outlive the probe.
  explicit LevelLifeProbe(vx::TWorldHost& engine) : engine_(engine) {}
  // The engine is told first, and then the note is made. " current" is added only if this level is
  // already the global one and marked as loaded, so the text also checks the state the host sees
  // at that moment.
  void LevelBegan(vx::TQuake3BSP& level) override {
    engine_.LevelBegan(level);
    heard.push_back("begin " + std::to_string(level.faces.size()) +
                    (&level == vx::Level() && vx::World().mapLoaded ? " current" : ""));
  }
  // The note is made before the call is passed on, so it records whether a level was still marked
  // as loaded when the ending was announced.
  void LevelEnding() override {
    heard.push_back(vx::World().mapLoaded ? "end loaded" : "end");
    engine_.LevelEnding();
  }
  // This and the calls below go straight to the engine's host. Without them the engine would lose
  // its scripts, entities and player while the probe is installed.
  void LoadScriptsOfLevel(const std::string& aiPath) override {
    engine_.LoadScriptsOfLevel(aiPath);
  }
  void StartPlayerOfLevel() override { engine_.StartPlayerOfLevel(); }
  void SpawnEntitiesOfLevel(vx::TQuake3BSP& level) override { engine_.SpawnEntitiesOfLevel(level); }
  void ShowLoadingProgress(float percent) override { engine_.ShowLoadingProgress(percent); }
  bool SolidEntityAt(const vx::Vec3& p) override { return engine_.SolidEntityAt(p); }
  void SolidBoxes(std::vector<vx::TSolidBox>& out) override { engine_.SolidBoxes(out); }
  void MoverDraws(const vx::Vec3& eye, std::vector<vx::TMoverDraw>& out) override {
    engine_.MoverDraws(eye, out);
  }

  std::vector<std::string> heard;

 private:
  vx::TWorldHost& engine_;
};

TEST_F(BspEngine, LevelBeginAndEndReachTheHostForEveryLoad) {
  // The engine's own host is remembered because it has to be put back at the end: the probe is a
  // local object, and the engine must not keep a pointer to it after the test.
  vx::TWorldHost& engine = vx::WorldHost();
  LevelLifeProbe probe(engine);
  std::vector<std::string>& heard = probe.heard;
  vx::SetWorldHost(&probe);
  // Face 3 asks for texture 99 of only four, so the file is found and read but then refused.
  const bsptest::WrittenLevel broken = WriteLevel(
      [] {
        LevelDescription room = BoxRoom();
        room.faces[3].texture = 99;
        return room;
      }(),
      Variant::IBSP46);
  WriteFile("Main/maps/broken.bsp", std::string(broken.bytes.begin(), broken.bytes.end()));
  const std::string faces = std::to_string(BoxRoom().faces.size());

  ASSERT_TRUE(vx::LoadLevelNow("box"));
  // An ending is announced even before the first load, but as plain "end", because no level was
  // loaded at that point.
  EXPECT_EQ(heard, (std::vector<std::string>{"end", "begin " + faces + " current"}));
  // The sky was told too: it is built before the first frame.
  ASSERT_TRUE(vx::SkyState().levelSky);
  EXPECT_TRUE(vx::SkyState().levelSky->Initialised);

  heard.clear();
  EXPECT_FALSE(vx::LoadLevelNow("broken"));
  EXPECT_FALSE(vx::LoadLevelNow("nowhere"));  // not found: the level stays as it is
  // The single entry comes from the broken file: the old level was ended, and since the load
  // failed no begin followed.
  EXPECT_EQ(heard, (std::vector<std::string>{"end loaded"}));

  heard.clear();
  // The broken load left no level behind, so this change starts with a plain "end" again. The
  // frames let the engine run with the new level before it is closed.
  Run("map box");
  Frames(2);
  Run("closemap");
  EXPECT_EQ(heard, (std::vector<std::string>{"end", "begin " + faces + " current", "end loaded"}));
  EXPECT_FALSE(vx::World().mapLoaded);
  vx::SetWorldHost(&engine);
}

TEST_F(BspEngine, BrokenLevelIsNotMarkedLoaded) {
  LevelDescription room = BoxRoom();
  room.faces[3].texture = 99;
  // The RBSP format is used here, so the refusal is also tested away from the usual IBSP one.
  const bsptest::WrittenLevel broken = WriteLevel(room, Variant::RBSP1);
  WriteFile("Main/maps/broken.bsp", std::string(broken.bytes.begin(), broken.bytes.end()));
  EXPECT_FALSE(vx::LoadLevelNow("broken"));
  EXPECT_FALSE(vx::World().mapLoaded);
  EXPECT_TRUE(LogHas("   Error in faces"));
  // After a failed load the level object still exists and may be read, but it holds no faces.
  EXPECT_TRUE(vx::Level()->faces.empty());
  EXPECT_TRUE(vx::LoadLevelNow("box"));
  EXPECT_TRUE(vx::World().mapLoaded);
}

}  // namespace

namespace {

// Writes the seeds of the level loader's fuzz target (run on demand with
// --gtest_also_run_disabled_tests --gtest_filter=BspFuzzSeeds.*). The
// lightmaps are left out to keep the seeds small.
TEST(BspFuzzSeeds, DISABLED_Write) {
  const std::filesystem::path folder =
      std::filesystem::path(VEXLAR_SOURCE_DIR) / "fuzz/corpus/bsp_loader";
  std::filesystem::create_directories(folder);
  LevelDescription room = BoxRoom();
  room.lightmaps.clear();
  const auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    // The length is passed explicitly because level files contain zero bytes, and binary mode
    // keeps every byte as it is.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  // The same room in all three formats gives the fuzzer a valid start for each header and record
  // layout.
  save("box-ibsp46.bsp", WriteLevel(room, Variant::IBSP46).bytes);
  save("box-ibsp47.bsp", WriteLevel(room, Variant::IBSP47).bytes);
  save("box-rbsp1.bsp", WriteLevel(room, Variant::RBSP1).bytes);
  // The entity text on its own, without a level header around it.
  save("entities.txt", std::vector<uint8_t>(room.entities.begin(), room.entities.end()));
}

}  // namespace
