// The console subsystem's steps in start-up, game change and shut-down.
#include "engine/common/commands.h"
#include "engine/console/console_commands.h"
#include "engine/console/bindings.h"
#include "engine/shell/player_input.h"
#include "engine/shell/video.h"
#include "engine/effects/effects_commands.h"
#include "engine/entities/menu_commands.h"
#include "engine/media/media_commands.h"
#include "engine/shell/shell_commands.h"
#include "engine/console/console.h"
#include "engine/common/cvars.h"
#include "engine/console/cvars_file.h"
#include "engine/materials/textures.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"

namespace vx {

void OnWindowResized() {
  if (Console()) Console()->UpdateLayout();
}

void OnGameFolderChosen() { LoadVariables(); }

void RegisterVariables() {
  // The engine starts here from the frame state's initial values; a process
  // that starts the engine more than once (the tests) gets the same start.
  ResetGameState();
  Cvars().ClearVariables();
  RegisterEngineVariables();
}

void RegisterCommands() {
  // Each subsystem registers the commands it serves; the table keeps them
  // in the listing order whatever the order here.
  Commands().ClearCommands();
  RegisterConsoleCommands();
  RegisterMediaCommands();
  RegisterEffectsCommands();
  RegisterMenuCommands();
  RegisterShellCommands();
  RegisterBindingCommands();
  RegisterPlayerCommands();
  RegisterVideoCommands();
  SetCommandUsages();
}

void ClearCommandsAndSaveVariables() {
  Commands().ClearCommands();
  SaveVariables();
  Cvars().ClearVariables();
}

}  // namespace vx
