// vexlar_reload: resident memory over repeated level loads and game changes.
//
//   vexlar_reload <map> [loads] [game changes] [game folder]
//
// Starts the engine headless (SDL's offscreen driver) in a temporary base
// folder whose "Main" links the archives of the game folder (default:
// OpenArena's baseoa) and beside it a game folder "second" based on Main.
// Loads the level `loads` times (default 50), drawing one frame after each
// load, then changes the game `game changes` times (default 0) between
// "second" and "Main", loading the level after each change. Prints the
// resident memory after every step and the growth per step over the second
// half of each series, where a driver's one-off growth has settled. Run it
// with GALLIUM_DRIVER=softpipe: llvmpipe grows by itself over the first
// loads and hides what the engine keeps.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/headless_engine.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_change.h"
#include "engine/shell/game_state.h"
#include "engine/shell/level_change.h"

namespace fs = std::filesystem;

namespace {

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

bool LoadAndDraw(const std::string& map) {
  vx::RequestMapChange(map);
  vx::LoadMap();
  if (!vx::World().mapLoaded) return false;
  vx::gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  vx::RenderFrame();
  vx::platform::SwapGLWindow();
  return true;
}

// Growth per step over the second half of a series.
void PrintGrowth(const char* what, const std::vector<double>& rss) {
  if (rss.size() < 3) return;
  const size_t from = rss.size() / 2;
  const double perStep = (rss.back() - rss[from]) / static_cast<double>(rss.size() - 1 - from);
  std::printf("%s: first %.1f MB, last %.1f MB, %.2f MB per step over steps %zu-%zu\n", what,
              rss.front(), rss.back(), perStep, from + 1, rss.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <map> [loads] [game changes] [game folder]\n", argv[0]);
    return 2;
  }
  const std::string map = argv[1];
  const int loads = argc > 2 ? std::atoi(argv[2]) : 50;
  const int changes = argc > 3 ? std::atoi(argv[3]) : 0;
  const fs::path game = argc > 4 ? argv[4] : "/usr/share/games/openarena/baseoa";

  const vx::bench::THeadlessEngine engine(game, 640, 480, "reload");
  const fs::path& base = engine.BaseFolder();
  // A second game folder based on Main, for the game changes.
  fs::create_directories(base / "second");
  std::ofstream(base / "Main" / "liblist.gam") << "[Main]\nGame=Main\n";
  std::ofstream(base / "second" / "liblist.gam") << "[Main]\nGame=Second\nBased=Main\n";

  int status = 0;
  if (!engine.Started()) {
    std::fprintf(stderr, "the engine did not start\n");
    status = 1;
  } else {
    std::printf("started: %.1f MB\n", ResidentMegabytes());
    std::vector<double> loadRss, changeRss;
    for (int i = 1; i <= loads && status == 0; ++i) {
      if (!LoadAndDraw(map)) {
        std::fprintf(stderr, "%s did not load\n", map.c_str());
        status = 1;
        break;
      }
      loadRss.push_back(ResidentMegabytes());
      std::printf("load %d: %.1f MB\n", i, loadRss.back());
      std::fflush(stdout);
    }
    for (int i = 1; i <= changes && status == 0; ++i) {
      vx::ChangeGame(i % 2 ? "second" : "Main");
      if (!LoadAndDraw(map)) {
        std::fprintf(stderr, "%s did not load after game change %d\n", map.c_str(), i);
        status = 1;
        break;
      }
      changeRss.push_back(ResidentMegabytes());
      std::printf("game change %d: %.1f MB\n", i, changeRss.back());
      std::fflush(stdout);
    }
    PrintGrowth("loads", loadRss);
    PrintGrowth("game changes", changeRss);
  }
  return status;
}
