// OpenArena's levels played through as a player would: scripted walks with
// collision on through the real frame (Debian's openarena-data; the tests
// skip when it is not installed). The clock is pinned to 1/60 s a frame, so
// a walk covers the same ground on any machine and in any build.
//
// Positions are engine coordinates (y up, z = the level's -y).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/world/bsp_loader_local.h"
#include "engine/entities/entities.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/hires_timer.h"
#include "engine/platform/window_state.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/shell/frame.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/world_state.h"
#include "tests/engine_fixture.h"

namespace {

using vx::Vec3;

constexpr double kFrame = 1.0 / 60.0;

class OpenArenaPlay : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
    WriteSettings();
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    vx::ConsumeAllKeys();
    vx::fs::ResetCache();
    EngineTest::TearDown();
  }

  void Open(const std::string& map) {
    Run("map " + map);
    Frames(2);
    ASSERT_TRUE(vx::World().mapLoaded) << map;
    ASSERT_TRUE(vx::LevelEntities());
    vx::Timer()->fixedStep = kFrame;
  }
  // Puts the player at `at` looking along `yaw` (0: -z, 90: +x, 180: +z),
  // at rest, and lets it settle on the ground.
  void Place(const Vec3& at, float yaw, float pitch = 0.0f, int settle = 30) {
    vx::Camera()->Position = at;
    vx::Camera()->Velocity = {};
    vx::Camera()->Yaw = yaw;
    vx::Camera()->Pitch = pitch;
    vx::LandPlayer();
    Frames(settle);
  }
  // Holds `key` for `frames` frames; false from `until` ends the walk early.
  template <typename Until>
  void Hold(int key, int frames, Until until) {
    for (int frame = 0; frame < frames && !until(); ++frame) {
      vx::SetKeyDown(key, true);
      Frames(1);
    }
    vx::SetKeyDown(key, false);
  }
  void Hold(int key, int frames) {
    Hold(key, frames, [] { return false; });
  }

  Vec3 Player() const { return vx::Camera()->Position; }
  float Feet() const { return vx::Camera()->Position.y - vx::PlayerMotion().size.y; }
  vx::TBSPEntity* ByModel(const std::string& model) {
    // Spawning strips the '*' of brush models.
    for (vx::TBSPEntity& entity : vx::EditLevel()->entities)
      if (entity.Model == model) return &entity;
    return nullptr;
  }
  const vx::TEntityObject& ObjectOf(const vx::TBSPEntity& entity) {
    return vx::LevelEntities()->EntityObjects.at(static_cast<size_t>(entity.EoId));
  }
  void BoxOf(const vx::TBSPEntity& entity, Vec3& mins, Vec3& maxs) {
    vx::EntityObjectBox(ObjectOf(entity), mins, maxs);
  }
};

// ---- doors, lifts and buttons -----------------------------------------------------------

// The start room's shutter door is 88 units high: Quake III's player (56
// tall) walks under it once its trigger has raised it, and on out of the
// room; the door does not come down on the player on the way.
TEST_F(OpenArenaPlay, LeavingOaDm3sStartRoomThroughTheDoor) {
  Open("oa_dm3");
  EXPECT_EQ(vx::PlayerMotion().size.y, vx::kQuake3StandingSize.y);
  vx::TBSPEntity* door = ByModel("5");
  ASSERT_NE(door, nullptr);
  Place({512, 80, -896}, 180.0f);
  float lowest = 1e9f;
  Hold(vx::kKeyForward, 420, [&] {
    Vec3 mins, maxs;
    BoxOf(*door, mins, maxs);
    // While the player is under the door it never reaches the player's head.
    if (Player().z < -680 && Player().z > -712) lowest = std::min(lowest, mins.y);
    return Player().z > -560.0f;
  });
  EXPECT_GT(Player().z, -560.0f) << "stopped at " << Player().x << " " << Player().y << " "
                                 << Player().z;
  EXPECT_GT(lowest, Player().y + vx::PlayerMotion().size.y);
}

