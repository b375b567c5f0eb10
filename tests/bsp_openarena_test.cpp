// The level loader on OpenArena's real levels (Debian's openarena-data; the
// tests skip when it is not installed). Every level file of every archive
// loads headless, and what the level holds agrees with counts taken here
// straight from the file's lumps; a few levels load with their shaders,
// textures and lightmaps through the engine's own level change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "engine/console/console.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/level_life.h"
#include "tests/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kOpenArena = "/usr/share/games/openarena/baseoa";

// Counts read from the raw lumps of an IBSP file.
struct RawCounts {
  // Keyed by the raw type number, so an unexpected type shows up as a key of its own instead of
  // being lost in a total.
  std::map<int32_t, int64_t> facesByType;
  int64_t vertices = 0;      // after tessellation at level 2
  int64_t meshVertices = 0;  // likewise
  int64_t lightmaps = 0;
  int64_t clusters = 0;
  int64_t textures = 0;
};

// Copies with memcpy because an offset need not be aligned. A read past the end records a
// non-fatal failure and yields 0, so counting carries on and the test still fails.
int32_t At(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t value = 0;
  if (offset + 4 <= bytes.size())
    std::memcpy(&value, bytes.data() + offset, 4);
  else
    ADD_FAILURE() << "read past the file at " << offset;
  return value;
}

// Lump n has its directory entry at byte 8 + 8n, offset first and length second; lump 13's are at
// 112 and 116. Counts are lump length divided by record size, using the IBSP sizes.
RawCounts CountLumps(const std::vector<uint8_t>& bytes) {
  const auto offset = [&](int lump) { return static_cast<size_t>(At(bytes, 8 + lump * 8)); };
  const auto length = [&](int lump) { return static_cast<size_t>(At(bytes, 12 + lump * 8)); };
  RawCounts counts;
  counts.vertices = static_cast<int64_t>(length(10) / 44);
  counts.meshVertices = static_cast<int64_t>(length(11) / 4);
  counts.lightmaps = static_cast<int64_t>(length(14) / (128 * 128 * 3));
  // The cluster count is the lump's first integer. An empty lump has none, and reading at its
  // offset would pick up unrelated bytes.
  counts.clusters = length(16) > 0 ? At(bytes, offset(16)) : 0;
  counts.textures = static_cast<int64_t>(length(1) / 72);
  for (size_t f = 0; f < length(13) / 104; ++f) {
    const size_t record = offset(13) + f * 104;
    const int32_t type = At(bytes, record + 8);
    ++counts.facesByType[type];
    if (type != 2) continue;
    // Each 3 x 3 group of control points, sharing its edge with the next, makes one piece. A 5 x 3
    // patch has 2 * 1 = 2 pieces, which add 18 vertices and 48 indices.
    const int64_t pieces = static_cast<int64_t>((At(bytes, record + 96) - 1) / 2) *
                           ((At(bytes, record + 100) - 1) / 2);
    // Added to the lump's own total, so the control points stay counted beside the tessellated
    // vertices: 9 for a 3 x 3 grid, and 24 indices for its 4 cells of two triangles.
    counts.vertices += pieces * 9;
    counts.meshVertices += pieces * 24;
  }
  return counts;
}

