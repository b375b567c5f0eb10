// The player box against block levels: traces, the player move with
// sliding, stepping, falling, jumping and crouching, the water and ladder
// volumes, and a randomised check that no trace or move ends inside a
// brush. Levels are written by the test writer and loaded by the loader;
// frames run at a fixed 60 per second. Last, a walk through OpenArena's
// oa_dm1 on the running engine (skipped without Debian's openarena-data).
#include "engine/world/collision.h"
#include "engine/world/bsp_loader_local.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/materials/shader_manager.h"
#include "engine/platform/game_fs.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/level_change.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_host.h"
#include "engine/world/world_render.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"

namespace {

using bsptest::Block;
using vx::Vec3;

constexpr int32_t kSolid = 1;
constexpr int32_t kWater = 32;
constexpr float kRest = 1.0f / 32.0f;      // boxes stop this far in front of a surface
constexpr float kStandY = 45.0f + kRest;   // a standing player's centre on the floor (top y = 0)
constexpr float kCrouchY = 16.0f + kRest;  // the same crouched

const Vec3 kStanding{8, 45, 8};
const Vec3 kCrouching{8, 16, 8};

// The floor: top at y = 0, wide enough for every move here.
Block Floor() { return {{-1024, -64, -1024}, {1024, 0, 1024}}; }
Block Box(float x0, float y0, float z0, float x1, float y1, float z1, int32_t texture = 0) {
  return {{x0, y0, z0}, {x1, y1, z1}, texture};
}

class Collision : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::StartTimer();
    vx::Timer()->frameTime = 1.0 / 60.0;
    vx::ResetPlayerMotion();
    vx::SetCollisionOn(true);
  }

  void TearDown() override {
    vx::FreeLevel();
    vx::StopTimer();
    vx::ResetPlayerMotion();
  }

  // Loads the blocks as the level; texture 0 is solid, 1 is water. The
  // original design's rules hold in Wolfenstein-format levels, Quake III's
  // in Quake III-format ones.
  void Load(const std::vector<Block>& blocks, bsptest::Variant variant = bsptest::Variant::IBSP47) {
    const bsptest::WrittenLevel file = bsptest::WriteLevel(
        bsptest::BlockLevel(
            blocks, {{"textures/test/solid", 0, kSolid}, {"textures/test/water", 0, kWater}}),
        variant);
    vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
    ASSERT_TRUE(
        vx::EditLevel()->LoadBSPFromMemory(file.bytes, "maps/blocks.bsp", {false, false, false}))
        << vx::EditLevel()->loadError;
    vx::Timer()->frameTime = 1.0 / 60.0;  // the load ticks the timer
  }

  // One frame of the player moving by `delta` before collision.
  static void Step(vx::TCamera& camera, const Vec3& delta) {
    Vec3 previous = camera.Position;
    camera.Position = camera.Position + delta;
    vx::ResolvePlayerMove(camera, previous);
  }
};

void ExpectNear(const Vec3& got, const Vec3& want, const Vec3& tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance.x) << what;
  EXPECT_NEAR(got.y, want.y, tolerance.y) << what;
  EXPECT_NEAR(got.z, want.z, tolerance.z) << what;
}

// ---- traces --------------------------------------------------------------------------

TEST_F(Collision, TracesReportFreeWayHitsAndSolidStarts) {
  Load({Floor(), Box(100, 0, -64, 132, 200, 64), Box(-200, 0, -64, -100, 200, 64, 1)});
  // Far from every brush.
  vx::TTraceResult t = vx::TraceBox({0, 100, 300}, {50, 120, 400}, kStanding);
  EXPECT_EQ(t.Fraction, 1.0f);
  EXPECT_EQ(t.End, (Vec3{50, 120, 400}));
  EXPECT_EQ(t.Brush, -1);

  // Into the wall: stops 1/32 in front of it with the wall's normal.
  t = vx::TraceBox({0, 100, 0}, {200, 100, 0}, kStanding);
  EXPECT_GT(t.Fraction, 0.0f);
  EXPECT_LT(t.Fraction, 1.0f);
  EXPECT_NEAR(t.End.x, 100 - 8 - kRest, 1e-3);
  EXPECT_EQ(t.Normal, (Vec3{-1, 0, 0}));
  EXPECT_EQ(t.Brush, 1);
  EXPECT_EQ(t.Contents, kSolid);
  EXPECT_FALSE(t.AllSolid);

  // Starting inside the wall.
  t = vx::TraceBox({116, 100, 0}, {116, 150, 0}, kStanding);
  EXPECT_EQ(t.Fraction, 0.0f);
  EXPECT_TRUE(t.AllSolid);
  EXPECT_TRUE(vx::IsBlocked({116, 100, 0}, {116, 100, 0}, kStanding));

  // Water does not stop the player.
  t = vx::TraceBox({0, 100, 0}, {-300, 100, 0}, kStanding);
  EXPECT_EQ(t.Fraction, 1.0f);
}

