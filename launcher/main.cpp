// Vexlar_Launcher: picks the game and level, edits the display settings and
// starts the engine that lives in the same folder.
#include "engine/platform/platform.h"
#include "launcher/launcher_window.h"

int main() { return vx::launcher::RunLauncherWindow(vx::platform::ProgramFolder()); }
