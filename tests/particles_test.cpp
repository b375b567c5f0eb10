// Both kinds of particle systems stepped with a fixed seed: script keys and
// their defaults, the allocation cap, emission, life, colour, speed rules,
// spin, death below the fall limit or inside solid space.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/particles.h"

namespace {

// Runs scripts given as text through parsing, emission and stepping for both kinds of particle
// systems, and compares the results with numbers worked out by hand. A test registers a script,
// gets a system built from it, emits its particles and only then steps it, since a new particle is
// not yet alive. Scripts, systems and the random generator live in the global vx::Particles, so
// the fixture empties the system lists and reseeds before a test. Without that, indices and the
// shared particle budget would depend on the tests run earlier.
class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::ClearParticleSystems();
    vx::ClearParticleSystems2();
    vx::Particles.random.Seed(1234);
  }
  void TearDown() override {
    vx::ClearParticleSystems();
    vx::ClearParticleSystems2();
  }

  // A system of the first kind using the script `text`.
  vx::TParticleSystem& System(const std::string& text, const std::string& name = "a.particles") {
    const int32_t script = vx::AddParticleScript(text, name);
    const int32_t system = vx::NewParticleSystem();
    // Applying the script sets Count and allocates the particles, so it needs both indices first.
    // The reference returned below points into the global list; the tests finish with it before
    // they add another system or clear the list.
    vx::ApplyParticleScript(system, script);
    return vx::Particles.systems[system];
  }

  // Emits until every particle is alive (1 % a try each), for either kind.
  template <typename System>
  static void EmitAll(System& s) {
    // At 1 % a try the chance that a given particle is still waiting after 5000 rounds is
    // 0.99^5000, about 1e-22. The bound turns an emitter that never fires into a failure instead
    // of an endless loop.
    for (int round = 0; round < 5000; ++round) {
      bool all = true;
      for (auto& p : s.Particles) {
        // Living particles are skipped, so a second call leaves them with the values they already
        // have.
        if (!p.Alive) Emit(s, p);
        all = all && p.Alive;
      }
      if (all) return;
    }
    // FAIL returns from this helper alone: the calling test records the failure but carries on
    // with its next line.
    FAIL() << "particles never all emitted";
  }
  // This pair of overloads lets the template above serve both kinds, whose emitting functions have
  // different names.
  static void Emit(vx::TParticleSystem& s, vx::TParticle& p) { vx::SpawnParticle(s, p); }
  static void Emit(vx::TParticleSystem2& q, vx::TParticle2& p) { vx::EmitParticle2(q, p); }
};

// LifeTime 2 at Decay 0.1 lasts 20 steps of k = 1. Red and blue swap their values over that life
// while green holds at 0.5, and Y lifts a particle by 0.2 a step.
const char* kFountain =
    "[Misc]\nAmount=40\nSize=0.5\n[Life]\nLifeTime=2\nDecay=0.1\n"
    "[Colours]\nSRed=1\nSGreen=0.5\nSBlue=0\nERed=0\nEGreen=0.5\nEBlue=1\n"
    "[Speed]\nY=0.2\n";