TEST_F(Collision, NoLevelStopsNothing) {
  vx::FreeLevel();
  EXPECT_EQ(vx::TraceBox({0, 0, 0}, {0, -500, 0}, kStanding).Fraction, 1.0f);
  vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
  EXPECT_FALSE(vx::IsBlocked({0, 0, 0}, {0, 0, 0}, kStanding));
}

// ---- the player move -----------------------------------------------------------------------

struct MoveCase {
  const char* name;
  std::vector<Block> blocks;  // besides the floor
  Vec3 start;
  Vec3 perFrame;
  int frames;
  bool crouched;
  Vec3 expected;
  Vec3 tolerance;
};

TEST_F(Collision, MovesEndWhereTheLevelLetsThem) {
  // A move that would run into a wall stays at its last free position
  // (here x = 90, two units short of touching at 3 units a frame) and
  // keeps the part of the frame's move that runs along the wall.
  const Vec3 tight{0.01f, 0.01f, 0.01f};
  const std::vector<MoveCase> cases = {
      {"walks on level ground",
       {},
       {0, kStandY, 0},
       {2, 0, 0},
       50,
       false,
       {100, kStandY, 0},
       tight},
      {"slides along a wall it walks into",
       {Box(100, 0, -1024, 132, 200, 1024)},
       {0, kStandY, 0},
       {3, 0, 2},
       60,
       false,
       {90, kStandY, 80.625f},
       tight},
      {"climbs a 16-unit step",
       {Box(100, 0, -1024, 1024, 16, 1024)},
       {0, kStandY, 0},
       {3, 0, 0},
       60,
       false,
       {180, 16 + kStandY, 0},
       tight},
      {"climbs a 12-unit step",
       {Box(100, 0, -1024, 1024, 12, 1024)},
       {0, kStandY, 0},
       {3, 0, 0},
       60,
       false,
       {180, 12 + kStandY, 0},
       tight},
      {"stops at a 40-unit step",
       {Box(100, 0, -1024, 1024, 40, 1024)},
       {0, kStandY, 0},
       {3, 0, 0},
       60,
       false,
       {90, kStandY, 0},
       tight},
      {"falls and lands", {}, {0, 400, 0}, {0, 0, 0}, 200, false, {0, kStandY, 0}, tight},
      {"walks off a ledge and lands below",
       {Box(-1024, 0, -1024, 100, 64, 1024)},
       {0, 64 + kStandY, 0},
       {3, 0, 0},
       120,
       false,
       {360, kStandY, 0},
       tight},
      {"crouched, passes under a low ceiling",
       {Box(100, 40, -1024, 300, 200, 1024)},
       {0, kCrouchY, 0},
       {2, 0, 0},
       100,
       true,
       {200, kCrouchY, 0},
       tight},
      {"standing, is stopped by the low ceiling",
       {Box(100, 40, -1024, 300, 200, 1024)},
       {0, kStandY, 0},
       {2, 0, 0},
       100,
       false,
       {90, kStandY, 0},
       tight},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Block> blocks = c.blocks;
    blocks.push_back(Floor());
    Load(blocks);
    vx::SetPlayerSize(c.crouched ? vx::kCrouchingSize : vx::kStandingSize);
    vx::StopPlayerMotion();
    vx::TCamera camera;
    camera.Position = c.start;
    for (int i = 0; i < c.frames; ++i) {
      Step(camera, c.perFrame);
      ASSERT_FALSE(vx::IsBlocked(
          camera.Position, camera.Position,
          {vx::PlayerMotion().size.x, vx::PlayerMotion().size.y, vx::PlayerMotion().size.z}))
          << "frame " << i;
    }
    ExpectNear(camera.Position, c.expected, c.tolerance, c.name);
  }
}