class OpenArenaLevels : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The skip returns from SetUp at once, so no links are made and the engine is not started, yet
    // TearDown still runs.
    if (!fs::exists(kOpenArena / "pak0.pk3")) GTEST_SKIP() << "OpenArena's data is not installed";
    // Main holds every archive; all/<archive>/Main holds one, so that the
    // level files every archive carries (older ones included) are reached.
    fs::create_directories(base / "Main");
    for (const auto& entry : fs::directory_iterator(kOpenArena)) {
      if (entry.path().extension() != ".pk3") continue;
      fs::create_symlink(entry.path(), base / "Main" / entry.path().filename());
      const fs::path single = base / "all" / entry.path().stem() / "Main";
      fs::create_directories(single);
      fs::create_symlink(entry.path(), single / entry.path().filename());
    }
    WriteSettings();
    ASSERT_TRUE(Start());
  }

  // The level goes first, while the shaders its textures index still exist. After a skipped SetUp
  // this runs with no level loaded.
  void TearDown() override {
    vx::FreeLevel();
    vx::SetMapLoaded(false);
    // Drops only a manager that the test itself installed.
    if (ownsShaders_) vx::SetLevelShaders(nullptr);
    EngineTest::TearDown();
    vx::fs::ResetCache();
  }

  void ExpectCountsAgree(const vx::TQuake3BSP& level, const std::vector<uint8_t>& bytes,
                         const std::string& name) const {
    // The expectations are non-fatal, so one run reports each count that disagrees, tagged with
    // the level's name.
    const RawCounts raw = CountLumps(bytes);
    std::map<int32_t, int64_t> facesByType;
    for (const vx::TBSPFace& face : level.faces) ++facesByType[face.type];
    EXPECT_EQ(facesByType, raw.facesByType) << name;
    EXPECT_EQ(static_cast<int64_t>(level.vertices.size()), raw.vertices) << name;
    EXPECT_EQ(static_cast<int64_t>(level.meshVertices.size()), raw.meshVertices) << name;
    EXPECT_EQ(static_cast<int64_t>(level.lightmaps.size()), raw.lightmaps) << name;
    EXPECT_EQ(level.clusterCount, raw.clusters) << name;
    EXPECT_EQ(static_cast<int64_t>(level.textures.size()), raw.textures) << name;
  }

  bool ownsShaders_ = false;
};

TEST_F(OpenArenaLevels, EveryLevelFileLoadsWithCountsMatchingItsLumps) {
  const vx::TBSPLoadOptions headless{false, false, false};
  int loaded = 0;
  // A level name can occur in several archives, so distinct names are kept apart from the number
  // of loads.
  std::set<std::string> names;
  for (const auto& archive : fs::directory_iterator(base / "all")) {
    const std::string folder = (archive.path() / "Main").string();
    for (const std::string& name : vx::fs::ListFiles(folder, "maps", "bsp")) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(vx::fs::ReadFile(folder + "/" + name, bytes)) << name;
      // The search below starts here; otherwise the line left by an earlier level would satisfy
      // it. This relies on the log not shrinking during a load.
      const size_t logBefore = vx::Console()->Log().size();
      vx::TQuake3BSP level;
      ASSERT_TRUE(level.LoadBSP(folder, name, headless))
          << archive.path().filename() << " " << name << ": " << level.loadError;
      ExpectCountsAgree(level, bytes, name);
      // The load reported itself on the console.
      const std::vector<std::string>& log = vx::Console()->Log();
      EXPECT_NE(
          std::find(log.begin() + static_cast<long>(logBefore), log.end(), "   --- Faces ---"),
          log.end())
          << name;
      ++loaded;
      names.insert(name);
    }
  }
  std::printf("loaded %d level files (%zu distinct names)\n", loaded, names.size());
  // Without this floor the test would pass even if the loops found no level at all.
  EXPECT_GE(names.size(), 70u);
}

TEST_F(OpenArenaLevels, SomeLevelsLoadWithShadersTexturesAndLightmaps) {
  if (!vx::LevelShaders()) {
    vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(base.string() + "/Main/"));
    ownsShaders_ = true;
  }
  for (const char* name : {"oa_dm1", "ctf_compromise", "am_lavaarena"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(vx::LoadLevelNow(name)) << vx::Level()->loadError;
    const vx::TQuake3BSP& level = *vx::Level();
    ASSERT_FALSE(level.lightmaps.empty());
    // OpenGL accepts a name here only once it has been bound, so a merely generated or zero name
    // fails.
    for (const uint32_t lightmap : level.lightmaps) EXPECT_TRUE(vx::gl::glIsTexture(lightmap));
    int shaders = 0, textured = 0;
    for (const vx::TBSPTextureInfo& info : level.textures) {
      // Shader index 0 is valid and negative means none, whereas texture name 0 means no texture,
      // hence the two different comparisons.
      shaders += info.shader >= 0;
      textured += info.texture != 0;
    }
    EXPECT_GT(shaders, 0);
    EXPECT_GT(textured, 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vx::fs::ReadFile(vx::FindGameFile(std::string("/maps/") + name + ".bsp"), bytes));
    ExpectCountsAgree(level, bytes, name);
  }
}

}  // namespace