// The second script mixes upper and lower case in sections and keys and puts spaces around values,
// so those readings are checked along with the numbers.
TEST_F(ParticleTest, ScriptKeysDefaultsAndGarbageNumbers) {
  std::string warning;
  const vx::TParticleScript empty = vx::ParseParticleScript("", "e", warning);
  EXPECT_EQ(empty.Texture, "textures\\particle\\particle.bmp");
  EXPECT_EQ(empty.Name, "Un-Named");
  EXPECT_DOUBLE_EQ(empty.Size, 0.1);
  EXPECT_DOUBLE_EQ(empty.EndSize, 0.1);
  // By default x and z keep a speed of zero and y does not; SpeedRulesPerAxis shows the effect.
  EXPECT_EQ(empty.TZero, (std::array<double, 3>{1, 0, 1}));

  const vx::TParticleScript s = vx::ParseParticleScript(
      "[misc]\nsize = 2.5\nAmount=12.9\nSizeChange=abc\n[Life]\nLifeTime=1e400\nDecay= 0.5 \n"
      "Random=nan\n[Position]\nRandomX=3\n[Speed]\nYTZERO=2\nZRED=-1\n[Rotation]\nRotY=45\n",
      "s", warning);
  EXPECT_DOUBLE_EQ(s.Size, 2.5);
  EXPECT_DOUBLE_EQ(s.EndSize, 2.5);  // defaults to the Size read
  // The script keeps 12.9 as read; the fraction is cut, not rounded, when a count is needed.
  EXPECT_EQ(vx::WholePart(s.Amount), 12);
  EXPECT_DOUBLE_EQ(s.SizeChange, 0);  // not a number: the default
  EXPECT_DOUBLE_EQ(s.LifeTime, 0);    // out of range: the default
  EXPECT_DOUBLE_EQ(s.Random, 0);
  EXPECT_DOUBLE_EQ(s.Decay, 0.5);
  EXPECT_DOUBLE_EQ(s.RandomPosition[0], 3);
  EXPECT_DOUBLE_EQ(s.TZero[1], 2);
  EXPECT_DOUBLE_EQ(s.Reduction[2], -1);
  EXPECT_DOUBLE_EQ(s.Rotation[1], 45);
  // Both parses above were given this same string, so it shows that neither missing keys nor
  // unreadable numbers raise a warning.
  EXPECT_TRUE(warning.empty());

  const vx::TParticleScript2 s2 = vx::ParseParticleScript2(
      "[Misc]\nSize=0.3\nFrictionCap=0\nGravity=2\n[Colours]\nEBlue=1\n", "s2", warning);
  // MaxSize has no key in this script and takes the Size read, as EndSize does in the first kind.
  EXPECT_DOUBLE_EQ(s2.MaxSize, 0.3);
  EXPECT_FALSE(s2.FrictionCap);
  EXPECT_TRUE(vx::ParseParticleScript2("", "d", warning).FrictionCap);
  EXPECT_FLOAT_EQ(s2.EndColour[2], 1.0f);
}

TEST_F(ParticleTest, AmountsAreCappedWithOneWarning) {
  struct Case {
    const char* amount;
    int32_t count;
    bool warns;
  };
  // 65536 is the last amount taken as it stands; one more is cut back with a warning. Negative and
  // unreadable amounts give 0 particles silently.
  const Case cases[] = {{"0", 0, false},        {"-5", 0, false},      {"65536", 65536, false},
                        {"65537", 65536, true}, {"1e30", 65536, true}, {"junk", 0, false}};
  for (const Case& c : cases) {
    std::string warning;
    const vx::TParticleScript s = vx::ParseParticleScript(std::string("[Misc]\nAmount=") + c.amount,
                                                          "big.particles", warning);
    EXPECT_EQ(vx::WholePart(s.Amount), c.count) << c.amount;
    // Checked before the second parse, which is handed the same string and could change it.
    EXPECT_EQ(!warning.empty(), c.warns) << c.amount;
    const vx::TParticleScript2 s2 = vx::ParseParticleScript2(
        std::string("[Misc]\nAmount=") + c.amount, "big.particles", warning);
    EXPECT_EQ(vx::WholePart(s2.Amount), c.count) << c.amount;
  }
  std::string warning;
  vx::ParseParticleScript("[Misc]\nAmount=1e9\n", "big.particles", warning);
  EXPECT_EQ(warning, "Particle script big.particles: Amount 1000000000 capped to 65536");
}

// 200 env_particle entities of Amount 65536 took 2 GB: all systems of both
// kinds together hold at most 2^19 particles; a refilled system counts its
// own particles as free.
TEST_F(ParticleTest, AllSystemsTogetherHoldABoundedNumberOfParticles) {
  const std::string big = "[Misc]\nAmount=65536\n";
  size_t total = 0;
  // 2^19 is 8 × 65536, so systems 0 to 7 take the whole budget and systems 8 to 11 get nothing.
  // The system of the second kind added next finds it spent too, which shows that both kinds draw
  // on one budget.
  for (int i = 0; i < 12; ++i) total += System(big).Particles.size();
  const int32_t script2 = vx::AddParticleScript2(big, "b.particles");
  total += vx::Particles.systems2[static_cast<size_t>(vx::AddParticleSystem2ForScript(script2))]
               .Particles.size();
  EXPECT_EQ(total, size_t{1} << 19);
  EXPECT_EQ(vx::Particles.systems[7].Particles.size(), 65536u);
  EXPECT_EQ(vx::Particles.systems[8].Particles.size(), 0u);  // nothing left
  vx::AllocateParticles(0);  // refilled in place: its own share stays its own
  EXPECT_EQ(vx::Particles.systems[0].Particles.size(), 65536u);
  // Clearing the first kind is enough to give the budget back, as the one system of the second
  // kind holds no particles.
  vx::ClearParticleSystems();
  EXPECT_EQ(System(big).Particles.size(), 65536u);
}

