// Changing the game folder.
#include "engine/shell/game_change.h"

#include "engine/common/cvars.h"
#include "engine/console/console.h"
#include "engine/console/cvars_file.h"
#include "engine/entities/menus.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/font_list.h"
#include "engine/platform/game_fs.h"
#include "engine/shell/engine_init.h"
#include "engine/common/log.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"

namespace vx {

void ChangeGame(const std::string& name) {
  if (!GameFolderExists(name)) return;
  SaveVariables();
  SetGameFolder(name);
  MarkMenusUnloaded();

  LoadConsoleTexture();
  LoadVariables();
  ReadGameInfo();

  ResetLevelState();
  if (Camera()) Camera()->ViewerMode = false;
  fs::ResetCache();
  LoadFonts();
  // New level and interface shader managers for the folder; the console
  // shader indices are looked up again (menu shaders with the menus).
  CreateShaderManagers();
  // The empty level must not keep the freed manager.
  SetLevelShaderManager(LevelShaders());
  ReloadSoundScripts();
  LoadMenus();

  UpdateWorldActive();
  EngineLog("");
  EngineLog("Game: " + (GameInfo().gameName.empty() ? std::string("Main") : GameInfo().gameName));
}

}  // namespace vx
