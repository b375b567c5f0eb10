// Particle script parsing for both kinds of particle systems.
#include "engine/effects/particle_script.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/platform/ini_file.h"

namespace vx {

namespace {

// The INI reader's float conversion: the whole value (blanks around it
// allowed) must be a finite decimal number, else the default.
double ReadNumber(const IniFile& ini, const char* section, const char* key, double fallback) {
  if (!ini.HasKey(section, key)) return fallback;
  const std::string text = ini.ReadString(section, key, "");
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  // A key with a blank value counts as unset.
  if (*begin == '\0') return fallback;
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  while (*end == ' ' || *end == '\t') ++end;
  // strtod stops at the first character it cannot use, so anything but blanks left over refuses
  // the value: "0.5 " gives 0.5, "0.5x" the fallback. The finite test catches "inf", "nan" and
  // overflow such as "1e999".
  if (*end != '\0' || !std::isfinite(value)) return fallback;
  return value;
}

double CapAmount(double amount, const std::string& fileName, std::string& warning) {
  // The limit tested is 65537, so 65536.5, whose whole part is still 65536, passes unchanged,
  // while 65537 is cut to 65536 with a warning. Written as a negation, the test would also send a
  // NaN to the cap.
  if (!(amount < kMaxParticlesPerSystem + 1.0)) {
    // WholePart saturates, so an Amount of 1e12 is reported as 2147483647.
    warning = "Particle script " + fileName + ": Amount " + std::to_string(WholePart(amount)) +
              " capped to " + std::to_string(kMaxParticlesPerSystem);
    return kMaxParticlesPerSystem;
  }
  // A negative amount becomes 0 without a warning.
  return amount < 0 ? 0 : amount;
}

}  // namespace

int32_t WholePart(double value) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double whole = std::trunc(value);
  // Casting a value outside the int32 range is undefined, so the limits are tested first. 2.9
  // gives 2, −2.9 gives −2 and 3e9 gives 2147483647.
  if (whole >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (whole <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

TParticleScript ParseParticleScript(const std::string& text, const std::string& fileName,
                                    std::string& warning) {
  // The caller's string may still hold the last script's warning, and CapAmount writes to it only
  // when it cuts.
  warning.clear();
  IniFile ini;
  ini.LoadFromMemory(text);
  TParticleScript s;
  s.FileName = fileName;
  s.Texture = ini.ReadString("Misc", "Texture", kDefaultParticleTexture);
  s.Name = ini.ReadString("Misc", "Name", "Un-Named");
  s.Size = ReadNumber(ini, "Misc", "Size", 0.1);
  // Size must be read first, as it is the default here: a script that sets just Size=2 gets
  // EndSize 2 as well.
  s.EndSize = ReadNumber(ini, "Misc", "EndSize", s.Size);
  s.SizeChange = ReadNumber(ini, "Misc", "SizeChange", 0);
  s.Amount = CapAmount(ReadNumber(ini, "Misc", "Amount", 0), fileName, warning);
  s.LifeTime = ReadNumber(ini, "Life", "LifeTime", 0);
  s.Random = ReadNumber(ini, "Life", "Random", 0);
  s.Decay = ReadNumber(ini, "Life", "Decay", 0);
  const char* axes[3] = {"X", "Y", "Z"};
  const char* start[3] = {"SRed", "SGreen", "SBlue"};
  const char* end[3] = {"ERed", "EGreen", "EBlue"};
  for (int i = 0; i < 3; ++i) s.StartColour[i] = ReadNumber(ini, "Colours", start[i], 0);
  for (int i = 0; i < 3; ++i) s.EndColour[i] = ReadNumber(ini, "Colours", end[i], 0);
  for (int i = 0; i < 3; ++i) s.Position[i] = ReadNumber(ini, "Position", axes[i], 0);
  // The joined key is a temporary that lives until ReadNumber has returned, so its c_str() holds
  // for the call.
  for (int i = 0; i < 3; ++i)
    s.RandomPosition[i] = ReadNumber(ini, "Position", (std::string("Random") + axes[i]).c_str(), 0);
  for (int i = 0; i < 3; ++i) s.Speed[i] = ReadNumber(ini, "Speed", axes[i], 0);
  for (int i = 0; i < 3; ++i)
    s.RandomSpeed[i] = ReadNumber(ini, "Speed", (std::string(axes[i]) + "RND").c_str(), 0);
  // These keys are axis plus suffix, as in "XRED", and have nothing to do with the colour keys
  // SRed and ERed.
  for (int i = 0; i < 3; ++i)
    s.Reduction[i] = ReadNumber(ini, "Speed", (std::string(axes[i]) + "RED").c_str(), 0);
  // Matches TZero's initial value in the struct. The default applies per axis: a script with just
  // YTZERO=1 gets {1, 1, 1}.
  const double tzeroDefault[3] = {1, 0, 1};
  for (int i = 0; i < 3; ++i)
    s.TZero[i] =
        ReadNumber(ini, "Speed", (std::string(axes[i]) + "TZERO").c_str(), tzeroDefault[i]);
  for (int i = 0; i < 3; ++i)
    s.Rotation[i] = ReadNumber(ini, "Rotation", (std::string("Rot") + axes[i]).c_str(), 0);
  // Spin is not read from the text and starts at zero.
  return s;
}

// Unlike the first kind, Speed and RandomSpeed are single numbers under Misc, not one per axis.
TParticleScript2 ParseParticleScript2(const std::string& text, const std::string& fileName,
                                      std::string& warning) {
  warning.clear();
  IniFile ini;
  ini.LoadFromMemory(text);
  TParticleScript2 s;
  s.FileName = fileName;
  s.Texture = ini.ReadString("Misc", "Texture", kDefaultParticleTexture);
  s.Size = ReadNumber(ini, "Misc", "Size", 0.1);
  // Falls back to the Size just read, so the order of these two lines matters.
  s.MaxSize = ReadNumber(ini, "Misc", "MaxSize", s.Size);
  s.Amount = CapAmount(ReadNumber(ini, "Misc", "Amount", 0), fileName, warning);
  s.Radius = ReadNumber(ini, "Misc", "Radius", 0);
  s.Speed = ReadNumber(ini, "Misc", "Speed", 0);
  s.RandomSpeed = ReadNumber(ini, "Misc", "RandomSpeed", 0);
  s.Gravity = ReadNumber(ini, "Misc", "Gravity", 0);
  s.Friction = ReadNumber(ini, "Misc", "Friction", 0);
  // Just the value 1 turns the cap on: 0 or 2 gives false, a missing key true.
  s.FrictionCap = ini.ReadInteger("Misc", "FrictionCap", 1) == 1;
  s.LifeTime = ReadNumber(ini, "Life", "LifeTime", 0);
  s.Random = ReadNumber(ini, "Life", "Random", 0);
  s.Decay = ReadNumber(ini, "Life", "Decay", 0);
  const char* start[3] = {"SRed", "SGreen", "SBlue"};
  const char* end[3] = {"ERed", "EGreen", "EBlue"};
  // Colours are floats in this kind, so the doubles read are narrowed.
  for (int i = 0; i < 3; ++i)
    s.StartColour[i] = static_cast<float>(ReadNumber(ini, "Colours", start[i], 0));
  for (int i = 0; i < 3; ++i)
    s.EndColour[i] = static_cast<float>(ReadNumber(ini, "Colours", end[i], 0));
  return s;
}

}  // namespace vx