TEST_F(ParticleTest, RandomGeneratorStaysInRangeAndRepeatsWithItsSeed) {
  vx::TRandomGenerator a(7), b(7);
  for (int i = 0; i < 1000; ++i) {
    // Each generator is drawn from once a round; an extra draw on either would put the two
    // sequences out of step.
    const int32_t r = a.Next(10);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 10);
    EXPECT_EQ(r, b.Next(10));
  }
  // No whole number from 0 up lies below a bound of 0, so this case has its own answer.
  EXPECT_EQ(a.Next(0), 0);
  EXPECT_EQ(a.Next(1), 0);
}

TEST_F(ParticleTest, StepFactorFollowsTheFrameTime) {
  struct Case {
    double seconds, k, s;
  };
  // k grows with the frame time up to 1, reached at 0.02 s: 0.01 s gives 0.5 and 0.04 s still 1.
  // The seconds pass through unchanged, except that 0 and 2 both become 0.5, with k = 1.
  const Case cases[] = {
      {0.04, 1, 0.04}, {0.01, 0.5, 0.01}, {0, 1, 0.5}, {2, 1, 0.5}, {0.02, 1, 0.02}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(vx::ParticleStep(c.seconds), c.k) << c.seconds;
    EXPECT_DOUBLE_EQ(vx::ParticleSeconds(c.seconds), c.s) << c.seconds;
  }
}

TEST_F(ParticleTest, SeededEmissionGivesCountLifeAndColour) {
  vx::TParticleSystem& s = System(kFountain);
  EXPECT_EQ(s.Count, 40);
  ASSERT_EQ(s.Particles.size(), 40u);
  EXPECT_DOUBLE_EQ(s.Size, 0.5);
  // About 1 % a frame: after 50 tries roughly four in ten are out.
  for (int round = 0; round < 50; ++round)
    for (vx::TParticle& p : s.Particles)
      if (!p.Alive) vx::SpawnParticle(s, p);
  int alive = 0;
  for (const vx::TParticle& p : s.Particles) alive += p.Alive;
  // The expected count is 40 × (1 − 0.99^50), about 16, with a spread of about 3, so these limits
  // leave wide room on both sides.
  EXPECT_GT(alive, 5);
  EXPECT_LT(alive, 35);
  vx::Particles.random.Seed(1234);
  // The rerun uses a copy with blank particles, so that `s` keeps its own for the checks below.
  vx::TParticleSystem again = s;
  for (vx::TParticle& p : again.Particles) p = {};
  for (int round = 0; round < 50; ++round)
    for (vx::TParticle& p : again.Particles)
      if (!p.Alive) vx::SpawnParticle(again, p);
  int aliveAgain = 0;
  for (const vx::TParticle& p : again.Particles) aliveAgain += p.Alive;
  EXPECT_EQ(alive, aliveAgain);  // the same seed, the same particles

  EmitAll(s);
  for (const vx::TParticle& p : s.Particles) {
    EXPECT_DOUBLE_EQ(p.Life, 2.0);  // no Random key: exactly LifeTime
    EXPECT_EQ(p.Colour, (std::array<double, 3>{1, 0.5, 0}));
    EXPECT_DOUBLE_EQ(p.Size, 0.5);
  }
  // Ten steps of k = 1: life 2 − 10 × 0.1, colour halfway to the end.
  for (int step = 0; step < 10; ++step) vx::UpdateParticleSystem(s, 1.0, {});
  for (const vx::TParticle& p : s.Particles) {
    EXPECT_NEAR(p.Life, 1.0, 1e-9);
    EXPECT_NEAR(p.Colour[0], 0.5, 1e-9);
    EXPECT_NEAR(p.Colour[2], 0.5, 1e-9);
    // Ten steps at speed 0.2 from height 0.
    EXPECT_NEAR(p.Position[1], 2.0, 1e-9);
  }
  for (int step = 0; step < 10; ++step) vx::UpdateParticleSystem(s, 1.0, {});
  // 2 − 20 × 0.1 is 0, but repeated subtraction may leave a tiny rest, hence the tolerance.
  for (const vx::TParticle& p : s.Particles) EXPECT_LE(p.Life, 1e-9);
}

