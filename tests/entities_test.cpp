// Entities on generated levels: the class registry, firing, triggers,
// timers, doors, buttons, trains, teleporters, jump pads, platforms, water
// and ladders, and entities with bad keys.
//
// Each level is a block level (block_level.h) with brush models for the
// brush entities; a recording host stands in for the player and the shell.
// Sounds go to a sound engine rendering to OpenAL Soft's loopback device,
// with the sound files in a temporary game folder.
// Positions are engine coordinates (y up); entity text is written in the
// file's axes through `At`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/common/log.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/platform/file_lookup_local.h"
#include "engine/entities/entities.h"
#include "engine/entities/entities_host.h"
#include "engine/entities/screen_fade.h"
#include "engine/media/sound_engine.h"
#include "engine/media/text_system.h"
#include "engine/common/common_host.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/world_host.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/collision.h"
#include "engine/world/camera.h"
#include "engine/world/player_motion.h"
#include "tests/block_level.h"
#include "tests/wav_fixture.h"

namespace {

using bsptest::Block;
using vx::TBSPEntity;
using vx::Vec3;

// The entity text "origin" of engine point (x, y, z): the file's (x, -z, y).
std::string At(float x, float y, float z) {
  auto text = [](float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  };
  return "\"origin\" \"" + text(x) + " " + text(-z) + " " + text(y) + "\"\n";
}

Block Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return {{x0, y0, z0}, {x1, y1, z1}, 0};
}

// An entity block from key/value lines.
std::string Entity(const std::string& className, const std::string& keys = "") {
  return "{\n\"classname\" \"" + className + "\"\n" + keys + "}\n";
}
std::string Key(const std::string& key, const std::string& value) {
  return "\"" + key + "\" \"" + value + "\"\n";
}

// The entities' log lines (tag "entities") go to the current host's list.
std::vector<std::string>* entityLog = nullptr;

// Stands in for the player and the shell, and records what entities ask.
struct RecordingHost final : vx::TEntitiesHost {
  Vec3 position{0.0f, 500.0f, 0.0f};
  Vec3 eye{0.0f, 500.0f, 0.0f};
  Vec3 forward{0.0f, 0.0f, -1.0f};
  std::vector<std::string> log;
  int teleports = 0;
  float teleportYaw = 0.0f;
  bool levelChange = false;
  std::string changeMap, changeTarget;
  bool changeUsesPosition = false;

  Vec3 PlayerPosition() const override { return position; }
  void SetPlayerPosition(const Vec3& p) override { position = p; }
  Vec3 EyePosition() const override { return eye; }
  Vec3 ViewForward(float length) const override { return forward * length; }
  void TeleportPlayer(const Vec3& origin, float yaw) override {
    position = origin;
    teleportYaw = yaw;
    ++teleports;
  }
  void CarryPlayer(const Vec3& delta) override { position = position + delta; }
  void RequestLevelChange(const std::string& map, const std::string& target, bool usePosition,
                          const Vec3&) override {
    levelChange = true;
    changeMap = map;
    changeTarget = target;
    changeUsesPosition = usePosition;
  }
  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

// The entities' own log lines, as the host's log would have had them.
struct EntityLogObserver : vx::TCommonHost {
  void Observe(vx::LogLevel, std::string_view tag, const std::string& text) override {
    if (entityLog && tag == "entities") entityLog->push_back(text);
  }
};

// The movers stand in collision's way, as the engine's world host has them.
struct MoverCollision : vx::TWorldHost {
  bool SolidEntityAt(const Vec3& p) override { return vx::SolidEntityAt(p); }
};

class Entities : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::CreateCamera({0, 0, 10}, 90, 100, 2000, 1000);
    vx::ResetPlayerMotion();
    vx::SetEntitiesHost(&host);
    entityLog = &host.log;
    vx::SetCommonHost(&logObserver);
    vx::SetWorldHost(nullptr);
    vx::ClearEntityTypes();
    vx::RegisterEntityClasses();
  }
  void TearDown() override {
    vx::SetCommonHost(nullptr);
    entityLog = nullptr;
    vx::SetEntitiesHost(nullptr);
    vx::EditGameInfo() = {};
    vx::SetWorldHost(nullptr);
    vx::SetCurrentEntities(nullptr);
    vx::FreeLevel();
    vx::ClearEntityTypes();
    vx::ResetScreenFade();
    vx::ClearTextSystems();
    vx::FreeCamera();
  }

  // Loads the level and spawns its entities.
  void Load(const std::string& entities, const std::vector<Block>& models,
            bsptest::Variant variant = bsptest::Variant::IBSP47) {
    const bsptest::WrittenLevel file =
        bsptest::WriteLevel(bsptest::BlockLevel({Box(-2000, -10, -2000, 2000, 0, 2000)},
                                                {{"textures/test/solid", 0, 1}}, entities, models),
                            variant);
    vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
    ASSERT_TRUE(
        vx::EditLevel()->LoadBSPFromMemory(file.bytes, "maps/entities.bsp", {false, false, false}))
        << vx::EditLevel()->loadError;
    state = vx::TLevelEntities{};
    state.Level = vx::EditLevel();
    vx::SetCurrentEntities(&state);
    vx::BuildEntityIndex();
    vx::SpawnEntities(*vx::EditLevel());
  }

  // `seconds` of frames: the trigger touches at the player, then the timers.
  void Run(double seconds, double frame = 0.05) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / frame)); ++i) {
      vx::TouchTriggers(host.position);
      vx::UpdateEntityTimers(frame, false);
    }
  }

  TBSPEntity& Named(const std::string& name) {
    for (TBSPEntity& entity : vx::EditLevel()->entities)
      if (entity.TargetName == name || entity.ClassName == name) return entity;
    ADD_FAILURE() << "no entity " << name;
    return vx::EditLevel()->entities.front();
  }
  const vx::TEntityObject& ObjectOf(const TBSPEntity& entity) {
    EXPECT_GE(entity.EoId, 0) << entity.ClassName;
    return state.EntityObjects.at(static_cast<size_t>(std::max(entity.EoId, 0)));
  }
  Vec3 PositionOf(const std::string& name) { return ObjectOf(Named(name)).Position; }

  RecordingHost host;
  EntityLogObserver logObserver;
  MoverCollision movers;
  vx::TLevelEntities state;
};

