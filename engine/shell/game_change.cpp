// Changing the game folder.
#include "engine/shell/game_change.h"

#include "engine/console/cvars.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/font_list.h"
#include "engine/platform/game_fs.h"
#include "engine/shell/engine_init.h"
#include "engine/shell/engine_log.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/file_lookup.h"
#include "engine/shell/game_state.h"
#include "engine/shell/level_change.h"

namespace vx {

void ChangeGame(const std::string& name) {
  if (!GameFolderExists(name)) return;
  Cvars.SaveVariables();
  GameFolder = name;
  // The menu scripts are marked as not loaded here.

  LoadConsoleTexture();
  Cvars.LoadVariables();
  ReadGameInfo();

  ResetLevelState();
  // Leaving the model viewer goes here.
  fs::ResetCache();
  LoadFonts();
  // New level and interface shader managers for the folder; the console
  // shader indices are looked up again (menu shaders with the menus).
  CreateShaderManagers();
  // The sound scripts and the menu scripts are reloaded.

  UpdateWorldActive();
  EngineLog("");
  EngineLog("Game: " + (GameInfo.gameName.empty() ? std::string("Main") : GameInfo.gameName));
}

}  // namespace vx
