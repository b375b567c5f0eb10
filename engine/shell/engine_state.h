// Engine-wide state owned by the start-up and shut-down sequences, and the
// steps of those sequences that other subsystems provide.
#pragma once

namespace vx {

// True between InitEngine and ShutdownEngine; the shut-down needs it.
bool EngineInitialised();

// The clear colour is the window's (`ClearColour`, platform/window_state.h);
// a requested map change is the level change's (`PendingMapChange`,
// shell/level_change.h).

// Steps of start-up, game change and shut-down provided by the console
// subsystem (variables, commands, layout, background texture).
void OnWindowResized();
void OnGameFolderChosen();
void RegisterVariables();
void RegisterCommands();
void ClearCommandsAndSaveVariables();

}  // namespace vx
