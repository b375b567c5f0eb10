// Console variables: named settings that the console reads and writes and
// that persist per game folder in Cvars.ini (console/cvars_file.h reads and
// writes the file). The table lives here, at the bottom, so that every
// subsystem can register and read its own variables.
//
// Values are stored as text and converted on every read; a variable is
// addressed by its index in the table, which registration returns. Numbers
// keep the text they were given; booleans are stored as "-1" or "0". The
// file holds one section per variable (section name = variable name) with
// the key "Value"; sections and keys the engine does not write are kept.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vx {

enum TCVarKind : uint8_t { kCVarText = 0, kCVarNumber = 1, kCVarBool = 2 };

struct TCVAR {
  std::string name;   // as registered, or as spelled in Cvars.ini after loading
  std::string value;  // the current value as text
  uint8_t kind = kCVarText;
  uint8_t noSave = 0;  // 1 = never written to Cvars.ini
  // A number outside [minValue, maxValue] is refused when `ranged`.
  bool ranged = false;
  float minValue = 0.0f;
  float maxValue = 0.0f;
  std::string help;  // what the variable does, for "cglist" and "help"
};

class TCVARSYSTEM {
 public:
  void ClearVariables();
  // Registering a name again (any letter case) resets that entry to the new
  // default, kind and no-save byte, keeping its position and spelling.
  int32_t RegisterVariable(const std::string& name, const std::string& defaultText, uint8_t kind,
                           uint8_t noSave);
  int32_t RegisterText(const std::string& name, const std::string& defaultText, uint8_t noSave);
  int32_t RegisterNumber(const std::string& name, uint8_t noSave, float defaultValue);
  int32_t RegisterBool(const std::string& name, bool defaultValue, uint8_t noSave);

  int32_t FindVariable(const std::string& name) const;  // −1 when absent; case ignored
  // False when the variable does not exist or refuses the text (a number
  // that does not convert, a boolean other than 0, 1, -1, true, false).
  bool SetVariable(const std::string& name, const std::string& text);
  bool SetVariableByIndex(int32_t index, const std::string& text);

  // Booleans show as "True"/"False"; other values unchanged; "" when absent.
  std::string GetDisplayText(const std::string& name) const;
  std::string GetDisplayTextByIndex(int32_t index) const;
  // 0 when out of range or not a number. The frame reads some variables
  // every frame, so a stored text that is no number (or, for GetBool, no
  // boolean) is reported once per variable and value, not at every read.
  float GetNumber(int32_t index) const;
  // "0" false, other integers true, "True"/"False" in any case; false when
  // out of range or when the stored text is none of these.
  bool GetBool(int32_t index) const;

  // Limits a number variable to [minValue, maxValue]: SetVariable refuses a
  // number outside them (OutOfRange tells why it refused).
  void SetRange(int32_t index, float minValue, float maxValue);
  // True when `text` is a number outside the variable's range.
  bool OutOfRange(int32_t index, const std::string& text) const;
  void SetHelp(int32_t index, const std::string& help);

  // Takes a variable's spelling and stored text as a file gives them,
  // unchecked (Cvars.ini, console/cvars_file.h).
  void Restore(int32_t index, const std::string& spelling, const std::string& value);

  int32_t Count() const { return static_cast<int32_t>(vars_.size()); }
  const TCVAR& At(int32_t index) const { return vars_[static_cast<size_t>(index)]; }

 private:
  bool InRange(int32_t index) const { return index >= 0 && index < Count(); }
  // True the first time a variable's current value is found unreadable.
  bool FirstReport(int32_t index) const;

  std::vector<TCVAR> vars_;
  mutable std::set<std::string> reported_;  // "index\nvalue" of reported values
};

// The variable table, filled by each subsystem's Register*Variables.
TCVARSYSTEM& Cvars();

// Indices of the engine's variables, set by RegisterEngineVariables (−1
// before).
extern int32_t Cg_Fog, Cg_FPS, Cg_Debug, Cg_SlideDown, Cg_MultiTexture, Cg_DrawParticles,
    Cg_RenderSky, Cg_SimpleRender, Cg_DrawEOs, Cg_ProcessRTCWScripts, Cg_Fov, Cg_RenderLightmap,
    Cg_CameraCutscenes, Cg_CutsceneTime, MapName;
// The player's settings: Cg_Sensitivity (mouse speed, 1 = 0.125 degrees per
// pixel at the default field of view), Cg_InvertMouse, Cg_VSync,
// Cg_Brightness (a factor on the finished picture, 1 = unchanged) and
// Cg_Crosshair (0 none, 1 cross, 2 dot).
extern int32_t Cg_Sensitivity, Cg_InvertMouse, Cg_VSync, Cg_Brightness, Cg_Crosshair;

// The frame's copies of the console variables, refreshed by the frame
// driver once per frame and read by the renderers.
struct TFrameVariables {
  bool multiTexture = true;
  bool simpleRender = false;
  bool fog = true;
  bool drawParticles = true;
  bool renderSky = true;
  bool debug = false;
  bool fps = false;
  bool drawEOs = true;
  float slideDown = 5.0f;
  bool processRTCWScripts = true;
  bool renderLightmap = true;
  bool cameraCutscenes = true;
  int32_t cutsceneTime = 1500;  // milliseconds
  float sensitivity = 1.0f;
  bool invertMouse = false;
  float brightness = 1.0f;
  int32_t crosshair = 1;
};
// The frame's copies of the variables; the frame driver refreshes them.
const TFrameVariables& FrameVars();
void SetFrameVars(const TFrameVariables& vars);

// The engine's tolerant number conversion: blanks around the number are
// allowed, '.' is the decimal separator, an exponent may follow. True with
// `value` set on success; nothing is logged.
bool TryTextToNumber(const std::string& text, float& value);
// The same, logging "Numerical Error: Cant convert " + text and giving 0 on
// failure.
float TextToNumber(const std::string& text);

// The whole-number part of a float, clamped to the int32 range (NaN gives 0).
int32_t TruncToInt(double value);

}  // namespace vx