void ExpectNear(const Vec3& got, const Vec3& want, float tolerance, const std::string& what = "") {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// ---- registry -----------------------------------------------------------------------

TEST_F(Entities, RegistryKeepsTheDesignOrderAndMatchesNamesExactly) {
  ASSERT_GE(vx::EntityTypes().Count, 38);
  EXPECT_EQ(vx::EntityTypes().Items[0].Types.Name, "worldspawn");
  EXPECT_EQ(vx::EntityTypes().Items[12].Types.Name, "func_door");
  EXPECT_EQ(vx::EntityTypes().Items[37].Types.Name, "dynamic_roq");
  EXPECT_EQ(vx::EntityTypes().Items[38].Types.Name, "trigger_push");

  // A class registered twice spawns through its first registration only;
  // a name in another letter case is not spawned (the parser lower-cases
  // values, so such a name comes from code).
  static int first = 0, second = 0;
  vx::RegisterEntityType("test_thing", [](TBSPEntity&) { ++first; });
  vx::RegisterEntityType("test_thing", [](TBSPEntity&) { ++second; });
  Load(Entity("test_thing"), {Box(0, 0, 0, 10, 10, 10)});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  TBSPEntity door;
  door.ClassName = "Func_Door";
  door.Model = "*1";
  vx::EditLevel()->entities = {door};
  vx::SpawnEntities(*vx::EditLevel());
  EXPECT_EQ(vx::EditLevel()->entities[0].EoId, -1);
  EXPECT_EQ(vx::EditLevel()->entities[0].Model, "*1");
}

// ---- firing ---------------------------------------------------------------------------

TEST_F(Entities, RelayChainsFireInLevelOrderAndACycleIsCut) {
  // a -> b -> (c, d): two relays and two delays with the same name; the
  // cycle x -> y -> x fires a bounded number of times.
  Load(Entity("target_relay", Key("targetname", "a") + Key("target", "b")) +
           Entity("target_relay", Key("targetname", "b") + Key("target", "c")) +
           Entity("target_delay", Key("targetname", "c") + Key("wait", "1")) +
           Entity("target_delay", Key("targetname", "C") + Key("wait", "2")) +
           Entity("target_relay", Key("targetname", "x") + Key("target", "y")) +
           Entity("target_relay", Key("targetname", "y") + Key("target", "x")),
       {});
  std::vector<TBSPEntity*> delays;
  for (TBSPEntity& e : vx::EditLevel()->entities)
    if (e.ClassName == "target_delay") delays.push_back(&e);
  vx::FireTargets(vx::FindTargetRow("A"));
  EXPECT_TRUE(delays[0]->TimerArmed);
  EXPECT_TRUE(delays[1]->TimerArmed);  // one row for "c" and "C"

  vx::FireTargets(vx::FindTargetRow("x"));  // returns
  EXPECT_EQ(vx::FindTargetRow(""), -1);
  EXPECT_EQ(vx::FindTargetRow("nothing"), -1);
  vx::FireTargets(-1);
  vx::FireTargets(99);
}

// Two relays sharing the name "loop" and targeting it, started by a
// trigger_auto: within the depth limit they would fan out to 2^32 uses.
TEST_F(Entities, RelaysFanningOutIntoEachOtherAreCutByTheFiringCap) {
  Load(Entity("trigger_auto", Key("target", "loop")) +
           Entity("target_relay", Key("targetname", "loop") + Key("target", "loop")) +
           Entity("target_relay", Key("targetname", "loop") + Key("target", "loop")),
       {});
  for (int frame = 0; frame < 3; ++frame) vx::UpdateEntityTimers(0.05, false);
  bool cut = false;
  for (const std::string& line : host.log)
    cut |= line.find("entities fired through \"loop\", cut") != std::string::npos;
  EXPECT_TRUE(cut);
  // The cap is per outermost firing: the next one runs again.
  host.log.clear();
  vx::FireTargets(vx::FindTargetRow("loop"));
  EXPECT_FALSE(host.log.empty());
}

TEST_F(Entities, TimersFireOnTheRightUpdate) {
  Load(
      Entity("trigger_auto", Key("target", "d")) +
          Entity("target_delay", Key("targetname", "d") + Key("target", "m") + Key("wait", "0.5")) +
          Entity("multi_manager", Key("targetname", "m") + Key("a", "1") + Key("b", "2")) +
          Entity("target_delay", Key("targetname", "a") + Key("wait", "100")) +
          Entity("target_delay", Key("targetname", "b") + Key("wait", "100")) +
          Entity("func_timer", Key("target", "t") + Key("wait", "1") + Key("spawnflags", "1")) +
          Entity("target_delay", Key("targetname", "t") + Key("wait", "100")),
      {});
  TBSPEntity& delay = Named("d");
  vx::UpdateEntityTimers(0.05, false);
  EXPECT_FALSE(delay.TimerArmed) << "trigger_auto fires on the second update";
  vx::UpdateEntityTimers(0.05, false);
  EXPECT_TRUE(delay.TimerArmed);
  // World().paused, nothing advances.
  const float left = delay.TimerLeft;
  vx::UpdateEntityTimers(0.05, true);
  EXPECT_EQ(delay.TimerLeft, left);

  // The delay fires the manager after 0.5 s; the manager fires b after 2 s
  // and a one second after that (the pairs run from the last to the first).
  Run(0.6);
  EXPECT_EQ(Named("m").ManagerStep, 1);
  Run(1.5);
  EXPECT_FALSE(Named("b").TimerArmed);
  Run(0.5);
  EXPECT_TRUE(Named("b").TimerArmed);
  EXPECT_FALSE(Named("a").TimerArmed);
  Run(1.1);
  EXPECT_TRUE(Named("a").TimerArmed);
  EXPECT_EQ(Named("m").ManagerStep, -1);
  // The func_timer with spawnflags runs by itself and fires each second.
  EXPECT_TRUE(Named("t").TimerArmed);
  TBSPEntity& timer = Named("func_timer");
  vx::FireTargets(-1);
  timer.OnUse(timer);  // toggles it off
  EXPECT_FALSE(timer.TimerArmed);
}

// ---- triggers ---------------------------------------------------------------------------

TEST_F(Entities, TriggerMultipleFiresAgainAfterItsWaitAndTriggerOnceOnlyOnce) {
  Load(Entity("trigger_multiple", Key("model", "*1") + Key("target", "r") + Key("wait", "2")) +
           Entity("trigger_once", Key("model", "*2") + Key("target", "r")) +
           Entity("func_timer", Key("targetname", "r")),
       {Box(0, 0, 0, 64, 64, 64), Box(200, 0, 0, 264, 64, 64)});
  TBSPEntity& timer = Named("r");
  TBSPEntity& multiple = Named("trigger_multiple");
  host.position = {32, 40, 32};
  Run(0.05);
  EXPECT_TRUE(timer.TimerArmed) << "fired once";
  EXPECT_FALSE(multiple.Touchable);
  Run(1.0);
  EXPECT_TRUE(timer.TimerArmed) << "not again within its wait";
  Run(1.2);
  EXPECT_FALSE(timer.TimerArmed) << "fired a second time (a toggle)";

  host.position = {232, 40, 32};
  Run(0.1);
  TBSPEntity& once = Named("trigger_once");
  EXPECT_FALSE(once.Touchable);
  EXPECT_FALSE(once.TimerArmed);
}

TEST_F(Entities, TeleporterMovesThePlayerToItsDestination) {
  Load(Entity("trigger_teleport", Key("model", "*1") + Key("target", "dest")) +
           Entity("misc_teleporter_dest",
                  Key("targetname", "dest") + At(500, 60, -300) + Key("angle", "180")),
       {Box(0, 0, 0, 64, 64, 64)});
  host.position = {32, 40, 32};
  Run(0.05);
  EXPECT_EQ(host.teleports, 1);
  ExpectNear(host.position, {500, 60, -300}, 0.001f);
  EXPECT_FLOAT_EQ(host.teleportYaw, vx::MapAngleToYaw(180.0f));
  Run(0.5);
  EXPECT_EQ(host.teleports, 1) << "away from the pad nothing happens";
}

TEST_F(Entities, LevelChangeRequestsTheNextLevelOnce) {
  Load(Entity("trigger_changelevel",
              Key("model", "*1") + Key("message", "Level2") + Key("target", "arrival")),
       {Box(0, 0, 0, 64, 64, 64)});
  host.position = {32, 40, 32};
  Run(0.05);
  EXPECT_TRUE(host.levelChange);
  EXPECT_EQ(host.changeMap, "Level2");
  EXPECT_EQ(host.changeTarget, "arrival");
  EXPECT_FALSE(host.changeUsesPosition);
  EXPECT_FALSE(Named("trigger_changelevel").Touchable);
}

TEST_F(Entities, JumpPadThrowsThePlayerTowardsItsTarget) {
  Load(Entity("trigger_push", Key("model", "*1") + Key("target", "top")) +
           Entity("target_position", Key("targetname", "top") + At(400, 290, 0)),
       {Box(0, 0, -32, 64, 16, 32)});
  host.position = {32, 45, 0};
  Run(0.05);
  // Rising 245 units under gravity 300 takes t = sqrt(2 * 245 / 300).
  const float t = std::sqrt(2.0f * 245.0f / 300.0f);
  EXPECT_NEAR(static_cast<float>(vx::PlayerMotion().fallSpeed) * 10.0f, 300.0f * t, 1.0f);
  host.position = {40, 100, 0};  // out of the pad
  Run(1.0);
  EXPECT_GT(host.position.x, 40.0f + 360.0f / t * 0.9f);
  vx::LandPlayer();
  Run(0.2);
  const float landed = host.position.x;
  Run(0.5);
  EXPECT_EQ(host.position.x, landed) << "the carry ends on landing";
}

// ---- use key ---------------------------------------------------------------------------

TEST_F(Entities, UseKeyPressesTheButtonInViewWhichOpensItsDoor) {
  Load(Entity("func_button", Key("model", "*1") + Key("target", "door") + Key("wait", "2") +
                                 Key("angle", "90") + Key("speed", "100")) +
           Entity("func_door", Key("model", "*2") + Key("targetname", "door") + Key("angle", "90") +
                                   Key("speed", "100") + Key("wait", "-1")),
       {Box(100, 40, -8, 104, 56, 8), Box(300, 0, -50, 310, 100, 50)});
  const Vec3 buttonStart = PositionOf("func_button");
  // Looking along +x at the button from 60 units.
  host.eye = {40, 48, 0};
  host.forward = {1, 0, 0};
  vx::UseAction();
  TBSPEntity& button = Named("func_button");
  EXPECT_TRUE(button.Busy);
  Run(0.5);
  // Angle 90 moves along -z by the box depth: 16.
  ExpectNear(PositionOf("func_button"), buttonStart + Vec3{0, 0, -16}, 0.01f, "pressed");
  TBSPEntity& door = Named("door");
  EXPECT_TRUE(door.Busy) << "the button fired the door on arrival";
  Run(2.5);
  ExpectNear(PositionOf("func_button"), buttonStart, 0.01f, "returned after its wait");
  EXPECT_FALSE(button.Busy);
  // The door with wait -1 stays open and can no longer be used.
  ExpectNear(PositionOf("door"), Vec3{305, 50, -100}, 0.01f, "door open");
  EXPECT_FALSE(door.Usable);
  EXPECT_FALSE(door.Touchable);
  // Looking away, the use key reaches nothing.
  host.forward = {-1, 0, 0};
  vx::UseAction();
}

// ---- doors ------------------------------------------------------------------------------

TEST_F(Entities, DoorOpensWhenWalkedIntoWaitsAndCloses) {
  Load(Entity("func_door", Key("model", "*1") + Key("angle", "90") + Key("closespeed", "100") +
                               Key("spawnflags", "8")),
       {Box(100, 0, -20, 110, 100, 20)});
  vx::SetWorldHost(&movers);
  const Vec3 closed{105, 50, 0};
  ExpectNear(PositionOf("func_door"), closed, 0.001f);
  // Walking into the door: it blocks and starts to open.
  host.position = {98, 45, 0};
  EXPECT_TRUE(vx::IsBlocked(host.position, host.position, Vec3{8.0f, 45.0f, 8.0f}));
  TBSPEntity& door = Named("func_door");
  EXPECT_TRUE(door.Busy);
  host.position = {-500, 45, 0};
  // 40 units at 50 per second, then one second open.
  Run(0.9);
  ExpectNear(PositionOf("func_door"), closed + Vec3{0, 0, -40}, 0.001f);
  door.OnTouch(door, nullptr);  // ignored while it waits
  Run(0.9);
  EXPECT_EQ(ObjectOf(door).State, 1);
  Run(0.3);
  EXPECT_EQ(ObjectOf(door).State, 0) << "closing";
  EXPECT_TRUE(door.Busy);
  // Closing at its own speed of 100: 0.4 s.
  Run(0.5);
  ExpectNear(PositionOf("func_door"), closed, 0.001f);
  EXPECT_FALSE(door.Busy);
  vx::SetWorldHost(nullptr);
}

// Quake III levels: Quake III's door defaults (400 a second, 8 units lip, 2
// seconds open), coming within 120 units of a closed door opens it, a door
// closing onto the player goes back up, and flag 1 reverses a door.
TEST_F(Entities, Quake3DoorsOpenNearbyReopenForThePlayerAndReverse) {
  Load(Entity("func_door", Key("model", "*1") + Key("angle", "-1")) +
           Entity("func_door", Key("model", "*2") + Key("angle", "-1") + Key("spawnflags", "1") +
                                   Key("targetname", "reversed")),
       {Box(100, 0, -20, 110, 100, 20), Box(300, 0, -20, 310, 100, 20)}, bsptest::Variant::IBSP46);
  vx::SetWorldHost(&movers);
  TBSPEntity& door = vx::EditLevel()->entities[0];
  const Vec3 closed{105, 50, 0};
  host.position = {-15, 45, 0};
  Run(0.05);
  EXPECT_TRUE(door.Busy) << "120 units in front of its face";
  host.position = {-500, 45, 0};
  Run(0.3);  // 92 units at 400 a second
  ExpectNear(PositionOf("func_door"), closed + Vec3{0, 92, 0}, 0.001f);
  Run(1.5);
  EXPECT_EQ(ObjectOf(door).State, 1) << "2 seconds open";
  // The player steps under it as it closes: it goes back up.
  Run(0.6);
  EXPECT_EQ(ObjectOf(door).State, 0);
  host.position = {105, 45, 0};
  Run(0.1);
  EXPECT_EQ(ObjectOf(door).State, 1) << "reopened for the player";
  EXPECT_GT(PositionOf("func_door").y - 50, 2 * 45 - 50) << "never came down on the player";

  // Flag 1: open at the start; fired, it closes, and opens again after its wait.
  TBSPEntity& reversed = Named("reversed");
  ExpectNear(PositionOf("reversed"), {305, 142, 0}, 0.001f);
  vx::FireTargets(vx::FindTargetRow("reversed"));
  Run(0.4);
  ExpectNear(PositionOf("reversed"), {305, 50, 0}, 0.001f);
  Run(2.5);
  ExpectNear(PositionOf("reversed"), {305, 142, 0}, 0.001f);
  EXPECT_FALSE(reversed.Busy);
  vx::SetWorldHost(nullptr);
}

TEST_F(Entities, DoorFlagsTeamsAndLevelKinds) {
  // Door pair on one team; a door that starts open; a targeted door that
  // only opens when fired; a Wolfenstein door without flag 8 that is not
  // opened by touch.
  Load(Entity("func_door", Key("model", "*1") + Key("team", "pair") + Key("angle", "-1")) +
           Entity("func_door", Key("model", "*2") + Key("team", "pair") + Key("angle", "-1")) +
           Entity("func_door", Key("model", "*3") + Key("spawnflags", "1") + Key("angle", "-2") +
                                   Key("targetname", "startopen")) +
           Entity("func_door", Key("model", "*4") + Key("targetname", "locked")) +
           Entity("trigger_multiple", Key("model", "*5") + Key("target", "locked")),
       {Box(0, 0, 0, 10, 50, 10), Box(20, 0, 0, 30, 50, 10), Box(40, 0, 0, 50, 50, 10),
        Box(60, 0, 0, 70, 50, 10), Box(1000, 0, 0, 1010, 10, 10)});
  TBSPEntity& first = vx::EditLevel()->entities[0];
  TBSPEntity& second = vx::EditLevel()->entities[1];
  first.OnTouch(first, nullptr);
  EXPECT_TRUE(first.Busy);
  EXPECT_TRUE(second.Busy) << "the team member opens too";
  Run(1.2);
  // Angle -1 moves up by the height.
  ExpectNear(ObjectOf(first).Position, {5, 75, 5}, 0.001f);
  ExpectNear(ObjectOf(second).Position, {25, 75, 5}, 0.001f);

  // Spawnflags 1: open (down by its height) at the start, never closes by
  // itself, toggles when fired.
  ExpectNear(PositionOf("startopen"), {45, -25, 5}, 0.001f);
  Run(3.0);
  ExpectNear(PositionOf("startopen"), {45, -25, 5}, 0.001f);
  vx::FireTargets(vx::FindTargetRow("startopen"));
  Run(1.2);
  ExpectNear(PositionOf("startopen"), {45, 25, 5}, 0.001f);

  TBSPEntity& locked = Named("locked");
  EXPECT_FALSE(locked.Touchable);
  EXPECT_FALSE(locked.UseReach);
  EXPECT_TRUE(locked.Usable);

  // Wolfenstein levels: only flag 8 opens by touch.
  vx::SetCurrentEntities(nullptr);
  Load(Entity("func_door", Key("model", "*1")) +
           Entity("func_door", Key("model", "*2") + Key("spawnflags", "8")),
       {Box(0, 0, 0, 10, 50, 10), Box(20, 0, 0, 30, 50, 10)}, bsptest::Variant::IBSP47);
  EXPECT_FALSE(vx::EditLevel()->entities[0].Touchable);
  EXPECT_TRUE(vx::EditLevel()->entities[1].Touchable);
}

// ---- trains and platforms ---------------------------------------------------------------

TEST_F(Entities, TrainRunsAlongThreeCornersAndStopsAtAStopCorner) {
  Load(Entity("func_train", Key("model", "*1") + Key("target", "c1") + Key("speed", "100")) +
           Entity("path_corner", Key("targetname", "c1") + Key("target", "c2") + At(0, 100, 0)) +
           Entity("path_corner", Key("targetname", "c2") + Key("target", "c3") + At(100, 100, 0)) +
           Entity("path_corner", Key("targetname", "c3") + Key("target", "c1") +
                                     Key("spawnflags", "1") + At(100, 100, 100)),
       {Box(-10, -10, -10, 10, 10, 10)});
  ExpectNear(PositionOf("func_train"), {0, 100, 0}, 0.001f, "placed on the first corner");
  TBSPEntity& train = Named("func_train");
  train.OnUse(train);
  Run(0.5);
  ExpectNear(PositionOf("func_train"), {50, 100, 0}, 0.01f);
  Run(0.6);
  ExpectNear(PositionOf("func_train"), {100, 100, 5}, 0.01f);
  Run(1.5);
  ExpectNear(PositionOf("func_train"), {100, 100, 100}, 0.01f, "stopped on c3");
  EXPECT_TRUE(train.Usable);
  train.OnUse(train);
  Run(0.5);
  EXPECT_LT(PositionOf("func_train").z, 100.0f) << "on its way back to c1";
}

TEST_F(Entities, PlatformCarriesItsRiderUpAndComesBack) {
  Load(Entity("func_plat", Key("model", "*1") + Key("speed", "100")), {Box(0, 0, 0, 64, 108, 64)});
  vx::SetWorldHost(&movers);
  // Lowered by its height minus the lip: 100; its top at y 8.
  ExpectNear(PositionOf("func_plat"), {32, -46, 32}, 0.001f);
  host.position = {32, 8 + 45 + 0.125f, 32};
  EXPECT_TRUE(vx::SolidEntityAt(host.position - Vec3{0, 1, 0})) << "standing on it starts it";
  Run(1.05);
  ExpectNear(PositionOf("func_plat"), {32, 54, 32}, 0.001f);
  EXPECT_NEAR(host.position.y, 108 + 45 + 0.125f, 0.01f) << "the rider came along";
  host.position = {300, 45, 300};  // stepped off
  Run(2.5);
  ExpectNear(PositionOf("func_plat"), {32, -46, 32}, 0.001f);
  EXPECT_FALSE(Named("func_plat").Busy);
  vx::SetWorldHost(nullptr);
}

// Entities with sound: a sound engine on OpenAL Soft's loopback device and a
// game folder holding the sound files a test names.
class EntitySounds : public Entities {
 protected:
  void SetUp() override {
    Entities::SetUp();
    folder = std::filesystem::temp_directory_path() /
             ("vexlar-entity-sounds-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Main");
    savedBase = vx::BaseFolder();
    vx::SetBaseFolder(folder.string());
    vx::StartSoundEngine(vx::TSoundOptions{"", true});
    ASSERT_TRUE(vx::SoundEngine()->Initialised());
  }
  void TearDown() override {
    vx::StopSoundEngine();
    vx::SetBaseFolder(savedBase);
    std::filesystem::remove_all(folder);
    Entities::TearDown();
  }
  // Game-relative files holding a short tone; `broken` ones hold no sound.
  void Files(const std::vector<std::string>& names, bool broken = false) {
    const std::vector<uint8_t> tone = wavtest::ToneWav(0.2);
    for (const std::string& name : names) {
      const std::filesystem::path path = folder / "Main" / name;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary);
      if (broken)
        out << "no sound in here";
      else
        out.write(reinterpret_cast<const char*>(tone.data()),
                  static_cast<std::streamsize>(tone.size()));
    }
  }
  // A new level: every sound stopped, the tables empty.
  void Quiet() { vx::StopAllSounds(); }

  // The loaded samples: game-relative name (as the sound engine keeps it,
  // lower case), looped, positioned.
  struct Sample {
    std::string name;
    bool looped = false, positioned = false;
    bool operator==(const Sample&) const = default;
  };
  std::vector<Sample> Samples() const {
    std::vector<Sample> out;
    for (const vx::TSample& sample : vx::SoundEngine()->Samples()) {
      std::string name = sample.name;
      const size_t main = name.find("\\main\\");
      if (main != std::string::npos) name.erase(0, main + 6);
      std::replace(name.begin(), name.end(), '\\', '/');
      out.push_back({name, sample.loop, sample.positioned});
    }
    return out;
  }
  bool Playing(int32_t channel) const { return vx::SoundEngine()->IsPlaying(channel); }

  std::filesystem::path folder;
  std::string savedBase;
};

