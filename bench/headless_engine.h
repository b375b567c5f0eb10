// The headless engine the benchmark programs measure: a temporary base
// folder whose "Main" links the .pk3 archives of real game folders, and the
// start-up and shut-down sequences run without the desktop console window
// (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "engine/shell/application.h"

namespace benchutil {

// <temp>/vexlar-<tag>-<pid> with Main linking every .pk3 of `gameFolders`
// (missing folders are skipped), and a windowed Settings.ini.
inline std::filesystem::path MakeBaseFolder(const std::string& tag,
                                            const std::vector<std::filesystem::path>& gameFolders,
                                            int width, int height) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("vexlar-" + tag + "-" + std::to_string(getpid()));
  fs::create_directories(base / "Main");
  for (const fs::path& folder : gameFolders) {
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing))
      if (entry.path().extension() == ".pk3")
        fs::create_symlink(entry.path(), base / "Main" / entry.path().filename());
  }
  std::ofstream(base / "Settings.ini") << "[Display]\nWidth=" << width << "\nHeight=" << height
                                       << "\nFullScreen=0\n";
  return base;
}

inline void StartEngine(const std::filesystem::path& base) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("VEXLAR_NO_DIALOGS", "1", 1);
  vx::ApplicationOptions options;
  options.baseFolder = base.string();
  options.consoleWindow = false;
  options.terminalInput = false;
  vx::FormCreate(options);
  vx::InitTimerTimer();
}

inline void StopEngine() {
  vx::FormClose();
  vx::ApplicationExit();
}

}  // namespace benchutil
