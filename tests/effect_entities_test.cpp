// The sound, model and effect entities in a headless engine: MD3 models of
// misc_model and the model items drawn upright with their shaders and
// turned by their angle (checked by pixels), the screen fade drawn over the
// view, particle systems placed and toggled, and a level's music (intro,
// then loop) and speakers heard through OpenAL's loopback device, on
// generated levels and on an OpenArena level.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/effects/models.h"
#include "engine/effects/particles.h"
#include "engine/entities/entities.h"
#include "engine/entities/screen_fade.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/window_state.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_state.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"
#include "tests/image_fixtures.h"
#include "tests/md3_writer.h"
#include "tests/wav_fixture.h"

namespace {

using bsptest::Block;

// A start at engine (0, 24, 0) looking along -z (the level angle 90).
const std::string kStart =
    "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 24\"\n\"angle\" \"90\"\n}\n";

// The closing brace is appended directly, so keys must consist of whole lines ending in a line
// break, as Key builds them.
std::string Entity(const std::string& className, const std::string& keys = "") {
  return "{\n\"classname\" \"" + className + "\"\n" + keys + "}\n";
}
std::string Key(const std::string& key, const std::string& value) {
  return "\"" + key + "\" \"" + value + "\"\n";
}

// A square of side 2·half standing in the model's x-z plane (z is a model's
// up), its front towards -y: what a level's model looks like from its front.
md3test::Model StandingSquare(float half, const std::string& shader) {
  md3test::Model model = md3test::Square(half, shader);
  // A corner (150, 150, 0) of the flat square becomes (150, 0, 150). Only the first frame of the
  // first surface is turned, so a model with more of either would need a longer loop.
  for (md3test::Vertex& v : model.surfaces[0].frames[0])
    v.position = {v.position[0], 0.0f, v.position[1]};  // turned +90° about x
  return model;
}

// Renders `frames` frames of the loopback mix; true when any was audible.
bool Audible(int frames) {
  std::vector<int16_t> pcm;
  if (!vx::audio::RenderLoopback(pcm, frames)) return false;
  // One sample beyond 500, about 1.5 % of the 16-bit range, is enough; quieter output counts as
  // silence. A failed rendering also counts as not audible.
  for (const int16_t v : pcm)
    if (v > 500 || v < -500) return true;
  return false;
}

class EffectEntities : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A requested map change lives in the engine and not in the fixture, so it is cancelled before
    // and after the test; otherwise one test's request could load a level in the next.
    vx::CancelMapChange();
    WriteSettings("0", 160, 120);
    MakeGameFolder("Main");
  }
  void TearDown() override {
    EngineTest::TearDown();
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }

  // Every pixel has the same colour, so a drawn surface shows it wherever it is sampled and the
  // tests need not care about texture coordinates.
  void WriteTexture(const std::string& name, const imgtest::Rgba& colour) const {
    const auto tga =
        imgtest::MakeTGA(imgtest::TGASpec{2, 32, 8, 8}, [&](uint32_t, uint32_t) { return colour; });
    WriteFile("Main/" + name + ".tga", std::string(tga.begin(), tga.end()));
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    WriteFile("Main/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // Main/maps/<name>.bsp: a floor, the start and `entities`.
  void WriteLevel(const std::string& name, const std::string& entities,
                  const std::vector<Block>& models = {}) const {
    // The worldspawn is written without keys and the start follows it; a test that needs keys on
    // the worldspawn has to build its level itself. Entities name the extra blocks by number, the
    // first one as "*1".
    const bsptest::WrittenLevel file = bsptest::WriteLevel(
        bsptest::BlockLevel({{{-512, -64, -512}, {512, 0, 512}}}, {{"textures/test/solid", 0, 1}},
                            Entity("worldspawn") + kStart + entities, models),
        bsptest::Variant::IBSP46);
    WriteFile("Main/maps/" + name + ".bsp", std::string(file.bytes.begin(), file.bytes.end()));
  }
  // Loads at once, without waiting for a frame. A failing ASSERT here leaves only this helper, not
  // the test that called it.
  static void Load(const std::string& name) {
    vx::RequestMapChange(name);
    vx::LoadMap();
    ASSERT_TRUE(vx::World().mapLoaded);
  }
  vxtest::Rgb Centre() {
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    return PixelAt(pixels, vx::Window().width, vx::Window().width / 2, vx::Window().height / 2);
  }
};

TEST_F(EffectEntities, ModelsStandUprightTurnWithTheirAngleAndDrawWithTheirShaders) {
  WriteTexture("models/x/skin", {255, 0, 0, 255});
  WriteTexture("models/x/glow", {0, 255, 0, 255});
  // The shader bears the skin's name but draws the green image, so the colour at the centre tells
  // whether the shader or the plain red texture was used.
  WriteFile("Main/scripts/models.shader", "models/x/skin\n{\n{\nmap models/x/glow.tga\n}\n}\n");
  WriteBytes("models/x/stand.md3", md3test::WriteMD3(StandingSquare(150.0f, "models/x/skin.tga")));
  WriteBytes("models/x/small.md3", md3test::WriteMD3(md3test::Square(1.0f, "models/x/skin.tga")));
  // 200 units ahead of the start, at eye height.
  const std::string model = Key("model", "models/x/stand.md3") + Key("origin", "0 200 40");
  // The expected four MD3 instances add up as 1 for the misc_model, 2 for the alarm_box and 1 for
  // the item_treasure, whose "*1" is a brush model of the level. The missing file adds none and is
  // only logged.
  WriteLevel("facing",
             Entity("misc_model", model + Key("angle", "0")) +
                 Entity("alarm_box",
                        Key("model", "models/x/small.md3") + Key("model2", "models/x/small.md3")) +
                 Entity("item_treasure", Key("model", "*1") + Key("model2", "models/x/small.md3")) +
                 Entity("misc_model", Key("model", "models/x/none.md3")),
             {{{300, 0, 300}, {320, 20, 320}}});
  WriteLevel("away", Entity("misc_model", model + Key("angle", "180")));
  ASSERT_TRUE(Start());

  Load("facing");
  // The pixel checks hold only if the camera faces the model. Level (x, y, z) becomes engine (x,
  // z, -y), so the origin "0 200 40" lies at z = -200, straight ahead.
  ASSERT_LT(vx::Camera()->ForwardVector(1.0f).z, -0.9f);
  ASSERT_EQ(vx::Models().md3.size(), 4u);  // misc_model, alarm_box's two, item_treasure's second
  // This refers into the list that the next Load replaces, so it must not be used after the second
  // level is loaded.
  const vx::TMD3& standing = vx::Models().md3[0];
  EXPECT_TRUE(standing.Enabled);
  EXPECT_FLOAT_EQ(standing.Position.z, -200.0f);
  EXPECT_TRUE(LogHas("   Model not found: models/x/none.md3"));
  for (const vx::TBSPEntity& entity : vx::Level()->entities) {
    if (entity.ClassName == "item_treasure") {
      EXPECT_GE(entity.EoId, 0);
    }
  }
  const vxtest::Rgb front = Centre();
  EXPECT_GT(front.g, 200);  // the shader's image, not the plain red texture
  EXPECT_LT(front.r, 50);

  Load("away");  // turned about its up axis: its back faces the player
  ASSERT_EQ(vx::Models().md3.size(), 1u);
  const vxtest::Rgb back = Centre();
  // The limits are loose because, with the back not drawn, whatever lies behind the square shows
  // at the centre.
  EXPECT_LT(back.g, 150);
  EXPECT_LT(back.r, 100);
}

TEST_F(EffectEntities, AFadeCoversTheViewWithItsColour) {
  WriteLevel("fade",
             Entity("trigger_auto", Key("target", "f")) +
                 Entity("env_fade", Key("targetname", "f") + Key("speed", "0") + Key("lip", "0") +
                                        Key("wait", "100") + Key("_color2", "0 0 1")));
  ASSERT_TRUE(Start());
  Load("fade");
  Frames(4);
  ASSERT_TRUE(vx::ScreenFade().On);
  const vxtest::Rgb covered = Centre();
  EXPECT_LT(covered.r, 20);
  EXPECT_LT(covered.g, 20);
  EXPECT_GT(covered.b, 235);
  Run("closemap");
  // The fade state is global, so closing the map has to switch it off or it would cover whatever
  // is shown next.
  EXPECT_FALSE(vx::ScreenFade().On);
}

TEST_F(EffectEntities, ParticleSystemsStartPerTheirFlagsAndToggleWhenFired) {
  WriteFile("Main/p.particles", "[Misc]\nAmount=7\nSize=3\n[Life]\nLifeTime=1\n");
  WriteLevel("particles",
             Entity("env_particle", Key("message", "p.particles") + Key("spawnflags", "1") +
                                        Key("targetname", "a") + Key("origin", "10 20 30")) +
                 Entity("env_newparticle", Key("message", "p.particles") + Key("targetname", "b") +
                                               Key("angles", "0 90 0")) +
                 Entity("env_particle", Key("message", "none.particles")));
  ASSERT_TRUE(Start());
  Load("particles");
  // The two entity classes fill separate lists. The env_particle with the missing script still
  // creates a system, which makes two in the first list.
  ASSERT_EQ(vx::Particles.systems.size(), 2u);
  ASSERT_EQ(vx::Particles.systems2.size(), 1u);
  const vx::TParticleSystem& first = vx::Particles.systems[0];
  EXPECT_EQ(first.Count, 7);
  EXPECT_EQ(first.Size, 3.0);
  EXPECT_TRUE(first.Active);
  // The origin "10 20 30" in level axes becomes (10, 30, -20) in the engine's.
  EXPECT_FLOAT_EQ(first.Position[0], 10.0f);
  EXPECT_FLOAT_EQ(first.Position[1], 30.0f);
  EXPECT_FLOAT_EQ(first.Position[2], -20.0f);
  EXPECT_EQ(vx::Particles.systems[1].Count, 500);  // no script: the default
  EXPECT_TRUE(LogHas("   env_particle: particle script none.particles not found"));
  const vx::TParticleSystem2& second = vx::Particles.systems2[0];
  EXPECT_EQ(second.Count, 7);
  EXPECT_FALSE(second.Active);
  EXPECT_FLOAT_EQ(second.Angles[1], 90.0f);

  // Firing toggles: "a" started active through its spawnflags 1 and goes off, while "b" had no
  // flags and goes on.
  vx::FireTargets(vx::FindTargetRow("a"));
  vx::FireTargets(vx::FindTargetRow("b"));
  EXPECT_FALSE(vx::Particles.systems[0].Active);
  EXPECT_TRUE(vx::Particles.systems2[0].Active);
  Frames(3);
}

TEST_F(EffectEntities, LevelMusicPlaysItsIntroOnceThenLoopsBesideASpeaker) {
  WriteBytes("music/intro.wav", wavtest::ToneWav(0.1));
  WriteBytes("music/loop.wav", wavtest::ToneWav(0.2));
  WriteBytes("sound/hum.wav", wavtest::ToneWav(0.2));
  // Built by hand instead of through WriteLevel, because the music key belongs in the worldspawn,
  // which the helper writes without keys.
  const bsptest::WrittenLevel file = bsptest::WriteLevel(
      bsptest::BlockLevel(
          {{{-512, -64, -512}, {512, 0, 512}}}, {{"textures/test/solid", 0, 1}},
          Entity("worldspawn", Key("music", "music/intro.wav music/loop.wav")) + kStart +
              Entity("target_speaker", Key("noise", "sound/hum") + Key("spawnflags", "1") +
                                           Key("origin", "20 20 30"))),
      bsptest::Variant::IBSP46);
  WriteFile("Main/maps/music.bsp", std::string(file.bytes.begin(), file.bytes.end()));
  ASSERT_TRUE(Start());
  // The sound device has to be in place before the level loads, since loading already starts the
  // music and the speaker.
  UseLoopbackSound();
  Load("music");
  EXPECT_TRUE(LogHas("   --- WorldSpawn ---"));
  EXPECT_TRUE(LogHas("   MUSIC INTRO: music/intro.wav"));
  EXPECT_TRUE(LogHas("   MUSIC LOOP: music/loop.wav"));
  vx::TSoundEngine& sound = *vx::SoundEngine();
  // The music takes the first channel and the speaker the next one, so their handles are 0 and 1.
  ASSERT_EQ(sound.MusicChannel, 0);
  EXPECT_TRUE(sound.MusicSwitchPending);
  const vx::TBSPEntity* speaker = nullptr;
  for (const vx::TBSPEntity& entity : vx::Level()->entities)
    if (entity.ClassName == "target_speaker") speaker = &entity;
  ASSERT_TRUE(speaker);
  ASSERT_EQ(speaker->Handle, 1);
  EXPECT_TRUE(sound.Channels()[1].positioned);

  bool heard = false;
  // The loopback device advances only as far as it is rendered, so each round runs an engine frame
  // and then renders a piece of sound. Without the rendering the intro would never end. The limit
  // of 40 stops the loop if the switch never comes.
  for (int frame = 0; frame < 40 && sound.MusicSwitchPending; ++frame) {
    Frames(1);
    // The |= evaluates its right side every time, so rendering goes on after the first audible
    // piece; a short-circuiting || would stop the sound's clock there.
    heard |= Audible(441);
  }
  EXPECT_TRUE(heard);
  EXPECT_FALSE(sound.MusicSwitchPending);
  // The loop takes over the intro's channel, so code holding the music channel's number need not
  // change it at the switch.
  EXPECT_EQ(sound.Channels()[0].sample, sound.LoopSample);
  Frames(1);
  Audible(4410);
  EXPECT_TRUE(sound.IsPlaying(0));  // the loop, past its first 0.2 s
  EXPECT_TRUE(sound.IsPlaying(1));  // the looped speaker
}

// An OpenArena level with 24 speakers and music in its worldspawn.
TEST_F(EffectEntities, OpenArenaSpeakersAndMusicStart) {
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  WriteSettings("0", 160, 120);
  ASSERT_TRUE(Start());
  // This check has to follow Start, since the file is looked up in the running engine's game
  // folders.
  if (vx::FindGameFile("maps/am_lavactf.bsp").empty()) GTEST_SKIP() << "no OpenArena 0.8.8";
  UseLoopbackSound();
  // Unlike Load, the console command leaves the loading to the following frames.
  Run("map am_lavactf");
  Frames(2);
  ASSERT_TRUE(vx::World().mapLoaded);
  EXPECT_TRUE(LogHas("   MUSIC: music/oa02.ogg"));
  vx::TSoundEngine& sound = *vx::SoundEngine();
  ASSERT_GE(sound.MusicChannel, 0);
  EXPECT_TRUE(sound.IsPlaying(sound.MusicChannel));
  int speakers = 0, looping = 0;
  for (const vx::TBSPEntity& entity : vx::Level()->entities) {
    if (entity.ClassName != "target_speaker") continue;
    SCOPED_TRACE(entity.Noise);
    // An ASSERT, because the handle is used as an index next and a negative one would turn into a
    // huge size_t.
    ASSERT_GT(entity.Handle, 0);
    EXPECT_TRUE(sound.Channels()[static_cast<size_t>(entity.Handle)].positioned);
    ++speakers;
    // Only looped speakers are required to be playing after the load; the others need just a
    // positioned channel.
    if (entity.Looped) {
      ++looping;
      EXPECT_TRUE(sound.IsPlaying(entity.Handle));
    }
  }
  // The totals also guard the loop above, which would pass without checking anything if no entity
  // matched.
  EXPECT_EQ(speakers, 24);
  EXPECT_EQ(looping, 10);
  EXPECT_TRUE(Audible(4410));
}

}  // namespace
