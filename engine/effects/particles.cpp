// Particle scripts and systems of both kinds: creation, emission and the
// per-step update (no OpenGL here; see particles_draw.cpp).
#include "engine/effects/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/common/text.h"
#include "engine/platform/game_fs.h"
#include "engine/common/log.h"
#include "engine/common/vec_math.h"

namespace vx {

// Holds the state of both particle kinds and runs their simulation. Scripts are parsed into lists
// and systems refer to them by index, so an index is checked against its list before a script is
// read, and a system with index −1 simply does not move or spawn. Creating a system sizes its
// particle array; after that SpawnParticle and EmitParticle2 refill dead slots in place, while
// UpdateParticleSystem and AdvanceParticleSystem2 age the living ones. The random draws share one
// generator, so the number and order of draws are part of the result for a given seed.
TParticleState Particles;

namespace {

void LogWarning(const std::string& warning) {
  if (!warning.empty()) Log(LogLevel::kWarning, "effects", warning);
}

template <typename Script>
int32_t FindScript(const std::vector<Script>& scripts, const std::string& path) {
  for (size_t i = 0; i < scripts.size(); ++i)
    if (SameText(scripts[i].FileName, path)) return static_cast<int32_t>(i);
  return -1;
}

// The script already loaded from `path` (case ignored), else the file read
// and added by `add`; −1 when the file does not exist.
template <typename Script>
int32_t LoadScript(const std::vector<Script>& scripts, const std::string& path,
                   int32_t (*add)(const std::string&, const std::string&)) {
  // Looking the path up first lets systems that load the same path share one script index, and
  // with it the script's Spin.
  const int32_t known = FindScript(scripts, path);
  if (known >= 0) return known;
  std::vector<uint8_t> bytes;
  // A failed read adds no script, so a later call with the same path tries the file again.
  if (!fs::ReadFile(path, bytes)) return -1;
  return add(std::string(bytes.begin(), bytes.end()), path);
}

// Written as a negation so that a Life of NaN, for which every comparison is false, counts as
// dead.
bool IsDead(const TParticle& p) { return !(p.Alive && p.Life > 0); }

// Particles of all systems of both kinds together: each system's cap alone
// lets 200 env_particle entities of Amount 65536 take 2 GB.
constexpr int64_t kMaxParticlesInAll = int64_t{1} << 19;

// `wanted` particles for a new or refilled system, cut to what the other
// systems leave of kMaxParticlesInAll (one log line when cut). `own` is the
// system's count, not counted against it.
int32_t ParticlesLeft(int32_t wanted, int64_t own) {
  // Starting at −own cancels the system's own particles when the loop counts them: with 100 of its
  // own and 1000 in the others, used ends at 1000.
  int64_t used = -own;
  for (const TParticleSystem& s : Particles.systems)
    used += static_cast<int64_t>(s.Particles.size());
  for (const TParticleSystem2& s : Particles.systems2)
    used += static_cast<int64_t>(s.Particles.size());
  // Kept at 0 or above because the result becomes an array size.
  const int64_t left = std::max<int64_t>(kMaxParticlesInAll - used, 0);
  if (wanted <= left) return wanted;
  Log(LogLevel::kWarning, "effects",
      "Particles: " + std::to_string(wanted) + " asked for, " + std::to_string(left) +
          " left of the " + std::to_string(kMaxParticlesInAll) + " all systems may hold");
  return static_cast<int32_t>(left);
}

}  // namespace

int32_t TRandomGenerator::Next(int32_t n) {
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The state moves on
  // before n is tested, so a call with n ≤ 0 uses up a draw too.
  seed_ = seed_ * 134775813u + 1u;
  if (n <= 0) return 0;
  // Takes the high 32 bits of seed × n, which scales the whole seed range down to 0..n−1 without a
  // division. From seed 0, two calls of Next(100) leave seeds 1 and 134775814 and return 0 and 3.
  return static_cast<int32_t>((static_cast<uint64_t>(seed_) * static_cast<uint64_t>(n)) >> 32);
}

double ParticleStep(double frameSeconds) {
  const double k = 50.0 * frameSeconds;
  // A frame of 0.01 s gives 0.5 and one of 0.02 s gives 1; a frame of 0.1 s would give 5 and is
  // cut to 1.
  return (k == 0 || k > 1.0 || !std::isfinite(k)) ? 1.0 : k;
}

double ParticleSeconds(double frameSeconds) {
  return (frameSeconds == 0 || frameSeconds > 1.0 || !std::isfinite(frameSeconds)) ? 0.5
                                                                                   : frameSeconds;
}

// ---- first kind ------------------------------------------------------------

void ClearParticleSystems() {
  // Systems hold indices into the script list, so the two lists are emptied together; clearing one
  // alone would leave indices that point at the wrong script or at none.
  Particles.scripts.clear();
  Particles.systems.clear();
}

void ClearParticleSystems2() {
  Particles.scripts2.clear();
  Particles.systems2.clear();
}

int32_t NewParticleSystem() {
  // Growing the vector may move the systems, so references taken before this call must not be used
  // after it; the returned index stays good.
  Particles.systems.emplace_back();
  return static_cast<int32_t>(Particles.systems.size() - 1);
}

void AllocateParticles(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= Particles.systems.size()) return;
  TParticleSystem& s = Particles.systems[system];
  // The old particles are passed as `own` because the assign below replaces them, so refilling a
  // system does not count it twice.
  s.Count = ParticlesLeft(std::clamp(s.Count, 0, kMaxParticlesPerSystem),
                          static_cast<int64_t>(s.Particles.size()));
  s.Particles.assign(static_cast<size_t>(s.Count), TParticle{});
}

