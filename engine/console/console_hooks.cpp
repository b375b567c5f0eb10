// The console subsystem's steps in start-up, game change and shut-down.
#include "engine/console/commands.h"
#include "engine/console/console.h"
#include "engine/console/cvars.h"
#include "engine/materials/textures.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/file_lookup.h"
#include "engine/shell/game_state.h"

namespace vx {

void OnWindowResized() {
  if (Console) Console->UpdateLayout();
}

void OnGameFolderChosen() { Cvars.LoadVariables(); }

void LoadConsoleTexture() {
  ConsoleTexture = 0;
  const std::string path = FindGameFile("gfx/console.tga");
  uint32_t texture = 0;
  if (!path.empty() && LoadTexture(path, texture, false, false)) ConsoleTexture = texture;
}

void RegisterVariables() {
  // The engine starts here from the frame state's initial values; a process
  // that starts the engine more than once (the tests) gets the same start.
  ResetGameState();
  Cvars.ClearVariables();
  Cvars.RegisterEngineVariables();
}

void RegisterCommands() {
  Commands.ClearCommands();
  Commands.RegisterEngineCommands();
}

void ClearCommandsAndSaveVariables() {
  Commands.ClearCommands();
  Cvars.SaveVariables();
  Cvars.ClearVariables();
}

}  // namespace vx
