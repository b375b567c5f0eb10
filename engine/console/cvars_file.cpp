// Cvars.ini and the engine's own variables (see cvars_file.h).
#include "engine/console/cvars_file.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/window_state.h"

namespace vx {


std::string CvarsFilePath() {
  // Game folders are named ignoring letter case; write into the folder as it
  // is spelled on disk so that "-game MOD" and "mod" share one file.
  if (!GameFolder.empty()) {
    const std::string folder = fs::ResolveFolder(BaseFolder + "/" + GameFolder);
    if (!folder.empty()) return folder + "/Cvars.ini";
  }
  return BaseFolder + "/" + GameFolder + "/Cvars.ini";
}


void SaveVariables() {
  const std::string path = CvarsFilePath();
  IniFile ini;
  // The user's own sections are kept: a file that exists but cannot be
  // read is left alone rather than replaced by the variables alone.
  if (!ini.Load(path) && access(path.c_str(), F_OK) == 0) {
    EngineLog("Couldn`t read " + path + ", variables not saved");
    return;
  }
  for (int32_t i = 0; i < Cvars.Count(); ++i)
    if (const TCVAR& var = Cvars.At(i); var.noSave == 0) ini.WriteString(var.name, "Value", var.value);
  std::string error;
  if (!ini.Save(path, &error)) EngineLog("Couldn`t save " + path + ": " + error);
}

void LoadVariables() {
  const std::string path = CvarsFilePath();
  IniFile ini;
  if (!ini.Load(path)) return;
  // Sections in file order; one without a "Value" key leaves its variable
  // as it is.
  for (const std::string& section : ini.Sections()) {
    const int32_t index = Cvars.FindVariable(section);
    if (index < 0 || !ini.HasKey(section, "Value")) continue;
    Cvars.Restore(index, section, ini.ReadString(section, "Value", ""));
  }
}

void RegisterEngineVariables() {
  Cg_Fog = Cvars.RegisterBool("Cg_Fog", true, 0);
  Cg_FPS = Cvars.RegisterBool("Cg_FPS", false, 0);
  Cg_Debug = Cvars.RegisterBool("Cg_Debug", false, 0);
  Cg_SlideDown = Cvars.RegisterNumber("Cg_SlideDown", 0, 5);
  Cg_MultiTexture = Cvars.RegisterBool("Cg_MultiTexture", true, 0);
  Cg_DrawParticles = Cvars.RegisterBool("Cg_DrawParticles", true, 0);
  Cg_RenderSky = Cvars.RegisterBool("Cg_RenderSky", true, 0);
  Cg_SimpleRender = Cvars.RegisterBool("Cg_SimpleRender", false, 0);
  Cg_DrawEOs = Cvars.RegisterBool("Cg_DrawEOs", true, 0);
  Cg_ProcessRTCWScripts = Cvars.RegisterBool("Cg_ProcessRTCWScripts", true, 0);
  Cg_Fov = Cvars.RegisterNumber("Cg_Fov", 0, 45);
  Cg_RenderLightmap = Cvars.RegisterBool("Cg_RenderLightmap", true, 0);
  Cg_CameraCutscenes = Cvars.RegisterBool("Cg_CameraCutscenes", true, 0);
  Cg_CutsceneTime = Cvars.RegisterNumber("Cg_CutsceneTime", 0, 1500);
  MapName = Cvars.RegisterText("MapName", "", 1);

  LoadVariables();
  FieldOfView = TruncToInt(Cvars.GetNumber(Cg_Fov));
  // A saved value never outlives a change of hardware.
  Cvars.SetVariableByIndex(Cg_MultiTexture, gl::GLHas("GL_ARB_multitexture") ? "-1" : "0");
}

}  // namespace vx