TEST_F(ParticleTest, ZeroDecayKeepsLifeAndColour) {
  vx::TParticleSystem& s =
      System("[Misc]\nAmount=3\n[Life]\nLifeTime=1\n[Colours]\nSRed=0.25\nERed=1\n");
  EmitAll(s);
  for (int step = 0; step < 20; ++step) vx::UpdateParticleSystem(s, 1.0, {});
  for (const vx::TParticle& p : s.Particles) {
    EXPECT_DOUBLE_EQ(p.Life, 1.0);
    EXPECT_DOUBLE_EQ(p.Colour[0], 0.25);
  }
}

TEST_F(ParticleTest, SpeedRulesPerAxis) {
  // RND 1 gives speed 0 on that axis; YRED 1 without YTZERO pulls a zero
  // speed to −k, then back to 0, alternating; ZTZERO keeps a zero speed.
  vx::TParticleSystem& s = System(
      "[Misc]\nAmount=1\n[Life]\nLifeTime=100\nDecay=1\n"
      "[Speed]\nX=3\nXRND=1\nYRED=1\nZRED=1\nZTZERO=1\n");
  EmitAll(s);
  vx::TParticle& p = s.Particles[0];
  EXPECT_DOUBLE_EQ(p.Velocity[0], 0.0);
  // With k = 0.5 the first step takes 1 × 0.5 from a speed of 0, and the next one brings −0.5 back
  // to 0.
  const double expected[] = {-0.5, 0.0, -0.5, 0.0};
  for (double v : expected) {
    vx::UpdateParticleSystem(s, 0.5, {});
    EXPECT_DOUBLE_EQ(p.Velocity[1], v);
    EXPECT_DOUBLE_EQ(p.Velocity[2], 0.0);
  }
}

TEST_F(ParticleTest, FallLimitAndSolidSpaceEndLives) {
  vx::TParticleSystem& s = System("[Misc]\nAmount=2\n[Life]\nLifeTime=5\nDecay=0.001\n");
  EmitAll(s);
  // The empty callback passed below stands for no level, so the fixed limit applies: exactly −50
  // survives, −50.5 does not.
  s.Particles[0].Position[1] = -50.0;
  s.Particles[1].Position[1] = -50.5;
  vx::UpdateParticleSystem(s, 1.0, {});
  EXPECT_GT(s.Particles[0].Life, 0);
  EXPECT_EQ(s.Particles[1].Life, 0);
  EXPECT_TRUE(s.Particles[1].Alive);  // dead by life, re-emitted later

  // With a level, the level's solid space decides; the box is capped at 0.5.
  s.Position = {10, 0, 0};
  s.Size = 3;
  // Particle positions are relative to the system: (10, 0, 0) + (1, −80, 0) is the point (11, −80,
  // 0) the callback has to receive.
  s.Particles[0].Position = {1, -80, 0};
  float seenHalf = 0;
  std::array<float, 3> seenAt{};
  vx::UpdateParticleSystem(s, 1.0, [&](const std::array<float, 3>& at, float half) {
    seenAt = at;
    seenHalf = half;
    return false;
  });
  EXPECT_GT(s.Particles[0].Life, 0);  // below −50 but a level is loaded
  EXPECT_EQ(seenAt, (std::array<float, 3>{11, -80, 0}));
  EXPECT_FLOAT_EQ(seenHalf, 0.5f);
  vx::UpdateParticleSystem(s, 1.0, [](const std::array<float, 3>&, float) { return true; });
  EXPECT_EQ(s.Particles[0].Life, 0);
}

TEST_F(ParticleTest, SystemsSharingAScriptSpinItTogether) {
  const int32_t script = vx::AddParticleScript("[Misc]\nAmount=1\n[Rotation]\nRotX=2\n", "spin");
  for (int i = 0; i < 2; ++i) vx::ApplyParticleScript(vx::NewParticleSystem(), script);
  for (vx::TParticleSystem& s : vx::Particles.systems) vx::UpdateParticleSystem(s, 1.0, {});
  // The spin is kept in the script, not in the system: each of the two updates adds RotX × k = 2.
  EXPECT_DOUBLE_EQ(vx::Particles.scripts[script].Spin[0], 4.0);
}