// Stepping onto the lowered platform starts it; it carries the player to
// the top, stays while the player is on it, and goes down once it is left.
TEST_F(OpenArenaPlay, RidingOaDm3sLiftToTheTop) {
  Open("oa_dm3");
  vx::TBSPEntity* plat = ByModel("8");
  ASSERT_NE(plat, nullptr);
  Vec3 mins, maxs;
  BoxOf(*plat, mins, maxs);
  EXPECT_FLOAT_EQ(maxs.y, -120.0f) << "rests lowered by its height less the lip";
  Place({624, -100, -760}, 0.0f);
  Hold(vx::kKeyForward, 200, [&] { return Player().z < -864.0f; });
  EXPECT_TRUE(plat->Busy) << "stepping on did not start it; at " << Player().x << " " << Player().y
                          << " " << Player().z;
  Frames(90);  // 120 units at 200 a second, and its wait
  BoxOf(*plat, mins, maxs);
  EXPECT_FLOAT_EQ(maxs.y, 0.0f);
  EXPECT_NEAR(Feet(), 0.0f, 0.5f) << "the rider came along";
  Frames(120);
  BoxOf(*plat, mins, maxs);
  EXPECT_FLOAT_EQ(maxs.y, 0.0f) << "stays up under its rider";
  // Off the top onto the floor beyond, then it goes down.
  Hold(vx::kKeyForward, 120, [&] { return Player().z < -930.0f; });
  Frames(150);
  BoxOf(*plat, mins, maxs);
  EXPECT_FLOAT_EQ(maxs.y, -120.0f);
  EXPECT_GT(Feet(), -1.0f) << "the player stayed on the upper floor";
}

// The 8-unit floor button by oa_dm1's start is walked onto like a step;
// standing on it presses it, which closes the door it targets.
TEST_F(OpenArenaPlay, SteppingOntoOaDm1sButtonPressesIt) {
  Open("oa_dm1");
  vx::TBSPEntity* button = ByModel("1");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->ClassName, "func_button");
  Vec3 mins, maxs;
  BoxOf(*button, mins, maxs);
  const Vec3 centre = (mins + maxs) * 0.5f;
  // From 80 units out on a side with floor just below its top, walking
  // towards it.
  struct Side {
    Vec3 offset;
    float yaw;
  };
  const Side sides[] = {
      {{80, 0, 0}, 270.0f}, {{-80, 0, 0}, 90.0f}, {{0, 0, 80}, 0.0f}, {{0, 0, -80}, 180.0f}};
  bool placed = false;
  for (const Side& side : sides) {
    Place(centre + side.offset + Vec3{0, vx::PlayerMotion().size.y + 8, 0}, side.yaw);
    if (Feet() < maxs.y && Feet() > maxs.y - 9.0f && !button->Busy) {
      placed = true;
      break;
    }
  }
  ASSERT_TRUE(placed) << "no floor beside the button";
  Hold(vx::kKeyForward, 120, [&] { return button->Busy; });
  EXPECT_TRUE(button->Busy) << "at " << Player().x << " " << Player().y << " " << Player().z;
  EXPECT_GT(Feet(), maxs.y - 4.5f) << "the player stepped onto it";
  Frames(10);  // pressed in 4 units at 40 a second, it fires its door
  EXPECT_TRUE(vx::FindEntityByName("t3")->Busy) << "its door moves";
}

