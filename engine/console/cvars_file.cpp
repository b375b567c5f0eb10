// Cvars.ini and the engine's own variables (see cvars_file.h).
#include "engine/console/cvars_file.h"

#include <fstream>
#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/window_state.h"

namespace vx {

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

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
  ini.Load(path);  // a missing file starts empty
  for (int32_t i = 0; i < Cvars.Count(); ++i)
    if (const TCVAR& var = Cvars.At(i); var.noSave == 0) ini.WriteString(var.name, "Value", var.value);
  ini.Save(path);
}

void LoadVariables() {
  const std::string path = CvarsFilePath();
  IniFile ini;
  if (!ini.Load(path)) return;
  for (const std::string& line : ReadLines(path)) {
    if (line.empty() || line[0] != '[') continue;
    const std::string section = line.size() >= 2 ? line.substr(1, line.size() - 2) : "";
    const int32_t index = Cvars.FindVariable(section);
    if (index >= 0) Cvars.Restore(index, section, ini.ReadString(section, "Value", ""));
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
