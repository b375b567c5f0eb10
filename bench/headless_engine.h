// What the benchmark programs share: a temporary base folder whose "Main"
// links the archives of a game folder, and the engine started in it
// headless (SDL's offscreen driver, no dialogs, no console window, no
// standard input), exactly as the program's start-up runs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/shell/application.h"
#include "engine/shell/gl_window.h"

namespace vxbench {

// Makes `<temp>/<prefix>-<pid>` with Main linking every .pk3 of `game` and
// a windowed Settings.ini of width x height; returns the folder.
inline std::filesystem::path MakeBaseFolder(const std::string& prefix, const std::filesystem::path& game,
                                            const int width, const int height) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()));
  fs::create_directories(base / "Main");
  for (const auto& entry : fs::directory_iterator(game))
    if (entry.path().extension() == ".pk3")
      fs::create_symlink(entry.path(), base / "Main" / entry.path().filename());
  std::ofstream(base / "Settings.ini") << "[Display]\nWidth=" << width << "\nHeight=" << height
                                       << "\nFullScreen=0\n";
  return base;
}

// The console window's creation and the start-up sequence; true when the
// engine runs.
inline bool StartHeadless(const std::filesystem::path& base) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("VEXLAR_NO_DIALOGS", "1", 1);
  vx::ApplicationOptions options;
  options.baseFolder = base.string();
  options.consoleWindow = false;
  options.terminalInput = false;
  vx::FormCreate(options);
  vx::InitTimerTimer();
  return vx::Running;
}

}  // namespace vxbench
