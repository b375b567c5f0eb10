// libFuzzer target for the particle script readers: every input is read as
// a script of both kinds, and a system of each kind is made from it and
// stepped. Besides the sanitizers' checks, no script may allocate more than
// the cap (`kMaxParticlesPerSystem`).
//
// Seeds: fuzz/corpus/particle_script (hand-written scripts).
// Run: particle_script_fuzz -max_total_time=600 fuzz/corpus/particle_script
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/effects/particles.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vx::ClearParticleSystems();
  vx::ClearParticleSystems2();
  vx::Particles.random.Seed(1);
  const int32_t script = vx::AddParticleScript(text, "fuzz.particles");
  const int32_t system = vx::NewParticleSystem();
  vx::ApplyParticleScript(system, script);
  vx::TParticleSystem& s = vx::Particles.systems[system];
  Check(s.Particles.size() <= static_cast<size_t>(vx::kMaxParticlesPerSystem));
  for (int step = 0; step < 3; ++step) {
    for (vx::TParticle& p : s.Particles) vx::SpawnParticle(s, p);
    vx::UpdateParticleSystem(s, 1.0, {});
  }
  const int32_t script2 = vx::AddParticleScript2(text, "fuzz.particles");
  vx::TParticleSystem2& q = vx::Particles.systems2[vx::AddParticleSystem2ForScript(script2)];
  Check(q.Particles.size() <= static_cast<size_t>(vx::kMaxParticlesPerSystem));
  for (int step = 0; step < 3; ++step) {
    for (vx::TParticle2& p : q.Particles) vx::EmitParticle2(q, p);
    vx::AdvanceParticleSystem2(q, 1.0, 0.02, {});
  }
  vx::ClearParticleSystems();
  vx::ClearParticleSystems2();
  return 0;
}
