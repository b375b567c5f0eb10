// Particle scripts: the INI text files (".particles") that describe the two
// kinds of particle systems. Each kind has its own keys; both are read with
// a default for every key, and a value that is no finite number gives the
// default too.
//
// What a script may allocate is capped: an Amount above
// `kMaxParticlesPerSystem` is cut to it, with one warning that names the
// file (the caller logs it).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vx {

inline constexpr int32_t kMaxParticlesPerSystem = 65536;
inline constexpr const char* kDefaultParticleTexture = "textures\\particle\\particle.bmp";

// The first kind. Numbers are doubles (the data's extended values).
struct TParticleScript {
  std::string Texture = kDefaultParticleTexture;
  std::string FileName;  // full path; scripts are shared by it
  std::string Name = "Un-Named";
  double Size = 0.1, EndSize = 0.1, SizeChange = 0, Amount = 0;
  double LifeTime = 0, Random = 0, Decay = 0;
  std::array<double, 3> StartColour{}, EndColour{};
  std::array<double, 3> Position{}, RandomPosition{};
  std::array<double, 3> Speed{}, RandomSpeed{}, Reduction{};
  std::array<double, 3> TZero{1, 0, 1};
  std::array<double, 3> Rotation{};
  // Spin angles X, Y, Z in degrees: they belong to the script, so every
  // system using it advances them.
  std::array<double, 3> Spin{};
};

// The second kind (env_newparticle).
struct TParticleScript2 {
  std::string FileName;
  std::string Texture = kDefaultParticleTexture;
  double Amount = 0, Size = 0.1, MaxSize = 0.1, Radius = 0, Gravity = 0, Friction = 0;
  double LifeTime = 0, Random = 0, Decay = 0, Speed = 0, RandomSpeed = 0;
  std::array<float, 3> StartColour{}, EndColour{};
  bool FrictionCap = true;
};

// Parses a script's text. `warning` is empty, or one line to log (the amount
// was capped).
TParticleScript ParseParticleScript(const std::string& text, const std::string& fileName,
                                    std::string& warning);
TParticleScript2 ParseParticleScript2(const std::string& text, const std::string& fileName,
                                      std::string& warning);

// The whole part of a script number as an int32, saturating; NaN gives 0.
int32_t WholePart(double value);

}  // namespace vx
