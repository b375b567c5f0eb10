// The benchmarks' headless engine: a temporary base folder whose "Main"
// links the .pk3 archives of a game folder, with a windowed Settings.ini,
// and the engine started there on SDL's offscreen driver.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/shell/application.h"

namespace vxbench {

// `prefix` + the process id under the temporary folder; the caller removes it.
inline std::filesystem::path MakeHeadlessBase(const std::string& prefix,
                                              const std::filesystem::path& game, int width,
                                              int height) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
  fs::create_directories(base / "Main");
  for (const auto& entry : fs::directory_iterator(game))
    if (entry.path().extension() == ".pk3")
      fs::create_symlink(entry.path(), base / "Main" / entry.path().filename());
  std::ofstream(base / "Settings.ini") << "[Display]\nWidth=" << width << "\nHeight=" << height
                                       << "\nFullScreen=0\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("VEXLAR_NO_DIALOGS", "1", 1);
  return base;
}

// The console window's creation and the start-up sequence, without the
// desktop console window and without reading standard input.
inline void StartHeadlessEngine(const std::filesystem::path& base) {
  vx::ApplicationOptions options;
  options.baseFolder = base.string();
  options.consoleWindow = false;
  options.terminalInput = false;
  vx::FormCreate(options);
  vx::InitTimerTimer();
}

}  // namespace vxbench
