// Tests of the entity text parser: keys and values, the angle rules, extra
// keys, block boundaries and the player starts.
#include "engine/world/bsp_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps the body in its own brace lines, so the body must end with a newline. If nothing was
// parsed the caller gets an empty entity, and a failure shows up as a failed check and not as a
// read past the end.
vx::TBSPEntity ParseOne(const std::string& body) {
  const vx::TEntityText text = vx::ParseEntities("{\n" + body + "}\n");
  EXPECT_EQ(text.entities.size(), 1u);
  return text.entities.empty() ? vx::TBSPEntity{} : text.entities[0];
}

TEST(BspEntities, KeysAreMatchedWithoutCaseAndValuesLowerCasedExceptMessage) {
  const vx::TBSPEntity e = ParseOne(
      "\"ClassName\" \"Func_Door\"\n\"MESSAGE\" \"Hello World\"\n\"TargetName\" \"Gate\"\n"
      "\"speed\" \"200.5\"\n\"light\" \"300\"\n\"spawnflags\" \"nonsense\"\n\"_color\" \"1 0.5\"\n"
      "\"sound\" \"Doors/Open\"\n\"empty\" \"\"\n");
  EXPECT_EQ(e.ClassName, "func_door");
  EXPECT_EQ(e.Message, "Hello World");
  EXPECT_EQ(e.TargetName, "gate");
  EXPECT_FLOAT_EQ(e.Speed, 200.5f);
  EXPECT_EQ(e.Light, 300);
  // Text that is not a number reads as 0, and a vector with too few numbers, like the colour
  // below, gets 0 for the rest.
  EXPECT_EQ(e.SpawnFlags, 0);
  EXPECT_EQ(e.Color, (vx::Vec3{1.0f, 0.5f, 0.0f}));
  ASSERT_EQ(e.Extra.size(), 1u);  // the key with an empty value is dropped
  // Keys without a field of their own land in Extra, with the value in lower case like the others.
  EXPECT_EQ(e.Extra[0].Key, "sound");
  EXPECT_EQ(e.Extra[0].Value, "doors/open");
  EXPECT_EQ(e.ExtraCount, 1);
  EXPECT_EQ(e.EoId, -1);
  EXPECT_FALSE(e.HasOrigin);
}

TEST(BspEntities, OriginIsConvertedToYUp) {
  const vx::TBSPEntity e = ParseOne("\"origin\" \"100 200 300\"\n");
  // File (x, y, z) becomes (x, z, -y), so the file's 200 ends up as -200 in the last place.
  EXPECT_EQ(e.Origin, (vx::Vec3{100.0f, 300.0f, -200.0f}));
  EXPECT_TRUE(e.HasOrigin);
}

TEST(BspEntities, AngleWinsOverAngles) {
  struct Case {
    const char* body;
    vx::Vec3 angles;
    float angle;
  };
  // "angle" wins whichever line comes first and sets the middle component. With "angles" alone its
  // second number, 20, becomes the angle. The values -1 and -2 also tilt the first component to
  // -90 and 90, and they stay in the angle as they are.
  for (const Case& c : {Case{"\"angles\" \"10 20 30\"\n\"angle\" \"45\"\n", {0, 45, 0}, 45},
                        Case{"\"angle\" \"45\"\n\"angles\" \"10 20 30\"\n", {0, 45, 0}, 45},
                        Case{"\"angles\" \"10 20 30\"\n", {10, 20, 30}, 20},
                        Case{"\"angle\" \"-1\"\n", {-90, -1, 0}, -1},
                        Case{"\"angle\" \"-2\"\n", {90, -2, 0}, -2}}) {
    const vx::TBSPEntity e = ParseOne(c.body);
    EXPECT_EQ(e.Angles, c.angles) << c.body;
    EXPECT_FLOAT_EQ(e.Angle, c.angle) << c.body;
  }
}

TEST(BspEntities, BlocksFollowTheBraceLines) {
  const vx::TEntityText text = vx::ParseEntities(
      "}\n{\r\n\"classname\" \"worldspawn\"\r\n}\r\n{ \"classname\" \"light\" }\n{\n\"classname\" "
      "\"open\"\n");
  ASSERT_EQ(text.entities.size(), 2u);  // the stray '}' and the unclosed block give none
  EXPECT_EQ(text.entities[0].ClassName, "worldspawn");
  EXPECT_EQ(text.entities[1].ClassName, "light");
  // All lines are kept, even those that gave no entity, and without their carriage returns.
  EXPECT_EQ(text.lines.size(), 7u);
  EXPECT_EQ(text.lines[1], "{");
}

TEST(BspEntities, TextEndsAtItsFirstZeroByte) {
  // The explicit length keeps the zero byte inside the string; building it from the literal alone
  // would stop there.
  const std::string lump("{\n\"classname\" \"a\"\n}\n\0{\n\"classname\" \"b\"\n}\n", 38);
  EXPECT_EQ(vx::ParseEntities(lump).entities.size(), 1u);
}

TEST(BspEntities, PlayerStartsCycleFromTheOneWithSpawnflags) {
  // Builds one start at (x, 2, 3) facing 90, so x alone tells the starts apart.
  const auto start = [](int x, bool flags) {
    return "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"" + std::to_string(x) +
           " 2 3\"\n\"angle\" \"90\"\n" + (flags ? "\"spawnflags\" \"4\"\n" : "") + "}\n";
  };
  struct Case {
    std::string text;
    std::vector<float> xs;  // origins returned by successive calls
  };
  // With flags on the second start the walk runs 2, 3, 1, 2. In the last case both class names
  // count as starts, and 7.9 is cut to the whole number 7.
  for (const Case& c : {Case{start(1, false) + start(2, false) + start(3, false), {1, 2, 3, 1, 2}},
                        Case{start(1, false) + start(2, true) + start(3, false), {2, 3, 1, 2}},
                        Case{"{\n\"classname\" \"info_player_start\"\n\"origin\" \"7.9 2 3\"\n}\n" +
                                 start(1, false),
                             {7, 1, 7}}}) {
    const vx::TEntityText text = vx::ParseEntities(c.text);
    int32_t index = text.currentSpawnPoint;
    for (const float x : c.xs) {
      // The cast turns a negative index into a huge one, so this one comparison guards both ends
      // before the element is read.
      ASSERT_LT(static_cast<size_t>(index), text.spawnPoints.size());
      EXPECT_FLOAT_EQ(text.spawnPoints[index].origin.x, x);
      index = (index + 1) % static_cast<int32_t>(text.spawnPoints.size());
    }
  }
  const vx::TEntityText one = vx::ParseEntities(start(5, false));
  ASSERT_EQ(one.spawnPoints.size(), 1u);
  EXPECT_EQ(one.spawnPoints[0].origin, (vx::Vec3{5.0f, 3.0f, -2.0f}));
  EXPECT_FLOAT_EQ(one.spawnPoints[0].angle, 90.0f);
}

}  // namespace