// Quake III movers name no sound files: a lift plays its class's start and
// end sounds ("sounds" 2 picks set 2 where it exists, else set 1) and its
// "noise" as the loop while it moves.
TEST_F(EntitySounds, Quake3LiftPlaysItsClassSoundsAndItsNoiseWhileMoving) {
  Files({"sound/movers/plats/pt1_strt.wav", "sound/movers/plats/pt1_end.wav",
         "sound/movers/plats/pt2_strt.wav", "sound/world/hum.wav"});
  Load(Entity("func_plat",
              Key("model", "*1") + Key("sounds", "2") + Key("noise", "sound/world/hum.wav")),
       {Box(0, 0, 0, 64, 108, 64)}, bsptest::Variant::IBSP46);
  // Each on a channel of its own, positioned, silent until the lift moves.
  EXPECT_EQ(Samples(), (std::vector<Sample>{{"sound/movers/plats/pt2_strt.wav", false, true},
                                            {"sound/movers/plats/pt1_end.wav", false, true},
                                            {"sound/world/hum.wav", true, true}}));
  ASSERT_EQ(vx::SoundEngine()->Channels().size(), 3u);
  for (int32_t channel = 0; channel < 3; ++channel) EXPECT_FALSE(Playing(channel));
  TBSPEntity& plat = Named("func_plat");
  auto playing = [&](const std::string& name) {
    for (const vx::TEntitySound& sound : plat.Sounds.Items)
      if (sound.Name == name) return sound.Playing;
    ADD_FAILURE() << "no sound " << name;
    return false;
  };
  EXPECT_FALSE(playing("Q3START"));
  plat.OnUse(plat);
  EXPECT_TRUE(playing("Q3START"));
  EXPECT_TRUE(playing("Q3LOOP"));
  EXPECT_FALSE(playing("Q3END"));
  EXPECT_TRUE(Playing(0));
  EXPECT_TRUE(Playing(2));
  EXPECT_FALSE(Playing(1));
  Run(1.2);  // 100 units at 200 a second
  EXPECT_FALSE(playing("Q3LOOP"));
  EXPECT_TRUE(playing("Q3END"));
  EXPECT_FALSE(Playing(2));
  EXPECT_TRUE(Playing(1));
}

