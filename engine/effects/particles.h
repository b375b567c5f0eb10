// The two kinds of particle systems: their scripts, emitters and update.
//
// The first kind (addparticles, env_particle) keeps a fixed number of
// particles alive around an emitter, each with a random life, offset and
// speed, a colour fading from start to end and a size moving towards an end
// size; the whole system spins by its script's rotation rates. The second
// kind (env_newparticle) sends particles out of a disc along the emitter's
// direction with friction and a downward drift. Both are advanced in steps
// of 1/50 s scaled by the frame time (`ParticleStep`), so at fewer than 50
// frames per second the simulation runs slower than real time.
//
// Positions are y-up world units; a particle's position is relative to its
// system. Drawing is in particles_draw.cpp; this file has no OpenGL.
//
// Randomness comes from one seedable generator (`Particles.random`), so a
// test that seeds it sees the same particles every run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/effects/particle_script.h"

namespace vx {

// The engine's pseudo-random generator: a 32-bit linear congruential one;
// Next(n) is uniform in 0 ≤ r < n, and Next(n) for n ≤ 0 is 0.
class TRandomGenerator {
 public:
  explicit TRandomGenerator(uint32_t seed = 0) : seed_(seed) {}
  void Seed(uint32_t seed) { seed_ = seed; }
  int32_t Next(int32_t n);

 private:
  uint32_t seed_ = 0;
};

inline constexpr double kParticleFallLimit = -50.0;
inline constexpr double kParticleCollisionCap = 0.5;

struct TParticle {
  double Life = 0, Size = 0, Decay = 0;
  std::array<double, 3> Colour{}, ColourStep{};
  std::array<double, 3> Position{}, Velocity{}, Reduction{};
  bool Alive = false;
  std::array<bool, 3> Negative{};
};

struct TParticleSystem {
  std::vector<TParticle> Particles;
  int32_t Count = 0;
  uint32_t Texture = 0;
  std::array<float, 3> Position{};
  double Size = 0;
  int32_t ParticleType = 0;
  int32_t ScriptIndex = -1;
  bool Active = false;
  bool HasShader = false;
};

struct TParticle2 {
  std::array<float, 3> Direction{}, Position{}, Colour{};
  double Size = 0, Life = 0, Speed = 0;
  std::array<double, 3> ColourStep{};
  bool Alive = false;
};

struct TParticleSystem2 {
  std::vector<TParticle2> Particles;
  int32_t Count = 0;
  std::array<float, 3> Position{};
  std::array<float, 3> Angles{};
  double Decay = 0;
  uint32_t Texture = 0;
  int32_t ScriptIndex = -1;
  bool Active = false;
};

// Answers whether a box of half-size `half` at world point `at` is inside
// solid level geometry; empty while no level is loaded.
using TParticleBlockTest = std::function<bool(const std::array<float, 3>& at, float half)>;

struct TParticleState {
  std::vector<TParticleScript> scripts;
  std::vector<TParticleSystem> systems;
  std::vector<TParticleScript2> scripts2;
  std::vector<TParticleSystem2> systems2;
  TRandomGenerator random;
};
extern TParticleState Particles;

// The step factor k = 50 × frame time, 1 when that is 0 or above 1 (so a
// frame never advances more than one step); and the second kind's seconds:
// the frame time, 0.5 when it is 0 or above one second.
double ParticleStep(double frameSeconds);
double ParticleSeconds(double frameSeconds);

// ---- first kind ----
void ClearParticleSystems();  // the systems of this kind and their scripts
int32_t NewParticleSystem();
void AllocateParticles(int32_t system);
// Loads the script at `path` (a full path as FindGameFile returns it) or
// returns the index of the one already loaded from it (case ignored); −1
// when the file does not exist.
int32_t LoadParticleScript(const std::string& path);
// Adds a script from text (tests and tools); returns its index.
int32_t AddParticleScript(const std::string& text, const std::string& fileName);
// Points `system` at `script`: its Size, its Amount as Count, new particles.
void ApplyParticleScript(int32_t system, int32_t script);
void SpawnParticle(TParticleSystem& system, TParticle& particle);
// One step of `k`; `blocked` is empty without a level.
void UpdateParticleSystem(TParticleSystem& system, double k, const TParticleBlockTest& blocked);

// ---- second kind ----
void ClearParticleSystems2();
int32_t LoadParticleScript2(const std::string& path);
int32_t AddParticleScript2(const std::string& text, const std::string& fileName);
// Creates a system for the script at `path`; the system has no particles
// when the script does not exist. The texture is loaded by the caller.
int32_t AddParticleSystem2(const std::string& path);
// The second kind with an already loaded script (tests).
int32_t AddParticleSystem2ForScript(int32_t script);
void EmitParticle2(TParticleSystem2& system, TParticle2& particle);
void AdvanceParticleSystem2(TParticleSystem2& system, double k, double seconds,
                            const TParticleBlockTest& blocked);

// Where a particle of the second kind starts, relative to its system: a
// point of the disc of radius `radius` around (0, 1, 0), turned by the
// emitter's first two angles.
std::array<float, 3> EmissionOffset(double radius, const std::array<float, 3>& angles,
                                    TRandomGenerator& random);

}  // namespace vx