TEST_F(Collision, AJumpRisesAndLands) {
  Load({Floor()});
  vx::TCamera camera;
  camera.Position = {0, kStandY, 0};
  Step(camera, {});  // on the ground: the fall speed settles at the air limit
  EXPECT_EQ(vx::PlayerMotion().fallSpeed, vx::kAirFallLimit);

  vx::StartJump(vx::kJumpValue);
  float peak = camera.Position.y;
  int frames = 0;
  for (; frames < 240 && (vx::PlayerMotion().jumping || frames < 2); ++frames) {
    Step(camera, {});
    peak = std::max(peak, camera.Position.y);
  }
  for (int i = 0; i < 10; ++i) Step(camera, {});  // the last unit of the fall
  // 200 units per second up against 300 per second² gives about 67 units.
  EXPECT_GT(peak - kStandY, 55.0f);
  EXPECT_LT(peak - kStandY, 75.0f);
  EXPECT_FALSE(vx::PlayerMotion().jumping);
  EXPECT_NEAR(camera.Position.y, kStandY, 0.01f);
  EXPECT_EQ(vx::PlayerMotion().fallSpeed, vx::kAirFallLimit);
}

TEST_F(Collision, StandingUpWaitsUntilThereIsRoom) {
  Load({Floor(), Box(100, 60, -1024, 300, 200, 1024)});
  vx::TCamera camera;
  vx::SetPlayerSize(vx::kCrouchingSize);
  camera.MaxSpeed = vx::kCrouchSpeed;
  camera.Position = {200, kCrouchY, 0};
  // 60 units of headroom above the crouched centre's floor: the standing box
  // (90 high) does not fit.
  EXPECT_FALSE(vx::CanStand(camera.Position, kStanding));
  EXPECT_FALSE(vx::StandUpIfRoom(camera));
  EXPECT_EQ(vx::PlayerMotion().size, vx::kCrouchingSize);

  for (int i = 0; i < 100; ++i) Step(camera, {3, 0, 0});
  EXPECT_NEAR(camera.Position.x, 500, 0.01f);
  EXPECT_TRUE(vx::StandUpIfRoom(camera));
  EXPECT_EQ(vx::PlayerMotion().size, vx::kStandingSize);
  EXPECT_EQ(camera.MaxSpeed, vx::kWalkSpeed);
  EXPECT_NEAR(camera.Position.y, kStandY, 0.01f);
}

TEST_F(Collision, FallSpeedSettlesAtTheAirAndWaterLimits) {
  Load({Box(-64, -20000, -64, 64, -19000, 64)});  // far below
  for (const bool water : {false, true}) {
    SCOPED_TRACE(water ? "water" : "air");
    vx::SetInWater(water);
    vx::StopFalling();
    const Vec3 E = kStanding;
    Vec3 p{0, 0, 0};
    for (int i = 0; i < 120; ++i) p = vx::ApplyGravity(p, E);
    const long double limit = water ? vx::kWaterFallLimit : vx::kAirFallLimit;
    EXPECT_NEAR(static_cast<double>(vx::PlayerMotion().fallSpeed), static_cast<double>(limit), 0.5);
  }
}

// A mover's touch runs inside the fall's trace; a launch it gives holds,
// with this frame's gravity taken from the new speed.
TEST_F(Collision, ALaunchDuringTheFallsTraceIsKept) {
  Load({Floor()});
  struct LaunchingMover : vx::TWorldHost {
    int touches = 0;
    bool SolidEntityAt(const Vec3&) override {
      if (++touches == 2) vx::StartJump(vx::kJumpValue);  // the first test is before the trace
      return false;
    }
  } mover;
  vx::SetWorldHost(&mover);
  vx::LandPlayer();
  vx::ApplyGravity({0, kStandY + 1, 0}, kStanding);  // lands within the frame
  vx::SetWorldHost(nullptr);
  ASSERT_GE(mover.touches, 2);
  EXPECT_TRUE(vx::PlayerMotion().jumping);
  // A sixtieth of a second: gravity takes 3 units per tenth of a second.
  EXPECT_NEAR(static_cast<double>(vx::PlayerMotion().fallSpeed), 19.5, 1e-6);
}