TEST_F(Entities, PushedOnlyWhenInsideAndNotSwimming) {
  Load(Entity("func_train", Key("model", "*1") + Key("target", "a") + Key("speed", "100")) +
           Entity("path_corner", Key("targetname", "a") + Key("target", "b") + At(0, 50, 0)) +
           Entity("path_corner", Key("targetname", "b") + At(100, 50, 0)),
       {Box(-20, -50, -20, 20, 50, 20)});
  TBSPEntity& train = Named("func_train");
  host.position = {25, 60, 0};  // overlapping the train's side
  train.OnUse(train);
  Run(0.1);
  EXPECT_NEAR(host.position.x, 35.0f, 0.01f);
  vx::SetInWater(true);
  Run(0.1);
  EXPECT_NEAR(host.position.x, 35.0f, 0.01f);
}

// ---- water, ladders and static brushes ---------------------------------------------

TEST_F(Entities, WaterAndLadderVolumesAndStaticBrushes) {
  Load(Entity("func_water", Key("model", "*1")) + Entity("func_ladder", Key("model", "*2")) +
           Entity("func_static",
                  Key("model", "*3") + Key("targetname", "wall") + Key("spawnflags", "1")),
       {Box(0, 0, 0, 100, 100, 100), Box(200, 0, 0, 210, 200, 20), Box(400, 0, 0, 410, 100, 100)});
  ASSERT_EQ(vx::EditLevel()->WaterList.size(), 1u);
  ASSERT_EQ(vx::EditLevel()->LadderList.size(), 1u);
  EXPECT_TRUE(vx::InWaterVolume({50, 50, 50}));
  EXPECT_FALSE(vx::InWaterVolume({150, 50, 50}));
  EXPECT_TRUE(vx::OnLadderVolume({205, 150, 10}));
  EXPECT_FALSE(vx::OnLadderVolume({50, 50, 50}));
  // A hidden func_static neither blocks nor draws until fired.
  EXPECT_FALSE(vx::SolidEntityAt({405, 50, 50}));
  vx::FireTargets(vx::FindTargetRow("wall"));
  EXPECT_TRUE(vx::SolidEntityAt({405, 50, 50}));
  std::vector<vx::TMoverDraw> draws;
  vx::CollectMoverDraws({0, 50, 0}, draws);
  EXPECT_EQ(draws.size(), 3u);
}

