// The console subsystem's steps in start-up, game change and shut-down.
#include "engine/shell/engine_state.h"

namespace vx {

void OnWindowResized() {}
void OnGameFolderChosen() {}
void LoadConsoleTexture() {}
void RegisterVariables() {}
void RegisterCommands() {}
void ClearCommandsAndSaveVariables() {}

}  // namespace vx
