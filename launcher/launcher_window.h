// The launcher's window: Dear ImGui on SDL2 and the run-time bound OpenGL.
#pragma once

#include <string>

namespace vx::launcher {

// Opens the window for the launcher whose base folder (game folders and
// Settings.ini) is `base` and whose engine is the vexlarapp in `engineFolder`
// (empty: `base`), runs it until it is closed and returns the program's exit
// code. Settings.ini is written on every launch and on closing. `notice`, when
// not empty, is shown over the window at start (a problem with the base folder).
int RunLauncherWindow(const std::string& base, const std::string& engineFolder = {},
                      const std::string& notice = {});

}  // namespace vx::launcher
