// The benchmarks' headless start-up (see headless_engine.h).
#include "bench/headless_engine.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/platform/gl_api.h"
#include "engine/platform/window_state.h"
#include "engine/shell/application.h"
#include "engine/shell/gl_window.h"
#include "engine/world/camera.h"

namespace vx::bench {

namespace fs = std::filesystem;

THeadlessEngine::THeadlessEngine(const fs::path& game, int width, int height,
                                 const std::string& tag, bool sound)
    : THeadlessEngine(std::vector<fs::path>{game}, width, height, tag, sound) {}

// The process id keeps runs with the same tag apart: tag "fontbench" in process 4242 gives
// "vexlar-fontbench-4242".
THeadlessEngine::THeadlessEngine(const std::vector<fs::path>& games, int width, int height,
                                 const std::string& tag, bool sound)
    : base_(fs::temp_directory_path() / ("vexlar-" + tag + "-" + std::to_string(getpid()))) {
  fs::create_directories(base_ / "Main");
  // Archive names must differ across the folders, since create_symlink throws when the link
  // already exists.
  for (const fs::path& game : games)
    for (const auto& entry : fs::directory_iterator(game))
      if (entry.path().extension() == ".pk3")
        fs::create_symlink(entry.path(), base_ / "Main" / entry.path().filename());
  // The temporary stream closes at the end of this statement, so the file is complete before
  // FormCreate runs.
  std::ofstream(base_ / "Settings.ini")
      << "[Display]\nWidth=" << width << "\nHeight=" << height << "\nFullScreen=0\n"
      << (sound ? "" : "[Sound]\nDevice=none\n");
  // The final 0 keeps a driver already set in the environment, while the 1 below overwrites.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("VEXLAR_NO_DIALOGS", "1", 1);

  ApplicationOptions options;
  options.baseFolder = base_.string();
  options.consoleWindow = false;
  options.terminalInput = false;
  FormCreate(options);
  InitTimerTimer();
}

THeadlessEngine::~THeadlessEngine() {
  FormClose();
  ApplicationExit();
  // With an error code remove_all reports failure without throwing out of the destructor; it
  // deletes the links, not the archives they point to.
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

bool THeadlessEngine::Started() const { return Window().running && Camera(); }

void BeginOverlayFrame() {
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  // glOrtho multiplies the current matrix, hence the identity first; at 800 x 600 the point (800,
  // 600) is the top right corner.
  gl::glOrtho(0, Window().width, 0, Window().height, -1, 1);
  gl::glMatrixMode(GL_MODELVIEW);
}

}  // namespace vx::bench
