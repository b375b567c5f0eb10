// Entities on OpenArena's real levels (Debian's openarena-data; the tests
// skip when it is not installed): every level spawns its entities and runs
// 300 entity frames; on a level with doors, walking into a door opens it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "engine/world/bsp_loader_local.h"
#include "engine/entities/entities.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/platform.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/shell/level_change_local.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "tests/engine_fixture.h"

namespace {

class OpenArenaEntities : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
    WriteSettings();
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    vx::fs::ResetCache();
    EngineTest::TearDown();
  }
};

TEST_F(OpenArenaEntities, EveryLevelSpawnsItsEntitiesAndRuns300Frames) {
  const vx::TBSPLoadOptions headless{false, false, false};
  const std::string folder = (base / "Main").string();
  std::set<std::string> names;
  for (const std::string& name : vx::fs::ListFiles(folder, "maps", "bsp")) names.insert(name);
  ASSERT_GE(names.size(), 70u);

  std::map<std::string, int> classes;  // class name -> levels using it
  int objects = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
    ASSERT_TRUE(vx::EditLevel()->LoadBSP(folder, name, headless)) << vx::EditLevel()->loadError;
    ASSERT_TRUE(vx::LevelEntities());
    ASSERT_EQ(vx::LevelEntities()->Level, vx::EditLevel());
    std::set<std::string> seen;
    for (const vx::TBSPEntity& entity : vx::EditLevel()->entities) seen.insert(entity.ClassName);
    for (const std::string& c : seen) ++classes[c];
    objects += static_cast<int>(vx::LevelEntities()->EntityObjects.size());

    // The player stands at the start and walks forward while pressing use.
    vx::Vec3 start;
    float angle = 0.0f;
    vx::EditLevel()->GetSpawnPoint(start, angle);
    vx::Camera()->Position = start;
    vx::Vec3 previous = start;
    vx::Timer()->frameTime = 1.0 / 60.0;
    for (int frame = 0; frame < 300; ++frame) {
      vx::Camera()->Position.x += 1.0f;
      vx::ResolvePlayerMove(*vx::Camera(), previous);
      vx::RunUseKey();
      vx::RunEntityFrame();
    }
    std::vector<vx::TMoverDraw> draws;
    vx::CollectMoverDraws(vx::Camera()->GetEyePosition(), draws);
    vx::EditLevelChange().pending.pending = false;
  }
  int working = 0;
  for (const auto& [name, levels] : classes) working += vx::IsWorkingEntityClass(name) ? 1 : 0;
  std::printf("%zu levels, %d entity objects; %d of %zu entity classes do something\n",
              names.size(), objects, working, classes.size());
  EXPECT_GT(objects, 100);
  vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
}

// Puts the player on the floor 150 units in front of a door, facing it, and
// walks forward until the door has opened.
TEST_F(OpenArenaEntities, WalkingIntoADoorOpensIt) {
  Run("map oa_dm1");
  Frames(2);
  ASSERT_TRUE(vx::World().mapLoaded);
  ASSERT_TRUE(vx::LevelEntities());
  // The walk covers the same ground in any build on any machine.
  vx::Timer()->fixedStep = 1.0 / 60.0;
  vx::TBSPEntity* door = nullptr;
  vx::Vec3 stand;
  vx::Vec3 centre;
  const vx::Vec4& size = vx::StandingSize();
  const vx::Vec3 extents{size.x, size.y, size.z};
  for (vx::TBSPEntity& entity : vx::EditLevel()->entities) {
    if (entity.ClassName != "func_door" || !entity.Touchable || entity.EoId < 0) continue;
    vx::Vec3 mins, maxs;
    vx::EntityObjectBox(vx::LevelEntities()->EntityObjects[static_cast<size_t>(entity.EoId)], mins,
                        maxs);
    centre = (mins + maxs) * 0.5f;
    // Try both faces, 150 units out (a Quake III door opens 120 units in
    // front of it), with the feet at the door's bottom and a free way to
    // within 90 units of the door.
    // In front of and behind the door: along its thinner horizontal axis.
    const bool thinX = maxs.x - mins.x < maxs.z - mins.z;
    const vx::Vec3 sides[2] = {thinX ? vx::Vec3{1, 0, 0} : vx::Vec3{0, 0, 1},
                               thinX ? vx::Vec3{-1, 0, 0} : vx::Vec3{0, 0, -1}};
    for (const vx::Vec3& side : sides) {
      const float reach =
          std::fabs(side.x) * (maxs.x - mins.x) / 2 + std::fabs(side.z) * (maxs.z - mins.z) / 2;
      vx::Vec3 p = centre + side * (reach + 150.0f);
      p.y = mins.y + extents.y + 1.0f;
      const vx::Vec3 front = centre + side * reach;
      if (!vx::IsBlocked(p, p, extents) &&
          vx::TraceBox(p, {front.x, p.y, front.z}, extents).Fraction * 150.0f >= 60.0f) {
        stand = p;
        door = &entity;
        break;
      }
    }
    if (door) break;
  }
  ASSERT_NE(door, nullptr) << "no reachable touch door in oa_dm1";
  vx::Camera()->Position = stand;
  vx::Camera()->Velocity = {};
  const vx::Vec3 to = centre - stand;
  vx::Camera()->Yaw = static_cast<float>(std::atan2(to.x, -to.z) * 180.0 / 3.14159265358979);
  vx::Camera()->Pitch = 0.0f;
  const vx::Vec3 closed =
      vx::LevelEntities()->EntityObjects[static_cast<size_t>(door->EoId)].Position;
  bool opened = false;
  for (int frame = 0; frame < 200 && !opened; ++frame) {
    vx::SetKeyDown(vx::kKeyForward, true);
    Frames(1);
    opened = door->Busy;
  }
  vx::SetKeyDown(vx::kKeyForward, false);
  EXPECT_TRUE(opened) << "the door did not open; player at " << vx::Camera()->Position.x << " "
                      << vx::Camera()->Position.y << " " << vx::Camera()->Position.z;
  bool moved = false;
  for (int frame = 0; frame < 60 && !moved; ++frame) {
    Frames(1);
    moved = vx::LevelEntities()->EntityObjects[static_cast<size_t>(door->EoId)].Position != closed;
  }
  EXPECT_TRUE(moved);
}

}  // namespace
