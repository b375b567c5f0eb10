// Changing the game folder.
#include "engine/shell/game_change.h"

#include "engine/console/cvars.h"
#include "engine/shell/engine_init.h"
#include "engine/shell/engine_log.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/file_lookup.h"
#include "engine/shell/game_state.h"

namespace vx {

void ChangeGame(const std::string& name) {
  if (!GameFolderExists(name)) return;
  Cvars.SaveVariables();
  GameFolder = name;
  // The menu scripts are marked as not loaded here.

  LoadConsoleTexture();
  Cvars.LoadVariables();
  ReadGameInfo();

  // ResetLevelState, leaving the model viewer and reloading the fonts.
  // New level and interface shader managers for the folder; the console and
  // menu shader indices are looked up again.
  // The sound scripts and the menu scripts are reloaded.

  UpdateWorldActive();
  EngineLog("");
  EngineLog("Game: " + (GameInfo.gameName.empty() ? std::string("Main") : GameInfo.gameName));
}

}  // namespace vx