// ---- bad input ---------------------------------------------------------------------------

TEST_F(Entities, BadKeysSpawnWithoutMovingOrCrashing) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"door without model", Entity("func_door")},
      {"door with model *999", Entity("func_door", Key("model", "*999"))},
      {"door with model *-1", Entity("func_door", Key("model", "*-1"))},
      {"door with model *x", Entity("func_door", Key("model", "*x"))},
      {"train with a model file", Entity("func_train", Key("model", "models/a.md3"))},
      {"trigger targeting nothing",
       Entity("trigger_multiple", Key("model", "*1") + Key("target", "none"))},
      {"train with one corner",
       Entity("func_train", Key("model", "*1") + Key("target", "only") + Key("speed", "50")) +
           Entity("path_corner", Key("targetname", "only") + At(5, 5, 5))},
      {"train with speed 0",
       Entity("func_train", Key("model", "*1") + Key("target", "p")) +
           Entity("path_corner", Key("targetname", "p") + Key("target", "q") + At(0, 0, 0)) +
           Entity("path_corner", Key("targetname", "q") + At(50, 0, 0))},
      {"door with wait -1 and speed 0",
       Entity("func_door", Key("model", "*1") + Key("wait", "-1"))},
      {"multi_manager with bad delays",
       Entity("multi_manager", Key("targetname", "m") + Key("x", "abc"))},
      {"jump pad without target", Entity("trigger_push", Key("model", "*1"))},
      {"teleport to nowhere",
       Entity("trigger_teleport", Key("model", "*1") + Key("target", "void"))},
      {"camera without speed", Entity("trigger_camera", Key("targetname", "cam"))},
      {"parent loop",
       Entity("func_static", Key("model", "*1") + Key("targetname", "p1") + Key("parent", "p1"))},
      {"plat taller than its lip", Entity("func_plat", Key("model", "*1") + Key("lip", "500"))},
      {"model item with model *999 and a missing second model",
       Entity("item_treasure", Key("model", "*999") + Key("model2", "models/none.md3"))},
      {"fade without duration or colours", Entity("env_fade", Key("targetname", "m"))},
      {"message without text or type", Entity("env_message", Key("targetname", "m"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vx::SetCurrentEntities(nullptr);
    host = RecordingHost{};
    Load(c.text, {Box(0, 0, 0, 20, 20, 20)});
    const std::vector<Vec3> before = [&] {
      std::vector<Vec3> p;
      for (const vx::TEntityObject& o : state.EntityObjects) p.push_back(o.Position);
      return p;
    }();
    host.position = {10, 40, 10};
    for (TBSPEntity& e : vx::EditLevel()->entities) {
      if (e.OnUse && e.Usable) e.OnUse(e);
      if (e.OnTouch) e.OnTouch(e, nullptr);
    }
    vx::FireTargets(vx::FindTargetRow("m"));
    vx::FireTargets(vx::FindTargetRow("cam"));
    Run(1.0);
    vx::UseAction();
    EXPECT_FALSE(host.levelChange);
    EXPECT_EQ(host.teleports, 0);
    (void)before;
  }
  // A bad model gives one log line naming it and no object.
  vx::SetCurrentEntities(nullptr);
  host = RecordingHost{};
  Load(Entity("func_door", Key("model", "*999")), {Box(0, 0, 0, 20, 20, 20)});
  ASSERT_EQ(host.log.size(), 2u);  // the line and the spawn summary
  EXPECT_EQ(host.log[0], "Entity func_door: model \"*999\" is not in the level");
  EXPECT_EQ(vx::EditLevel()->entities[0].EoId, -1);
  EXPECT_TRUE(vx::EditLevel()->TriggerList.empty());
}

TEST_F(Entities, BrushModelKeyLosesItsStarAndTheModelIsRecentred) {
  Load(Entity("func_static", Key("model", "*1")), {Box(100, 0, 0, 120, 40, 20)});
  TBSPEntity& entity = Named("func_static");
  EXPECT_EQ(entity.Model, "1");
  ExpectNear(ObjectOf(entity).Position, {110, 20, 10}, 0.001f);
  const vx::TBSPModel& model = vx::EditLevel()->models[1];
  ExpectNear(model.mins, {-10, -20, -10}, 0.001f);
  ExpectNear(model.maxs, {10, 20, 10}, 0.001f);
  // Its top face's vertices moved with it and belong to the object.
  const vx::TBSPFace& face = vx::EditLevel()->faces[static_cast<size_t>(model.firstFace)];
  EXPECT_NEAR(vx::EditLevel()->vertices[static_cast<size_t>(face.firstVertex)].position.y, 20.0f,
              0.001f);
  EXPECT_EQ(vx::EditLevel()->faceEntityObject[static_cast<size_t>(model.firstFace)], entity.EoId);
}

// ---- sound, model and effect entities ---------------------------------------------------

// A door's loop sound plays on while the door moves: it starts again only
// once it has run out, not every other step.
TEST_F(EntitySounds, ADoorsLoopSoundIsNotRestartedWhileItPlays) {
  Files({"sound/movers/doors/door1_loopo.wav"});
  Load(Entity("func_door", Key("model", "*1") + Key("angle", "90") + Key("speed", "20") +
                               Key("type", "1") + Key("targetname", "d")),
       {Box(100, 0, -20, 110, 100, 20)});
  TBSPEntity& door = Named("d");
  ASSERT_EQ(door.Sounds.Items.size(), 1u);
  const int32_t channel = door.Sounds.Items[0].Channel;
  ASSERT_GE(channel, 0);
  vx::FireTargets(vx::FindTargetRow("d"));
  std::vector<int16_t> pcm;
  constexpr int kFrames = 441;  // 10 ms of the mix per step
  for (int step = 0; step < 10; ++step) {
    vx::UpdateEntityTimers(0.01, false);
    ASSERT_TRUE(vx::audio::RenderLoopback(pcm, kFrames));
  }
  EXPECT_TRUE(Playing(channel));
  EXPECT_GE(vx::SoundEngine()->PlayPosition(channel), 8 * kFrames);
}

TEST_F(EntitySounds, SpeakersArePositionedLoopedAndSilencedPerTheirFlags) {
  Files({"sound/hum.wav"});
  struct Case {
    const char* what;
    int32_t gameType;
    int32_t flags;
    Vec3 origin;
    bool named;
    bool positional, looped, silent;
  };
  const std::vector<Case> cases = {
      {"Quake III looped", 0, 1, {10, 20, 30}, false, true, true, false},
      {"Quake III at x = 0 plays once", 0, 0, {0, 20, 30}, false, false, false, false},
      {"Quake III named waits to be fired", 0, 1, {10, 20, 30}, true, true, true, true},
      {"Wolfenstein activator flag", 1, 8, {10, 20, 30}, false, true, false, true},
      {"Wolfenstein global and looped", 1, 4 | 1, {10, 20, 30}, false, false, true, false},
      {"Wolfenstein looped off wins", 1, 1 | 2, {10, 20, 30}, false, true, false, false},
      {"Wolfenstein at y = 0 is still placed", 1, 0, {10, 0, 30}, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vx::SetCurrentEntities(nullptr);
    host = RecordingHost{};
    Quiet();
    vx::EditGameInfo().gameType = c.gameType;
    Load(Entity("worldspawn") +
             Entity("target_speaker", Key("noise", "sound/hum.wav") +
                                          Key("spawnflags", std::to_string(c.flags)) +
                                          (c.named ? Key("targetname", "s") : "") +
                                          At(c.origin.x, c.origin.y, c.origin.z)),
         {});
    const TBSPEntity& speaker = Named("target_speaker");
    EXPECT_EQ(speaker.Positional, c.positional);
    EXPECT_EQ(speaker.Looped, c.looped);
    EXPECT_EQ(speaker.Usable, c.silent);
    EXPECT_EQ(Samples(), (std::vector<Sample>{{"sound/hum.wav", c.looped, c.positional}}));
    const std::vector<vx::TChannel>& channels = vx::SoundEngine()->Channels();
    ASSERT_GE(speaker.Handle, 1);
    ASSERT_LT(static_cast<size_t>(speaker.Handle), channels.size());
    const vx::TChannel& channel = channels[static_cast<size_t>(speaker.Handle)];
    EXPECT_EQ(channel.positioned, c.positional);
    EXPECT_EQ(Playing(speaker.Handle), !c.silent);
    ExpectNear(channel.position, c.origin, 0.01f);
  }
}

TEST_F(EntitySounds, AFiredSpeakerRestartsFromItsStartAndKeepsOffChannelZero) {
  Files({"sound/bell.wav"});
  Load(Entity("target_speaker",
              Key("noise", "sound/bell") + Key("targetname", "bell") + At(5, 5, 5)) +
           Entity("target_relay", Key("targetname", "ring") + Key("target", "bell")),
       {});
  const TBSPEntity& speaker = Named("bell");
  // Its first play landed on channel 0, which is silenced; it plays on 1.
  ASSERT_EQ(vx::SoundEngine()->Channels().size(), 2u);
  EXPECT_EQ(speaker.Handle, 1);
  EXPECT_FALSE(Playing(0));
  EXPECT_FALSE(Playing(1));
  vx::FireTargets(vx::FindTargetRow("ring"));
  EXPECT_TRUE(Playing(1));
  vx::FireTargets(vx::FindTargetRow("bell"));
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(vx::SoundEngine()->PlayPosition(1), 0) << "from its start";
  EXPECT_FALSE(Playing(0));
}

TEST_F(EntitySounds, SpeakerSoundsAreFoundWithTheirExtensionsOrReported) {
  Files({"sound/player/sarge/pain.wav", "sound/a.mp3", "sound/b"});
  Load(Entity("target_speaker", Key("noise", "*pain") + At(1, 1, 1)) +
           Entity("target_speaker", Key("noise", "sound/a") + At(1, 1, 1)) +
           Entity("ambient_generic", Key("message", "sound/b") + At(1, 1, 1)) +
           Entity("target_speaker", Key("noise", "sound/none") + At(1, 1, 1)) +
           Entity("target_speaker", Key("targetname", "quiet") + At(1, 1, 1)),
       {});
  const std::vector<Sample> loaded = Samples();
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].name, "sound/player/sarge/pain.wav");
  EXPECT_EQ(loaded[1].name, "sound/a.mp3");
  EXPECT_EQ(loaded[2].name, "sound/b");
  EXPECT_TRUE(host.Logged("Couldn`t Load: sound/none"));
  EXPECT_TRUE(host.Logged("Speaker Entity missing sound: quiet"));
  EXPECT_FALSE(Named("quiet").Usable);

  // A file that does not load leaves a silent speaker that firing ignores.
  vx::SetCurrentEntities(nullptr);
  host = RecordingHost{};
  Quiet();
  Files({"sound/c"}, /*broken=*/true);
  Load(Entity("target_speaker", Key("noise", "sound/c") + Key("targetname", "s")), {});
  EXPECT_TRUE(host.Logged("Tryed Loading: sound/c"));
  EXPECT_FALSE(Named("s").Usable);
  EXPECT_TRUE(vx::SoundEngine()->Channels().empty());
}

