// Cvars.ini and the engine's own variables (see cvars_file.h).
#include "engine/console/cvars_file.h"

#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/console/bindings.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/window_state.h"

namespace vx {

namespace {

// The default game ("Main") keeps its settings where a start without -game
// keeps them: the base folder. The launcher starts it with "-game Main".
bool IsDefaultGame(const std::string& folder) { return folder.empty() || SameText(folder, "Main"); }

// Settings an earlier version kept in Main/ move to the base folder once,
// when the base folder has none yet.
void CarryOverDefaultGameFiles() {
  const std::string main = fs::ResolveFolder(BaseFolder() + "/Main");
  if (main.empty()) return;
  for (const char* name : {"Cvars.ini", "Bindings.cfg"}) {
    const std::string from = main + "/" + name, to = BaseFolder() + "/" + name;
    if (access(from.c_str(), F_OK) != 0 || access(to.c_str(), F_OK) == 0) continue;
    if (rename(from.c_str(), to.c_str()) == 0)
      EngineLog(std::string(name) + " of the default game moved from Main/ to " + BaseFolder());
  }
}

}  // namespace

std::string CvarsFilePath() {
  if (IsDefaultGame(GameFolder())) return BaseFolder() + "/Cvars.ini";
  // Game folders are named ignoring letter case; write into the folder as it
  // is spelled on disk so that "-game MOD" and "mod" share one file.
  if (!GameFolder().empty()) {
    const std::string folder = fs::ResolveFolder(BaseFolder() + "/" + GameFolder());
    if (!folder.empty()) return folder + "/Cvars.ini";
  }
  return BaseFolder() + "/" + GameFolder() + "/Cvars.ini";
}

void SaveVariables() {
  const std::string path = CvarsFilePath();
  IniFile ini;
  // The user's own sections are kept: a file that exists but cannot be
  // read is left alone rather than replaced by the variables alone.
  if (!ini.Load(path) && access(path.c_str(), F_OK) == 0) {
    Log(LogLevel::kError, "cvars", "Couldn`t read " + path + ", variables not saved");
    return;
  }
  for (int32_t i = 0; i < Cvars().Count(); ++i)
    if (const TCVAR& var = Cvars().At(i); var.noSave == 0)
      ini.WriteString(var.name, "Value", var.value);
  std::string error;
  if (!ini.Save(path, &error))
    Log(LogLevel::kError, "cvars", "Couldn`t save " + path + ": " + error);
  SaveBindings();
}

void LoadVariables() {
  if (IsDefaultGame(GameFolder())) CarryOverDefaultGameFiles();
  const std::string path = CvarsFilePath();
  LoadBindings();
  IniFile ini;
  if (!ini.Load(path)) return;
  // Sections in file order; one without a "Value" key leaves its variable
  // as it is.
  for (const std::string& section : ini.Sections()) {
    const int32_t index = Cvars().FindVariable(section);
    if (index < 0 || !ini.HasKey(section, "Value")) continue;
    Cvars().Restore(index, section, ini.ReadString(section, "Value", ""));
  }
}

namespace {

struct TVariableHelp {
  int32_t* index;
  const char* help;
  bool ranged;
  float minValue, maxValue;
};

// What each variable does, and the numbers it accepts.
void DescribeEngineVariables() {
  const TVariableHelp table[] = {
      {&Cg_Fog, "level fog", false, 0, 0},
      {&Cg_FPS, "frames per second at the top right", false, 0, 0},
      {&Cg_Debug, "position, angles and counters on screen", false, 0, 0},
      {&Cg_SlideDown, "how steep a slope the player slides down", true, 0, 100},
      {&Cg_MultiTexture, "lightmaps in one pass on two texture units (set by the driver)", false, 0,
       0},
      {&Cg_DrawParticles, "particle systems", false, 0, 0},
      {&Cg_RenderSky, "the sky", false, 0, 0},
      {&Cg_SimpleRender, "draw without shader stages", false, 0, 0},
      {&Cg_DrawEOs, "doors, lifts and other moving brushes", false, 0, 0},
      {&Cg_ProcessRTCWScripts, "run level and camera scripts", false, 0, 0},
      {&Cg_Fov, "vertical field of view in degrees (90 wide = about 59 at 16:9, 73 at 4:3)", true,
       1, 179},
      {&Cg_RenderLightmap, "lightmaps", false, 0, 0},
      {&Cg_CameraCutscenes, "letterbox bars during cutscenes", false, 0, 0},
      {&Cg_CutsceneTime, "letterbox slide time in milliseconds", true, 0, 60000},
      {&MapName, "the loaded level (set by the engine)", false, 0, 0},
      {&Cg_Sensitivity, "mouse speed; 1 turns 0.125 degrees per pixel at Cg_Fov 45", true, 0.01f,
       20},
      {&Cg_InvertMouse, "mouse forward looks down", false, 0, 0},
      {&Cg_VSync, "wait for the display's refresh (no tearing, frame rate capped)", false, 0, 0},
      {&Cg_Brightness, "picture brightness at once: 1 as is, 2 twice as bright, 0.5 half", true,
       0.25f, 4},
      {&Cg_Crosshair, "crosshair: 0 none, 1 cross, 2 dot, 3 and up cross with dot", true, 0, 9},
  };
  for (const TVariableHelp& entry : table) {
    Cvars().SetHelp(*entry.index, entry.help);
    if (entry.ranged) Cvars().SetRange(*entry.index, entry.minValue, entry.maxValue);
  }
}

}  // namespace

void RegisterEngineVariables() {
  Cg_Fog = Cvars().RegisterBool("Cg_Fog", true, 0);
  Cg_FPS = Cvars().RegisterBool("Cg_FPS", false, 0);
  Cg_Debug = Cvars().RegisterBool("Cg_Debug", false, 0);
  Cg_SlideDown = Cvars().RegisterNumber("Cg_SlideDown", 0, 5);
  Cg_MultiTexture = Cvars().RegisterBool("Cg_MultiTexture", true, 0);
  Cg_DrawParticles = Cvars().RegisterBool("Cg_DrawParticles", true, 0);
  Cg_RenderSky = Cvars().RegisterBool("Cg_RenderSky", true, 0);
  Cg_SimpleRender = Cvars().RegisterBool("Cg_SimpleRender", false, 0);
  Cg_DrawEOs = Cvars().RegisterBool("Cg_DrawEOs", true, 0);
  Cg_ProcessRTCWScripts = Cvars().RegisterBool("Cg_ProcessRTCWScripts", true, 0);
  Cg_Fov = Cvars().RegisterNumber("Cg_Fov", 0, 45);
  Cg_RenderLightmap = Cvars().RegisterBool("Cg_RenderLightmap", true, 0);
  Cg_CameraCutscenes = Cvars().RegisterBool("Cg_CameraCutscenes", true, 0);
  Cg_CutsceneTime = Cvars().RegisterNumber("Cg_CutsceneTime", 0, 1500);
  MapName = Cvars().RegisterText("MapName", "", 1);
  Cg_Sensitivity = Cvars().RegisterNumber("Cg_Sensitivity", 0, 1);
  Cg_InvertMouse = Cvars().RegisterBool("Cg_InvertMouse", false, 0);
  Cg_VSync = Cvars().RegisterBool("Cg_VSync", false, 0);
  Cg_Brightness = Cvars().RegisterNumber("Cg_Brightness", 0, 1);
  Cg_Crosshair = Cvars().RegisterNumber("Cg_Crosshair", 0, 1);
  DescribeEngineVariables();

  LoadVariables();
  SetFieldOfView(TruncToInt(Cvars().GetNumber(Cg_Fov)));
  // A saved value never outlives a change of hardware.
  Cvars().SetVariableByIndex(Cg_MultiTexture, gl::GLHas("GL_ARB_multitexture") ? "-1" : "0");
}

}  // namespace vx