// A new game starts with the player standing, at rest and dry.
TEST_F(Collision, ResettingTheWorldResetsThePlayersMotion) {
  vx::SetPlayerSize(vx::kCrouchingSize);
  vx::StartJump(vx::kJumpValue);
  vx::SetInWater(true);
  vx::SetOnLadder(true);
  vx::SetPlayerLiquids(vx::kLava, vx::kWater);
  vx::SetPaused(true);
  vx::ResetWorld();
  const vx::TPlayerMotion& motion = vx::PlayerMotion();
  EXPECT_EQ(motion.size, vx::kStandingSize);
  EXPECT_EQ(motion.fallSpeed, 0.0L);
  EXPECT_FALSE(motion.jumping);
  EXPECT_FALSE(motion.inWater);
  EXPECT_FALSE(motion.onLadder);
  EXPECT_EQ(motion.liquid, vx::kNoLiquid);
  EXPECT_EQ(motion.eyeLiquid, vx::kNoLiquid);
  EXPECT_FALSE(vx::World().paused);
}

TEST_F(Collision, OnALadderGravityDoesNothing) {
  Load({Floor()});
  vx::SetOnLadder(true);
  vx::StartJump(5.0L);
  const Vec3 p{0, 300, 0};
  EXPECT_EQ(vx::ApplyGravity(p, kStanding), p);
  EXPECT_EQ(vx::PlayerMotion().fallSpeed, vx::kAirFallLimit);
  EXPECT_FALSE(vx::PlayerMotion().jumping);
}

TEST_F(Collision, FitPlayerBoxLiftsABoxOutOfTheFloor) {
  Load({Floor(), Box(300, 60, -1024, 1024, 200, 1024)});
  // Standing 15 units deep in the floor, where the crouched box fits: it
  // ends on the floor.
  const Vec3 stuck{0, 30, 0};
  ASSERT_TRUE(vx::IsBlocked(stuck, stuck, kStanding));
  const Vec3 fitted = vx::FitPlayerBox(stuck, kStanding);
  EXPECT_FALSE(vx::IsBlocked(fitted, fitted, kStanding));
  EXPECT_NEAR(fitted.y, kStandY, 0.01f);
  // A free box stays where it is, and so does one with no room to stand
  // (under the low ceiling the raised box is itself stuck).
  EXPECT_EQ(vx::FitPlayerBox({0, 50, 0}, kStanding), (Vec3{0, 50, 0}));
  const Vec3 low{400, 30, 0};
  EXPECT_EQ(vx::FitPlayerBox(low, kStanding), low);
}

// ---- water and ladder volumes --------------------------------------------------------------