// Fired by its button, an oa_dm1 door plays Quake III's door start sound,
// positioned at the door and heard over the level's ambience; the level's
// missing music is named in the log.
TEST_F(OpenArenaPlay, DoorStartSoundIsInTheMixAtTheDoor) {
  UseLoopbackSound();
  Open("oa_dm1");
  vx::TBSPEntity* door = ByModel("4");  // fired by the button *3
  ASSERT_NE(door, nullptr);
  ASSERT_FALSE(door->Sounds.Items.empty()) << "Quake III's door sounds";
  Vec3 mins, maxs;
  BoxOf(*door, mins, maxs);
  const Vec3 centre = (mins + maxs) * 0.5f;
  vx::Camera()->Position = centre + Vec3{0, 0, 60};
  vx::SetCollisionOn(false);  // the listener hovers by the door
  auto rms = [](int frames) {
    std::vector<int16_t> pcm;
    EXPECT_TRUE(vx::audio::RenderLoopback(pcm, frames));
    double sum = 0;
    for (const int16_t v : pcm) sum += double(v) * v;
    return std::sqrt(sum / std::max<size_t>(pcm.size(), 1));
  };
  Frames(3);
  rms(4410);
  const double before = rms(4410);
  vx::FireEntitiesNamed(door->TargetName);
  ASSERT_TRUE(door->Busy);
  Frames(2);
  const double after = rms(4410);
  EXPECT_GT(after, before * 2.0 + 50.0) << "before " << before << " after " << after;
  int32_t start = -1;
  for (const vx::TEntitySound& sound : door->Sounds.Items)
    if (sound.Name == "Q3START") start = sound.Channel;
  ASSERT_GE(start, 0);
  const vx::TChannel& channel = vx::SoundEngine()->Channels()[static_cast<size_t>(start)];
  EXPECT_TRUE(channel.positioned);
  BoxOf(*door, mins, maxs);
  const Vec3 now = (mins + maxs) * 0.5f;
  EXPECT_LT(vx::Vec3Distance(channel.position, now), 1.0f) << "positioned at the door";
  EXPECT_TRUE(LogHas("   MUSIC NOT FOUND: music/sonic6.ogg"));
  vx::SetCollisionOn(true);
}

// ---- liquids -------------------------------------------------------------------------

// oa_dm3's pool is a water brush (no func_water): in it the player swims,
// sinks slowly, and swims up along the view to the surface and out of it.
TEST_F(OpenArenaPlay, SwimmingUpInOaDm3sWater) {
  Open("oa_dm3");
  // The pool: x 1040..1904, z -512..512, water y -448..-200 over a floor at
  // y -416 there.
  const Vec3 spot{1600, -330, 0};
  ASSERT_EQ(vx::LiquidAt(spot), vx::kWater);
  Place(spot, 0.0f, 0.0f, 10);
  EXPECT_TRUE(vx::PlayerMotion().inWater);
  EXPECT_EQ(vx::PlayerMotion().liquid, vx::kWater);
  EXPECT_EQ(vx::PlayerMotion().eyeLiquid, vx::kWater);
  const float y0 = Player().y;
  Frames(30);
  EXPECT_LT(Player().y, y0) << "sinks";
  EXPECT_GT(Player().y, y0 - 60.0f) << "slowly";
  vx::Camera()->Pitch = -60.0f;  // looking up
  float highest = Player().y;
  Hold(vx::kKeyForward, 240, [&] {
    highest = std::max(highest, Player().y);
    return false;
  });
  EXPECT_GT(highest, -200.0f) << "reached the surface (y -200)";
}

// Lava is found the same way; it slows the player and tints the view.
TEST_F(OpenArenaPlay, OaDm1sLavaIsALiquidThatSlows) {
  Open("oa_dm1");
  // The lava pool: x -304..-240, z -1664..-1360, y -232..-128.
  Place({-272, -180, -1500}, 0.0f, 0.0f, 5);
  EXPECT_TRUE(vx::PlayerMotion().inWater);
  EXPECT_EQ(vx::PlayerMotion().liquid, vx::kLava);
  const float z0 = Player().z;
  Hold(vx::kKeyForward, 60);
  EXPECT_LT(z0 - Player().z, 0.5f * vx::kWalkSpeed * 1.0f + 1.0f) << "half speed at most";
  EXPECT_GT(z0 - Player().z, 10.0f);
  // With the eye under the lava the view is tinted orange-red.
  vx::Camera()->Position.y = -200;
  Frames(1);
  ASSERT_EQ(vx::PlayerMotion().eyeLiquid, vx::kLava);
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  double red = 0, blue = 0;
  for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
    red += pixels[i];
    blue += pixels[i + 2];
  }
  EXPECT_GT(red, 2.0 * blue);
}

