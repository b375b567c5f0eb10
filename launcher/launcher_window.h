// The launcher's window: Dear ImGui on SDL2 and the run-time bound OpenGL.
#pragma once

#include <string>

namespace vx::launcher {

// Opens the window for the launcher living in `base`, runs it until it is
// closed and returns the program's exit code. Settings.ini is written on
// every launch and on closing.
int RunLauncherWindow(const std::string& base);

}  // namespace vx::launcher
