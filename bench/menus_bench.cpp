// menus_bench: loading every OpenArena team-arena menu, and one frame of the
// main menu (Google Benchmark).
//
//   menus_bench [--benchmark_filter=...] [OpenArena data folder]
//
// Starts the engine headless at 800 x 600 with "Main" linking OpenArena's
// base archives and the team-arena archive, whose ui/menus.txt opens the
// main menu.
//   LoadAllMenus    LoadMenus: defines, both list files, every menu file,
//                   their shader requests and textures (cached after the
//                   first run)
//   DrawMainMenu    the main menu's input and drawing, glFinish included
//   ClearOnly       the same frame without the menu
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench/headless_engine.h"
#include "engine/entities/menus.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/window_state.h"
#include "engine/shell/game_state.h"

namespace fs = std::filesystem;

namespace {

void LoadAllMenus(benchmark::State& state) {
  for (auto _ : state) {
    vx::CloseAllMenus();
    benchmark::DoNotOptimize(vx::LoadMenus());
  }
  state.counters["menus"] = vx::MenuSystem().Count;
  vx::UpdateWorldActive();
}

void ClearOnly(benchmark::State& state) {
  for (auto _ : state) {
    vx::bench::BeginOverlayFrame();
    vx::gl::glFinish();
  }
}

void DrawMainMenu(benchmark::State& state) {
  for (auto _ : state) {
    vx::bench::BeginOverlayFrame();
    vx::DrawMenus();
    vx::gl::glFinish();
  }
  state.counters["open"] = vx::MenuSystem().OpenCount;
}

}  // namespace

BENCHMARK(LoadAllMenus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClearOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DrawMainMenu)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path data = argc > 1 ? argv[1] : "/usr/share/games/openarena";
  const vx::bench::THeadlessEngine engine(
      std::vector<fs::path>{data / "baseoa", data / "missionpack"}, 800, 600, "menubench");
  if (!vx::Window().running || !vx::AnyMenuOpen()) {
    std::fprintf(stderr, "the engine did not start or opened no menu from %s\n", data.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