TEST_F(EntitySounds, WorldspawnWritesItsLinesAndStartsTheLevelMusic) {
  Files({"music/intro.wav", "music/loop.wav"});
  Load(Entity("worldspawn",
              Key("message", "Lava Arena") + Key("music", "music/intro.wav music/loop.wav")),
       {});
  ASSERT_GE(host.log.size(), 3u);
  EXPECT_EQ(host.log[0], "");
  EXPECT_EQ(host.log[1], "--- WorldSpawn ---");
  EXPECT_EQ(host.log[2], "Lava Arena");
  // The intro plays on the music channel, the loop waits for its end.
  const vx::TSoundEngine& sound = *vx::SoundEngine();
  ASSERT_GE(sound.MusicChannel, 0);
  EXPECT_TRUE(sound.IsPlaying(sound.MusicChannel));
  EXPECT_TRUE(sound.MusicSwitchPending);
  const std::vector<Sample> loaded = Samples();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[static_cast<size_t>(sound.MusicSample)].name, "music/intro.wav");
  EXPECT_EQ(loaded[static_cast<size_t>(sound.LoopSample)].name, "music/loop.wav");
}

TEST_F(Entities, FadeRunsOnceFromItsSpeedToCoveredInLipSecondsThenFiresItsTarget) {
  Load(
      Entity("env_fade", Key("targetname", "f") + Key("speed", "0") + Key("lip", "1") +
                             Key("wait", "0.5") + Key("_color", "1 0 0") + Key("_color2", "0 0 1") +
                             Key("target", "done") + Key("endtarget", "yes")) +
          Entity("target_delay", Key("targetname", "done") + Key("wait", "10")),
      {});
  const vx::TScreenFade& fade = vx::ScreenFade();
  EXPECT_FALSE(fade.On);
  vx::FireTargets(vx::FindTargetRow("f"));
  EXPECT_TRUE(fade.On);
  EXPECT_EQ(fade.Target, 1.0f);
  EXPECT_EQ(fade.Alpha, 0.0f);
  Run(0.5);
  EXPECT_NEAR(fade.Alpha, 0.5f, 0.06f);
  EXPECT_NEAR(fade.Colour.x, 0.5f, 0.06f);
  EXPECT_NEAR(fade.Colour.z, 0.5f, 0.06f);
  Run(0.6);
  EXPECT_GE(fade.Alpha, 1.0f);
  EXPECT_TRUE(fade.On);  // covered for `wait` seconds
  EXPECT_FALSE(Named("done").TimerArmed);
  Run(0.8);
  EXPECT_FALSE(fade.On);
  EXPECT_TRUE(Named("done").TimerArmed);
  // Once per level.
  vx::FireTargets(vx::FindTargetRow("f"));
  EXPECT_FALSE(fade.On);
}