TEST_F(Collision, WaterAndLadderVolumesContainTheirWidenedBoxes) {
  Load({Floor()});
  vx::TQuake3BSP& level = *vx::EditLevel();
  level.entities.resize(2);
  const auto setBox = [](vx::TBSPEntity& e, Vec3 lo, Vec3 hi) {
    e.Mins[0] = lo.x, e.Mins[1] = lo.y, e.Mins[2] = lo.z;
    e.Maxs[0] = hi.x, e.Maxs[1] = hi.y, e.Maxs[2] = hi.z;
  };
  setBox(level.entities[0], {0, -100, 0}, {100, 0, 100});   // a pool
  setBox(level.entities[1], {200, 0, 0}, {210, 200, 100});  // a ladder
  level.WaterList = {0};
  level.LadderList = {1};
  // Boxes widen by half the player's extents: 4 on x and z, 22.5 on y.
  struct Point {
    Vec3 p;
    bool water, ladder;
  };
  for (const Point& c : std::vector<Point>{{{50, -50, 50}, true, false},
                                           {{-3.9f, 22, 50}, true, false},
                                           {{-4, 22, 50}, false, false},
                                           {{50, 22.6f, 50}, false, false},
                                           {{205, 100, 50}, false, true},
                                           {{214, 100, 50}, false, false},
                                           {{213.9f, 222, 50}, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y << " " << c.p.z);
    EXPECT_EQ(vx::InWaterVolume(c.p), c.water);
    EXPECT_EQ(vx::OnLadderVolume(c.p), c.ladder);
  }
  vx::TCamera camera;
  camera.Position = {50, -50, 50};
  vx::SetOnLadder(true);
  vx::UpdateWaterAndLadder(camera);
  EXPECT_TRUE(vx::PlayerMotion().inWater);
  EXPECT_FALSE(vx::PlayerMotion().onLadder);
}

// ---- nothing ends inside a brush ----------------------------------------------------------------

// ---- Quake III levels: movers in the trace, liquids from brushes -----------------------

// The movers' boxes as the world host hands them to the trace.
struct MoverBoxes : vx::TWorldHost {
  void SolidBoxes(std::vector<vx::TSolidBox>& out) override {
    out.insert(out.end(), boxes.begin(), boxes.end());
  }
  std::vector<vx::TSolidBox> boxes;
};

TEST_F(Collision, InQuake3LevelsMoversAreSteppedOntoLandedOnAndLeft) {
  Load({Floor(), Box(200, -200, -100, 400, -100, 100, 1)}, bsptest::Variant::IBSP46);
  ASSERT_TRUE(vx::Quake3Level());
  vx::SetPlayerSize(vx::StandingSize());
  EXPECT_EQ(vx::PlayerMotion().size.y, 28.0f);
  const Vec3 e{15, 28, 15};
  const float standY = 28.0f + kRest;
  MoverBoxes movers;
  movers.boxes = {{{50, 0, -50}, {150, 8, 50}},      // a floor button
                  {{-150, 0, -50}, {-50, 40, 50}}};  // too high to step onto
  vx::SetWorldHost(&movers);
  struct Case {
    const char* what;
    Vec3 from, to, want;
  } cases[] = {
      {"steps onto the 8-unit mover", {30, standY, 0}, {40, standY, 0}, {40, standY + 8, 0}},
      {"stops at the 40-unit one", {-30, standY, 0}, {-40, standY, 0}, {-35 + kRest, standY, 0}},
      {"walks out of a mover it is caught in", {60, standY, 0}, {40, standY, 0}, {40, standY, 0}},
  };
  for (const Case& c : cases)
    ExpectNear(vx::SlideMove(c.from, c.to, e), c.want, {0.01f, 0.01f, 0.01f}, c.what);
  // Falling onto the button lands on its top.
  Vec3 p{100, 100, 0};
  vx::LandPlayer();  // falling at the air limit
  for (int i = 0; i < 60; ++i) p = vx::ApplyGravity(p, e);
  EXPECT_NEAR(p.y, standY + 8, 0.01f);
  // Water brushes are found by the liquid test.
  EXPECT_EQ(vx::LiquidAt({300, -150, 0}), vx::kWater);
  EXPECT_EQ(vx::LiquidAt({300, -50, 0}), vx::kNoLiquid);
  vx::SetWorldHost(nullptr);
}

// "noclip" off inside a solid moves the player to the nearest room, and
// finds none inside a block wider than its reach.
TEST_F(Collision, AFreeSpotIsTheNearestRoomWithinReach) {
  Load({Floor(), Box(-100, 0, -100, 100, 40, 100), Box(1000, 0, 1000, 1400, 400, 1400)});
  Vec3 free;
  ASSERT_TRUE(vx::FindFreeSpot({0, 20, 0}, kStanding, 128, free));
  EXPECT_FALSE(vx::IsBlocked(free, free, kStanding));
  EXPECT_NEAR(free.y, 40 + 45 + 4, 4.01f) << "on top of the block it was in";
  EXPECT_FALSE(vx::FindFreeSpot({1200, 200, 1200}, kStanding, 128, free));
  ASSERT_TRUE(vx::FindFreeSpot({500, kStandY, 500}, kStanding, 128, free));
  ExpectNear(free, {500, kStandY, 500}, {0, 0, 0}, "a free spot is its own");
}

TEST_F(Collision, NoTraceOrMoveEndsInsideABrush) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-400.0f, 400.0f);
  std::uniform_real_distribution<float> size(8.0f, 120.0f);
  std::vector<Block> blocks = {Floor()};
  for (int i = 0; i < 14; ++i) {
    const float x = coordinate(random), y = coordinate(random) / 4 + 100, z = coordinate(random);
    blocks.push_back(Box(x, y, z, x + size(random), y + size(random), z + size(random)));
  }
  Load(blocks);
  int traces = 0, hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const Vec3 E = (i % 2) ? kStanding : kCrouching;
    const Vec3 start{coordinate(random), coordinate(random) / 4 + 100, coordinate(random)};
    if (vx::IsBlocked(start, start, E)) continue;
    const Vec3 end{coordinate(random), coordinate(random) / 4 + 100, coordinate(random)};
    const vx::TTraceResult t = vx::TraceBox(start, end, E);
    ++traces;
    hits += t.Fraction < 1.0f;
    ASSERT_FALSE(vx::IsBlocked(t.End, t.End, E)) << "trace " << i;
    const Vec3 slid = vx::SlideMove(start, end, E);
    ASSERT_FALSE(vx::IsBlocked(slid, slid, E)) << "slide " << i;
  }
  EXPECT_GT(traces, 1000);
  EXPECT_GT(hits, traces / 4);
}

