// Tests of the text map parser and the brush and patch geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/world/brush_geometry.h"
#include "engine/world/map_file.h"
#include "engine/world/patch.h"
#include "tests/map_text.h"

namespace {

using vx::test::BoxBrush;
using vx::test::Entity;

vx::TD3Map Parse(const std::string& text) {
  vx::TD3Map map;
  vx::ParseMapText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, map);
  vx::BuildMapTriangles(map);
  return map;
}

std::string Problems(const vx::TD3Map& map) {
  std::string all;
  for (const std::string& line : map.problems) all += line + "\n";
  return all;
}

size_t BuiltPrimitives(const vx::TD3Map& map) {
  size_t built = 0;
  for (const vx::TD3MapObject& object : map.objects)
    for (const vx::TD3Primative& primitive : object.primitives) built += primitive.built;
  return built;
}

vx::Vec3 Cross(const vx::Vec3& a, const vx::Vec3& b) {
  vx::Vec3 out;
  vx::Vec3Cross(a, b, out);
  return out;
}

float Dot(const vx::Vec3& a, const vx::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(MapGeometry, BoxBrushIsTwelveTrianglesFacingOutWithTheirTextureCoordinates) {
  const vx::TD3Map map =
      Parse(Entity("\"classname\" \"worldspawn\"\n", BoxBrush(-64, -32, 0, 64, 32, 16)));
  ASSERT_EQ(map.problemCount, 0u) << Problems(map);
  ASSERT_EQ(map.vertices.size(), 36u);
  ASSERT_EQ(map.materials, std::vector<std::string>{"textures/test/wall"});
  int faceCount[6] = {};
  for (size_t i = 0; i < map.vertices.size(); i += 3) {
    const vx::TD3Vertex* v = &map.vertices[i];
    // y-up: file (x, y, z) is (x, z, -y); the box is x in [-64, 64], y in
    // [0, 16], z in [-32, 32].
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::fabs(v[k].position.x) == 64.0f || std::fabs(v[k].position.z) == 32.0f ||
                  v[k].position.y == 0.0f || v[k].position.y == 16.0f);
      EXPECT_EQ(v[k].normal, v[0].normal);
    }
    // Wound like the level files: the cross product points into the box.
    const vx::Vec3 winding = Cross(v[1].position - v[0].position, v[2].position - v[0].position);
    EXPECT_LT(Dot(winding, v[0].normal), 0.0f);
    const vx::Vec3 centre = (v[0].position + v[1].position + v[2].position) * (1.0f / 3.0f);
    EXPECT_GT(Dot(centre - vx::Vec3{0, 8, 0}, v[0].normal), 0.0f) << "normal points out";
    const vx::Vec3& n = v[0].normal;
    const int axis = n.x > 0.5f    ? 0
                     : n.x < -0.5f ? 1
                     : n.y > 0.5f  ? 2
                     : n.y < -0.5f ? 3
                     : n.z > 0.5f  ? 4
                                   : 5;
    ++faceCount[axis];
    for (int k = 0; k < 3; ++k) {
      const float fileX = v[k].position.x, fileY = -v[k].position.z, fileZ = v[k].position.y;
      if (axis == 2) {  // top (file +z): S = +y, T = +x
        EXPECT_FLOAT_EQ(v[k].texCoord[0], fileY / 128.0f);
        EXPECT_FLOAT_EQ(v[k].texCoord[1], fileX / 128.0f);
      } else if (axis == 0) {  // file +x: S = +y, T = -z
        EXPECT_FLOAT_EQ(v[k].texCoord[0], fileY / 128.0f);
        EXPECT_FLOAT_EQ(v[k].texCoord[1], -fileZ / 128.0f);
      }
    }
  }
  for (const int count : faceCount) EXPECT_EQ(count, 2);
  EXPECT_EQ(map.objects[0].primitives[0].sidePlanes.size(), 6u);
}

TEST(MapGeometry, TextureMatrixOffsetAndScaleApply) {
  vx::TD3BrushPlane top;
  top.normal[2] = 1.0;
  top.distance = 16.0;
  top.texMatrix[0][0] = 1.0 / 64.0;
  top.texMatrix[0][2] = 0.25;
  top.texMatrix[1][1] = 1.0 / 32.0;
  top.texMatrix[1][2] = -0.5;
  float st[2];
  vx::BrushTexCoords(top, {32.0, 16.0, 16.0}, st);
  EXPECT_FLOAT_EQ(st[0], 16.0f / 64.0f + 0.25f);
  EXPECT_FLOAT_EQ(st[1], 32.0f / 32.0f - 0.5f);
}