TEST_F(Entities, FadeToClearHoldsForItsWaitAndNoFadeStartsOverAnother) {
  Load(Entity("env_fade", Key("targetname", "in") + Key("spawnflags", "1") + Key("speed", "1") +
                              Key("lip", "0.5") + Key("wait", "0.3")) +
           Entity("env_fade", Key("targetname", "other") + Key("speed", "0") + Key("lip", "1")),
       {});
  const vx::TScreenFade& fade = vx::ScreenFade();
  vx::FireTargets(vx::FindTargetRow("in"));
  EXPECT_EQ(fade.Target, 0.0f);
  vx::FireTargets(vx::FindTargetRow("other"));  // a fade is on: nothing
  EXPECT_FALSE(Named("other").Busy);
  Run(0.25);
  EXPECT_EQ(fade.Alpha, 1.0f);
  Run(0.3);
  EXPECT_NEAR(fade.Alpha, 0.5f, 0.15f);
  Run(0.5);
  EXPECT_FALSE(fade.On);
  EXPECT_LE(fade.Alpha, 0.0f);
}

TEST_F(Entities, MessagesShowWhenFiredOrAtOnceAndStayShown) {
  Load(Entity("env_message", Key("targetname", "later") + Key("message", "Later")) +
           Entity("env_message", Key("spawnflags", "1") + Key("message", "Now")),
       {});
  const TBSPEntity& later = Named("later");
  ASSERT_EQ(vx::TextSystems().size(), 2u);
  EXPECT_FALSE(vx::TextSystems()[static_cast<size_t>(later.Handle)].Active);
  EXPECT_TRUE(vx::TextSystems()[1].Active);
  EXPECT_EQ(vx::TextSystems()[1].Count, 3);
  vx::FireTargets(vx::FindTargetRow("later"));
  EXPECT_TRUE(vx::TextSystems()[static_cast<size_t>(later.Handle)].Active);
  vx::FireTargets(vx::FindTargetRow("later"));
  EXPECT_TRUE(vx::TextSystems()[static_cast<size_t>(later.Handle)].Active);
}

}  // namespace