int32_t AddParticleScript(const std::string& text, const std::string& fileName) {
  std::string warning;
  Particles.scripts.push_back(ParseParticleScript(text, fileName, warning));
  LogWarning(warning);
  return static_cast<int32_t>(Particles.scripts.size() - 1);
}

int32_t LoadParticleScript(const std::string& path) {
  return LoadScript(Particles.scripts, path, AddParticleScript);
}

void ApplyParticleScript(int32_t system, int32_t script) {
  if (system < 0 || static_cast<size_t>(system) >= Particles.systems.size()) return;
  if (script < 0 || static_cast<size_t>(script) >= Particles.scripts.size()) return;
  TParticleSystem& s = Particles.systems[system];
  const TParticleScript& c = Particles.scripts[script];
  s.ScriptIndex = script;
  s.Size = c.Size;
  // Amount may be out of range at this point; AllocateParticles clamps Count and discards the
  // system's old particles.
  s.Count = WholePart(c.Amount);
  AllocateParticles(system);
}

void SpawnParticle(TParticleSystem& s, TParticle& p) {
  TRandomGenerator& random = Particles.random;
  // A slot that has lived before keeps Alive set and refills with a chance of 50 in 100 per call;
  // a slot never used starts with a chance of 1 in 100, which staggers the first particles of a
  // new system.
  if (p.Alive ? random.Next(100) < 50 : random.Next(100) != 10) return;
  if (s.ScriptIndex < 0 || static_cast<size_t>(s.ScriptIndex) >= Particles.scripts.size()) return;
  const TParticleScript& c = Particles.scripts[s.ScriptIndex];
  const int32_t n = WholePart(c.Random);
  // Adds a fraction below 1 in steps of 1/n, so Random sets how fine the spread is, not how wide:
  // n = 4 adds 0, 0.25, 0.5 or 0.75.
  p.Life = n > 0 ? c.LifeTime + static_cast<double>(random.Next(n)) / n : c.LifeTime;
  p.Decay = c.Decay;
  p.Colour = c.StartColour;
  // Life / Decay is the number of full steps the particle lives. With Life 1 and Decay 0.02 that
  // is 50, so a channel going from 1 to 0 changes by −0.02 per step.
  for (size_t i = 0; i < 3; ++i)
    p.ColourStep[i] = (c.EndColour[i] - c.StartColour[i]) / (p.Life / p.Decay);
  for (size_t i = 0; i < 3; ++i) {
    p.Position[i] = c.Position[i];
    if (c.RandomPosition[i] > 0) {
      const int32_t m = WholePart(c.RandomPosition[i]);
      // The first draw has its own statement because C++ does not fix the order of two calls
      // within one expression, and a seed must give the same particle everywhere. With m = 4 each
      // term is 0 to 1.5, so the offset lies between −1.5 and 1.5.
      const double first = random.Next(m) / 2.0;
      p.Position[i] += first - random.Next(m) / 2.0;
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    p.Velocity[i] = c.Speed[i];
    // A random speed replaces the plain one instead of adding to it. With Speed 0.1 and m = 3 the
    // result lies between −0.2 and 0.2, and an axis whose Speed is 0 stays at 0.
    if (c.RandomSpeed[i] > 0) {
      const int32_t m = WholePart(c.RandomSpeed[i]);
      const double first = random.Next(m) * c.Speed[i];
      p.Velocity[i] = first - random.Next(m) * c.Speed[i];
    }
    p.Negative[i] = p.Velocity[i] < 0;
  }
  p.Reduction = c.Reduction;
  // The update marks death through Life alone and leaves Alive set, which is how the chance test
  // above tells a used slot from a new one.
  p.Alive = true;
  p.Size = c.Size;
}

void UpdateParticleSystem(TParticleSystem& s, double k, const TParticleBlockTest& blocked) {
  if (s.ScriptIndex < 0 || static_cast<size_t>(s.ScriptIndex) >= Particles.scripts.size()) return;
  TParticleScript& c = Particles.scripts[s.ScriptIndex];
  // The angle is kept in the script, so systems sharing a script share one spin, and the update of
  // each adds to it.
  for (size_t i = 0; i < 3; ++i) c.Spin[i] += c.Rotation[i] * k;
  std::array<bool, 3> tzero{};
  for (size_t i = 0; i < 3; ++i) tzero[i] = WholePart(c.TZero[i]) > 0;
  const double sizeRate = std::fabs(c.SizeChange);
  const float half = static_cast<float>(std::min(s.Size, kParticleCollisionCap));
  for (TParticle& p : s.Particles) {
    if (IsDead(p)) continue;
    p.Life -= p.Decay * k;
    for (size_t i = 0; i < 3; ++i) p.Position[i] += p.Velocity[i] * k;
    for (size_t i = 0; i < 3; ++i) p.Colour[i] += p.ColourStep[i] * k;
    for (size_t i = 0; i < 3; ++i) {
      p.Negative[i] = p.Velocity[i] < 0;
      // Reduction pulls a component towards 0 from either side. With 0.01, Reduction 0.02 and k =
      // 1 it becomes −0.01 and then 0.01 again; TZero matters only for a component of exactly 0,
      // which it holds there.
      if (p.Negative[i])
        p.Velocity[i] += p.Reduction[i] * k;
      else if (p.Velocity[i] > 0 || (p.Velocity[i] == 0 && !tzero[i]))
        p.Velocity[i] -= p.Reduction[i] * k;
    }
    // The sign of SizeChange is dropped; comparing with EndSize picks the direction. k / 50 turns
    // the step back into seconds, so a rate of 2 at k = 1 changes the size by 0.04.
    if (sizeRate > 0) p.Size += (p.Size < c.EndSize ? 1 : -1) * sizeRate * k / 50.0;
    // With a level loaded only the solid test ends a particle early; the fall limit, measured from
    // the emitter, stands in for it when there is none.
    if (blocked) {
      const std::array<float, 3> at{static_cast<float>(s.Position[0] + p.Position[0]),
                                    static_cast<float>(s.Position[1] + p.Position[1]),
                                    static_cast<float>(s.Position[2] + p.Position[2])};
      if (blocked(at, half)) p.Life = 0;
    } else if (p.Position[1] < kParticleFallLimit) {
      p.Life = 0;
    }
  }
}

// ---- second kind -----------------------------------------------------------

int32_t AddParticleScript2(const std::string& text, const std::string& fileName) {
  std::string warning;
  Particles.scripts2.push_back(ParseParticleScript2(text, fileName, warning));
  LogWarning(warning);
  return static_cast<int32_t>(Particles.scripts2.size() - 1);
}

int32_t LoadParticleScript2(const std::string& path) {
  return LoadScript(Particles.scripts2, path, AddParticleScript2);
}

int32_t AddParticleSystem2ForScript(int32_t script) {
  Particles.systems2.emplace_back();
  TParticleSystem2& q = Particles.systems2.back();
  q.ScriptIndex = script;
  if (script >= 0 && static_cast<size_t>(script) < Particles.scripts2.size()) {
    const TParticleScript2& c = Particles.scripts2[script];
    // The new system is already in the list but still empty, so its own count is 0.
    q.Count = ParticlesLeft(std::clamp(WholePart(c.Amount), 0, kMaxParticlesPerSystem), 0);
    q.Particles.assign(static_cast<size_t>(q.Count), TParticle2{});
    q.Decay = c.Decay;
  }
  return static_cast<int32_t>(Particles.systems2.size() - 1);
}

int32_t AddParticleSystem2(const std::string& path) {
  return AddParticleSystem2ForScript(LoadParticleScript2(path));
}

std::array<float, 3> EmissionOffset(double radius, const std::array<float, 3>& angles,
                                    TRandomGenerator& random) {
  // Offsets are drawn in thousandths: radius 0.5 gives a range of 500, so x and z each lie between
  // −0.499 and 0.499, with values near 0 the likeliest.
  const int32_t range = WholePart(1000.0 * radius);
  const double x0 = random.Next(range) / 1000.0;
  const double x = x0 - random.Next(range) / 1000.0;
  const double z0 = random.Next(range) / 1000.0;
  const double z = z0 - random.Next(range) / 1000.0;
  Matrix4 pitched, m;
  MatrixPitch(kIdentityMatrix, DegToRad(angles[1] + 90.0), pitched);
  MatrixTurn(pitched, DegToRad(angles[0]), m);
  std::array<float, 3> out{};
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(m[i][0] * x + m[i][1] * 1.0 + m[i][2] * z + m[i][3]);
  return out;
}

void EmitParticle2(TParticleSystem2& q, TParticle2& p) {
  TRandomGenerator& random = Particles.random;
  if (random.Next(100) != 10) return;
  if (q.ScriptIndex < 0 || static_cast<size_t>(q.ScriptIndex) >= Particles.scripts2.size()) return;
  const TParticleScript2& c = Particles.scripts2[q.ScriptIndex];
  p.Alive = true;
  p.Colour = c.StartColour;
  const Vec3 direction = AnglesToDirection(q.Angles[0], q.Angles[1], 1.0f);
  // The direction is fixed at emission, so turning the emitter later affects only particles
  // emitted afterwards.
  p.Direction = {direction.x, direction.y, direction.z};
  p.Position = EmissionOffset(c.Radius, q.Angles, random);
  p.Life = c.Random != 0 ? c.LifeTime + random.Next(WholePart(c.Random)) / c.Random : c.LifeTime;
  p.Size = c.Size;
  // The added 1 makes the upper end reachable: RandomSpeed 2 gives 201 values, 0 to 2.00, and a
  // speed within 2 of Speed. RandomSpeed 0 gives one value, 0, and leaves Speed exact.
  const int32_t spread = WholePart(100.0 * WholePart(c.RandomSpeed) + 1.0);
  const double faster = random.Next(spread) / 100.0;
  p.Speed = c.Speed + faster - random.Next(spread) / 100.0;
  for (size_t i = 0; i < 3; ++i)
    p.ColourStep[i] = (c.EndColour[i] - c.StartColour[i]) / std::fabs(p.Life / q.Decay);
}

void AdvanceParticleSystem2(TParticleSystem2& q, double k, double seconds,
                            const TParticleBlockTest& blocked) {
  if (q.ScriptIndex < 0 || static_cast<size_t>(q.ScriptIndex) >= Particles.scripts2.size()) return;
  const TParticleScript2& c = Particles.scripts2[q.ScriptIndex];
  for (TParticle2& p : q.Particles) {
    if (!(p.Alive && p.Life > 0)) continue;
    // Life and colour follow k, while movement, gravity and friction follow seconds. A frame of
    // 0.1 s therefore ages a particle by one step but moves it for the full 0.1 s.
    p.Life -= q.Decay * k;
    for (size_t i = 0; i < 3; ++i)
      p.Position[i] += static_cast<float>(p.Direction[i] * (p.Speed * seconds));
    // Gravity is a constant sinking speed here, not an acceleration: a value of 2 lowers the
    // particle by 2 units per second throughout its life.
    p.Position[1] -= static_cast<float>(c.Gravity * seconds);
    p.Speed -= c.Friction * seconds;
    for (size_t i = 0; i < 3; ++i) p.Colour[i] += static_cast<float>(p.ColourStep[i] * k);
    // Without FrictionCap the speed may pass below 0, and the particle then travels back along its
    // direction.
    if (c.FrictionCap && p.Speed < 0) p.Speed = 0;
    if (p.Position[1] < kParticleFallLimit) p.Life = 0;
    if (blocked) {
      const std::array<float, 3> at{q.Position[0] + p.Position[0], q.Position[1] + p.Position[1],
                                    q.Position[2] + p.Position[2]};
      if (blocked(at, static_cast<float>(std::min(p.Size, kParticleCollisionCap)))) p.Life = 0;
    }
  }
}

}  // namespace vx