TEST_F(ParticleTest, SystemWithoutScriptNeverEmits) {
  const int32_t system = vx::NewParticleSystem();
  // No script supplies a count here, so it is set by hand before the allocation that reads it.
  vx::Particles.systems[system].Count = 250;
  vx::AllocateParticles(system);
  vx::TParticleSystem& s = vx::Particles.systems[system];
  // 300 rounds over 250 particles are 75000 tries; at 1 % each, hundreds would succeed if a script
  // were attached.
  for (int round = 0; round < 300; ++round)
    for (vx::TParticle& p : s.Particles) vx::SpawnParticle(s, p);
  for (const vx::TParticle& p : s.Particles) EXPECT_FALSE(p.Alive);
  EXPECT_EQ(vx::LoadParticleScript("/nonexistent/x.particles"), -1);
}

class ParticleTest2 : public ParticleTest {
 protected:
  vx::TParticleSystem2& System2(const std::string& text) {
    // For this kind one call both creates the system and applies the script, returning the
    // system's index.
    const int32_t script = vx::AddParticleScript2(text, "n.particles");
    return vx::Particles.systems2[vx::AddParticleSystem2ForScript(script)];
  }
};

TEST_F(ParticleTest2, DiscEmitterAlongItsDirection) {
  vx::TParticleSystem2& q =
      System2("[Misc]\nAmount=5\nSpeed=2\n[Life]\nLifeTime=3\nDecay=0.5\n[Colours]\nSGreen=1\n");
  EmitAll(q);
  for (const vx::TParticle2& p : q.Particles) {
    EXPECT_DOUBLE_EQ(p.Life, 3.0);
    EXPECT_EQ(p.Position, q.Particles[0].Position);  // radius 0: one start point
    EXPECT_NEAR(p.Direction[2], -1.0f, 1e-6);        // angles (0, 0, 0) look along −z
    EXPECT_NEAR(std::hypot(p.Position[0], p.Position[1], p.Position[2]), 1.0, 1e-5);
    EXPECT_DOUBLE_EQ(p.Speed, 2.0);
    EXPECT_FLOAT_EQ(p.Colour[1], 1.0f);
  }
  const std::array<float, 3> start = q.Particles[0].Position;
  // Movement follows the seconds and life follows k: 2 × 0.5 s is 1 unit along −z, while life
  // drops by 0.5 × 1 to 2.5.
  vx::AdvanceParticleSystem2(q, 1.0, 0.5, {});
  EXPECT_NEAR(q.Particles[0].Position[2], start[2] - 1.0f, 1e-5);
  EXPECT_DOUBLE_EQ(q.Particles[0].Life, 2.5);
}

TEST_F(ParticleTest2, FrictionCapStopsOrReverses) {
  for (const bool cap : {true, false}) {
    vx::ClearParticleSystems();
    vx::ClearParticleSystems2();
    vx::TParticleSystem2& q =
        System2(std::string("[Misc]\nAmount=1\nSpeed=1\nFriction=1\nGravity=1\nFrictionCap=") +
                (cap ? "1" : "0") + "\n[Life]\nLifeTime=100\nDecay=0.01\n");
    EmitAll(q);
    // Friction takes 1 × 0.5 s from the speed a step, so four steps lead from 1 to −1. With the
    // cap the speed stops at 0, reached after two.
    for (int step = 0; step < 4; ++step) vx::AdvanceParticleSystem2(q, 1.0, 0.5, {});
    const vx::TParticle2& p = q.Particles[0];
    if (cap)
      EXPECT_DOUBLE_EQ(p.Speed, 0.0);
    else
      EXPECT_DOUBLE_EQ(p.Speed, -1.0);
  }
}

TEST_F(ParticleTest2, ParticleFarBelowItsSystemDies) {
  vx::TParticleSystem2& q = System2("[Misc]\nAmount=1\n[Life]\nLifeTime=10\nDecay=0.01\n");
  EmitAll(q);
  q.Particles[0].Position[1] = -50.5f;
  // The callback reports open space, yet the particle dies: unlike the first kind, this one keeps
  // its fall limit when a level is given.
  vx::AdvanceParticleSystem2(q, 1.0, 0.02,
                             [](const std::array<float, 3>&, float) { return false; });
  EXPECT_EQ(q.Particles[0].Life, 0);
  // A script file that cannot be read still adds a system, at index 1 after the one above, but
  // with no particles.
  EXPECT_EQ(vx::AddParticleSystem2("/nonexistent/y.particles"), 1);
  EXPECT_EQ(vx::Particles.systems2[1].Count, 0);
}

}  // namespace