// The liquid's tint over the view is for liquids without a fog volume:
// islanddm's sea has one, which colours the view by the distance through
// it; a tint over that would also colour the sky seen through the surface.
// oa_dm3's pool has none and is tinted.
TEST_F(OpenArenaPlay, OnlyLiquidsWithoutAFogVolumeTintTheView) {
  const struct {
    const char* map;
    Vec3 eye;
    bool tinted;
  } cases[] = {{"oa_dm3", {1600, -330, 0}, true}, {"islanddm", {-1500, 90, 1500}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    Open(c.map);
    Place(c.eye, 0.0f, 0.0f, 1);
    ASSERT_EQ(vx::PlayerMotion().eyeLiquid, vx::kWater);
    vx::gl::glClearColor(0, 0, 0, 1);
    vx::gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    vx::DrawLiquidTint();
    vx::gl::glFinish();
    uint8_t centre[3] = {0, 0, 0};
    vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    vx::gl::glReadPixels(vx::Window().width / 2, vx::Window().height / 2, 1, 1, GL_RGB,
                         GL_UNSIGNED_BYTE, centre);
    if (c.tinted)
      EXPECT_GT(centre[2], 20);
    else
      EXPECT_EQ(centre[2], 0);
  }
}

// ---- other movers ----------------------------------------------------------------------

// oa_dm2's train has an origin: the origin runs on its path corners, and as
// in Quake III it runs from the start.
TEST_F(OpenArenaPlay, OaDm2sTrainRunsWithItsOriginOnThePath) {
  Open("oa_dm2");
  vx::TBSPEntity* train = nullptr;
  for (vx::TBSPEntity& entity : vx::EditLevel()->entities)
    if (entity.ClassName == "func_train") train = &entity;
  ASSERT_NE(train, nullptr);
  const vx::TBSPEntity* t4 = vx::FindEntityByName("t4");
  const vx::TBSPEntity* t5 = vx::FindEntityByName("t5");
  ASSERT_TRUE(t4 && t5);
  const Vec3 at = ObjectOf(*train).Position;
  // Between the two corners, on the line through their origins.
  EXPECT_NEAR(at.y, t4->Origin.y, 0.01f);
  EXPECT_NEAR(at.z, t4->Origin.z, 0.01f);
  EXPECT_LT(at.x, t4->Origin.x + 0.01f);
  EXPECT_GT(at.x, t5->Origin.x - 0.01f);
  Frames(30);
  EXPECT_NE(ObjectOf(*train).Position.x, at.x) << "it runs";
}

// oa_dm3's nodraw func_statics have no solid brush: they never block.
TEST_F(OpenArenaPlay, BrushEntitiesWithoutSolidBrushesNeverBlock) {
  Open("oa_dm3");
  vx::TBSPEntity* nodraw = ByModel("1");
  vx::TBSPEntity* grinder = ByModel("7");
  ASSERT_TRUE(nodraw && grinder);
  for (vx::TBSPEntity* entity : {nodraw, grinder}) {
    Vec3 mins, maxs;
    BoxOf(*entity, mins, maxs);
    const Vec3 centre = (mins + maxs) * 0.5f;
    EXPECT_EQ(vx::SolidEntityAt(centre), entity == grinder) << entity->Model;
  }
}

// ---- noclip ------------------------------------------------------------------------------

TEST_F(OpenArenaPlay, NoclipOffInsideAWallFindsRoomNearby) {
  Open("oa_dm3");
  Run("noclip");
  ASSERT_FALSE(vx::World().collisionOn);
  // In the lintel over the start room's door (y 120..128), feet in the door.
  vx::Camera()->Position = {512, 120, -696};
  const Vec3 e{vx::PlayerMotion().size.x, vx::PlayerMotion().size.y, vx::PlayerMotion().size.z};
  ASSERT_TRUE(vx::IsBlocked(Player(), Player(), e));
  Run("noclip");
  EXPECT_TRUE(vx::World().collisionOn);
  EXPECT_FALSE(vx::IsBlocked(Player(), Player(), e));
  EXPECT_LT(vx::Vec3Distance(Player(), {512, 120, -696}), 64.0f);
}

}  // namespace
