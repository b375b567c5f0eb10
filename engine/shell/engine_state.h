// Engine-wide state owned by the start-up and shut-down sequences, and the
// steps of those sequences that other subsystems provide.
#pragma once

#include <string>

#include "engine/common/engine_hooks.h"

namespace vx {

extern float ClearColour[4];    // RGB(40, 111, 162) / 255, alpha 1

// A requested level change, carried out at the start of a frame.
struct TMapChangeStuff {
  std::string mapName;      // as requested; may start with a subfolder
  std::string spawnTarget;  // target name of the start entity; empty = player start
  std::string mapFile;      // full path of a text map file; empty for a BSP level
  float position[3] = {0, 0, 0};
  bool usePosition = false;
  bool pending = false;
  float delay = 0.0f;       // seconds to wait
  bool isMapFile = false;
  bool openMainMenuAfter = false;
};
extern TMapChangeStuff PendingMapChange;
void RequestMapChange(const std::string& name);

// Steps of start-up, game change and shut-down provided by the console
// subsystem (variables, commands, layout, background texture).
void OnWindowResized();
void OnGameFolderChosen();
void RegisterVariables();
void RegisterCommands();
void ClearCommandsAndSaveVariables();

}  // namespace vx