// ---- a walk through a real level --------------------------------------------------------------

class OpenArenaWalk : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
    WriteSettings();
    ASSERT_TRUE(Start());
    if (!vx::LevelShaders()) {
      vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(base.string() + "/Main/"));
      ownsShaders_ = true;
    }
  }

  void TearDown() override {
    vx::ConsumeAllKeys();
    if (vx::Timer()) vx::Timer()->fixedStep = 0.0;
    if (ownsShaders_) vx::SetLevelShaders(nullptr);
    EngineTest::TearDown();
    vx::fs::ResetCache();
  }

  bool ownsShaders_ = false;
};

// The walk runs on a pinned clock, so that a loaded machine does not change
// it: once at 60 frames a second and once at 8, where each frame moves the
// player seven or eight times as far.
class OpenArenaWalkAtRate : public OpenArenaWalk, public testing::WithParamInterface<double> {};

TEST_P(OpenArenaWalkAtRate, ThePlayerStaysInsideTheLevelAndOutOfItsBrushes) {
  vx::Timer()->fixedStep = GetParam();
  vx::RequestMapChange("oa_dm1");
  vx::LoadMap();
  ASSERT_TRUE(vx::World().mapLoaded);
  vx::TCamera& camera = *vx::Camera();
  const vx::TBSPModel world = vx::EditLevel()->models.at(0);

  // Keys held for a while, then a turn: walk, run, strafe, jump, crouch and
  // back off, turning a quarter or so between the legs.
  struct Leg {
    std::vector<int> keys;
    double seconds;
    float turn;
  };
  const std::vector<Leg> legs = {
      {{}, 0.5, 0},           {{'W'}, 2.0, 0},       {{'W', 16}, 1.5, 80}, {{'W', 'Z'}, 1.0, 0},
      {{'D'}, 1.0, -120},     {{'W', 'X'}, 1.5, 45}, {{'S'}, 1.0, 170},    {{'W', 16, 'A'}, 2.0, 0},
      {{'W', 'Z'}, 1.5, -90}, {{'W'}, 2.0, 0},
  };
  int frames = 0;
  float walked = 0.0f;
  Vec3 last = camera.Position;
  for (const Leg& leg : legs) {
    camera.Yaw += leg.turn;
    for (const int key : leg.keys) vx::SetKeyDown(key, true);
    const double until = vx::Timer()->elapsed + leg.seconds;
    while (vx::Timer()->elapsed < until) {
      Frames(1);
      ++frames;
      const Vec3 p = camera.Position;
      walked += vx::Vec3Distance(p, last);
      last = p;
      const Vec3 E{vx::PlayerMotion().size.x, vx::PlayerMotion().size.y, vx::PlayerMotion().size.z};
      ASSERT_FALSE(vx::IsBlocked(p, p, E))
          << "frame " << frames << " at " << p.x << " " << p.y << " " << p.z;
      ASSERT_TRUE(p.x > world.mins.x && p.y > world.mins.y && p.z > world.mins.z &&
                  p.x < world.maxs.x && p.y < world.maxs.y && p.z < world.maxs.z)
          << "frame " << frames;
      const int32_t leaf = vx::FindLeaf(p);
      ASSERT_GE(leaf, 0);
      ASSERT_GE(vx::EditLevel()->leafs[static_cast<size_t>(leaf)].cluster, 0) << "frame " << frames;
    }
    for (const int key : leg.keys) vx::SetKeyDown(key, false);
  }
  // The walk covered ground (a player stuck at the start would pass the
  // checks above too).
  EXPECT_GT(walked, 500.0f);
  std::printf("%d frames, %.0f units walked\n", frames, walked);
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, OpenArenaWalkAtRate, testing::Values(1.0 / 60, 1.0 / 8),
                         [](const testing::TestParamInfo<double>& p) {
                           return std::to_string(static_cast<int>(1.0 / p.param + 0.5)) + "fps";
                         });

}  // namespace