TEST(MapGeometry, SlantedBrushClosesIntoConvexPolygons) {
  // A wedge: a box cut by a 45 degree plane through two of its edges.
  const std::string wedge =
      "{\n brushDef3\n {\n"
      "  ( 0 0 -1 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"w\" 0 0 0\n"
      "  ( 0 -1 0 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"w\" 0 0 0\n"
      "  ( 1 0 0 -64 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"w\" 0 0 0\n"
      "  ( -1 0 0 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"w\" 0 0 0\n"
      "  ( 0 0.7071068 0.7071068 -45.254834 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"w\" 0 0 0\n"
      " }\n}\n";
  const vx::TD3Map map = Parse(Entity("", wedge));
  ASSERT_EQ(map.problemCount, 0u) << Problems(map);
  // Two triangles and two quads: 2 + 2 + 2 * 2 + 2 (slope) = 8 triangles.
  EXPECT_EQ(map.vertices.size(), 8u * 3u);
}

TEST(MapGeometry, BadBrushesAreReportedAndNotDrawn) {
  const std::string good = BoxBrush(0, 0, 0, 64, 64, 64);
  const std::string plane = " ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"w\" 0 0 0\n";
  const auto brush = [&](const std::vector<std::string>& equations) {
    std::string text = "{\n brushDef3\n {\n";
    for (const std::string& e : equations) text += "  ( " + e + " )" + plane;
    return text + " }\n}\n";
  };
  const std::vector<std::string> box = {"0 0 1 -64", "0 0 -1 0",  "1 0 0 -64",
                                        "-1 0 0 0",  "0 1 0 -64", "0 -1 0 0"};
  auto with = [&](std::vector<std::string> e, size_t i, const std::string& replacement) {
    e[i] = replacement;
    return e;
  };
  struct Case {
    const char* name;
    std::string bad;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"three planes", brush({"0 0 1 -64", "0 0 -1 0", "1 0 0 -64"}), "fewer than four planes"},
      {"duplicate plane", brush(with(box, 1, "0 0 1 -64")), "face the same way"},
      {"parallel planes facing the same way", brush(with(box, 1, "0 0 1 -32")),
       "face the same way"},
      {"open on one side", brush({"0 0 1 -64", "0 0 -1 0", "1 0 0 -64", "-1 0 0 0", "0 1 0 -64"}),
       "enclose nothing"},
      {"empty solid", brush(with(box, 1, "0 0 -1 128")), "enclose nothing"},
      {"plane out of the world", brush(with(box, 0, "0 0 1 -1e9")), "outside the world"},
      {"word for a number", brush(with(box, 2, "1 0 zero -64")), "'zero' is not a number"},
      {"not a number", brush(with(box, 2, "1 0 nan -64")), "'nan' is not a number"},
      {"infinite number", brush(with(box, 2, "1 0 1e999 -64")), "is not a number"},
      {"zero normal", brush(with(box, 2, "0 0 0 -64")), "without a normal"},
      {"missing bracket", "{\n brushDef3\n {\n  ( 0 0 1 -64 ( ( 1 0 0 ) ( 0 1 0 ) ) \"w\"\n }\n}\n",
       "expected ')'"},
      {"old brush format", "{\n ( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) w 0 0 0 0 0\n}\n",
       "without a keyword"},
      {"unknown primitive", "{\n meshDef\n {\n }\n}\n", "unsupported primitive 'meshDef'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vx::TD3Map map = Parse(Entity("\"classname\" \"worldspawn\"\n", good + c.bad + good));
    EXPECT_EQ(BuiltPrimitives(map), 2u);
    EXPECT_EQ(map.vertices.size(), 2u * 36u);
    EXPECT_NE(Problems(map).find(c.problem), std::string::npos) << Problems(map);
    EXPECT_NE(Problems(map).find("line "), std::string::npos);
  }
}

TEST(MapFile, UnbalancedBracesKeepWhatClosed) {
  const std::string good = BoxBrush(0, 0, 0, 64, 64, 64);
  // The second entity's brush never closes; a stray '}' follows the first.
  const vx::TD3Map map =
      Parse(Entity("\"classname\" \"worldspawn\"\n", good) + "}\n" +
            "{\n\"classname\" \"func_static\"\n" + good + "{\n brushDef3\n {\n ( 0 0 1 -64 )");
  EXPECT_EQ(map.objects.size(), 2u);
  EXPECT_EQ(BuiltPrimitives(map), 2u);
  EXPECT_NE(Problems(map).find("without an open entity"), std::string::npos) << Problems(map);
  EXPECT_NE(Problems(map).find("has no closing"), std::string::npos) << Problems(map);
}

TEST(MapFile, EntitiesKeepTheirKeyLinesInOrder) {
  const vx::TD3Map map = Parse("Version 2\n// entity 0\n" +
                               Entity("\"classname\" \"worldspawn\"\n\"message\" \"Two Rooms\"\n") +
                               "/* a comment { } */\n" +
                               Entity("\"classname\" \"info_player_start\"\n"
                                      "\"origin\" \"10 20 30\"\n\"angle\" \"90\"\n"));
  EXPECT_EQ(map.version, 2);
  ASSERT_EQ(map.objects.size(), 2u);
  EXPECT_EQ(map.objects[0].keyLines, (std::vector<std::string>{"\"classname\" \"worldspawn\"",
                                                               "\"message\" \"Two Rooms\""}));
  EXPECT_EQ(map.objects[1].keyLines,
            (std::vector<std::string>{"\"classname\" \"info_player_start\"",
                                      "\"origin\" \"10 20 30\"", "\"angle\" \"90\""}));
  EXPECT_EQ(vx::MapKeyValue(map.objects[1], "ORIGIN"), "10 20 30");
  EXPECT_EQ(vx::MapKeyValue(map.objects[1], "target"), "");
  EXPECT_EQ(map.problemCount, 0u) << Problems(map);
}

TEST(MapFile, EntityBrushesMoveByTheirOriginFromVersionTwo) {
  const std::string door = Entity("\"classname\" \"func_door\"\n\"origin\" \"1000 0 0\"\n",
                                  BoxBrush(-8, -8, -8, 8, 8, 8));
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    const vx::TD3Map map = Parse("Version " + std::to_string(version) + "\n" +
                                 Entity("\"classname\" \"worldspawn\"\n") + door);
    ASSERT_EQ(map.vertices.size(), 36u);
    float lowest = 1e9f;
    for (const vx::TD3Vertex& v : map.vertices) lowest = std::min(lowest, v.position.x);
    EXPECT_FLOAT_EQ(lowest, version >= 2 ? 992.0f : -8.0f);
  }
}

TEST(MapGeometry, PatchBecomesAGridOfPiecesBesideTheBrushes) {
  // 3 columns x 5 rows: two pieces, 2 * 8 triangles at tessellation level 2.
  std::string patch = "{\n patchDef2\n {\n  \"textures/test/pipe\"\n  ( 3 5 0 0 0 )\n  (\n";
  for (int c = 0; c < 3; ++c) {
    patch += "   (";
    for (int r = 0; r < 5; ++r)
      patch += " ( " + std::to_string(c * 32) + " " + std::to_string(r * 16) + " " +
               std::to_string(c == 1 ? 32 : 0) + " " + std::to_string(c * 0.5) + " " +
               std::to_string(r * 0.25) + " )";
    patch += " )\n";
  }
  patch += "  )\n }\n}\n";
  // The patch comes last in its entity and the brush before it still counts.
  const vx::TD3Map map = Parse(Entity("", BoxBrush(0, 0, -64, 64, 64, -32) + patch));
  ASSERT_EQ(map.problemCount, 0u) << Problems(map);
  ASSERT_EQ(map.objects[0].primitives.size(), 2u);
  const vx::TD3Primative& built = map.objects[0].primitives[1];
  EXPECT_EQ(built.kind, vx::kD3PatchDef2);
  EXPECT_EQ(built.vertexCount, 2 * 6 * vx::TessellationLevel() * vx::TessellationLevel());
  EXPECT_EQ(map.vertices.size(), 36u + static_cast<size_t>(built.vertexCount));
  EXPECT_EQ(map.materials[static_cast<size_t>(map.vertices.back().material)], "textures/test/pipe");
  // The corners of the grid are corners of the surface: file (64, 64, 0) is
  // y-up (64, 0, -64), with texture coordinates (1, 1).
  bool foundFarCorner = false;
  for (size_t i = 36; i < map.vertices.size(); ++i) {
    const vx::TD3Vertex& v = map.vertices[i];
    if (v.position == vx::Vec3{64.0f, 0.0f, -64.0f}) {
      foundFarCorner = true;
      EXPECT_FLOAT_EQ(v.texCoord[0], 1.0f);
      EXPECT_FLOAT_EQ(v.texCoord[1], 1.0f);
    }
    EXPECT_GE(v.position.y, 0.0f);
    EXPECT_LE(v.position.y, 32.0f);
  }
  EXPECT_TRUE(foundFarCorner);
}

TEST(MapGeometry, BadPatchesAreReported) {
  const struct {
    const char* name;
    std::string patch;
    const char* problem;
  } cases[] = {
      {"too small", "{\n patchDef2\n {\n \"m\"\n ( 1 1 0 0 0 )\n ( ( ( 0 0 0 0 0 ) ) )\n }\n}\n",
       "a patch of 1 x 1"},
      {"too large", "{\n patchDef3\n {\n \"m\"\n ( 100000 3 4 4 0 0 0 )\n ( )\n }\n}\n",
       "a patch of 100000 x 3"},
      {"short column", "{\n patchDef2\n {\n \"m\"\n ( 3 3 0 0 0 )\n ( ( ( 0 0 0 0 0 ) ) )\n }\n}\n",
       "expected '('"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vx::TD3Map map = Parse(Entity("", c.patch + BoxBrush(0, 0, 0, 8, 8, 8)));
    EXPECT_EQ(BuiltPrimitives(map), 1u);
    EXPECT_NE(Problems(map).find(c.problem), std::string::npos) << Problems(map);
  }
}

TEST(MapFile, ProblemLinesAreCappedButCounted) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "junk\n";
  const vx::TD3Map map = Parse(text);
  EXPECT_EQ(map.problemCount, 200u);
  EXPECT_EQ(map.problems.size(), vx::kMaxMapProblems);
  EXPECT_EQ(map.problems[3], "line 4: unexpected 'junk' outside an entity");
}

}  // namespace
