// bsp_load_bench: how long loading a real level takes, stage by stage.
//
//   bsp_load_bench [benchmark options]   (environment: VEXLAR_BENCH_MAP,
//                                         VEXLAR_BENCH_GAME)
//
// Starts the engine headless (SDL's offscreen driver) in a temporary base
// folder whose "Main" links the archives of a game folder (default:
// OpenArena's baseoa) and loads a level (default ctf_compromise) three ways:
//   Cold      a new level shader manager for every load, so every shader and
//             plain texture is decoded and uploaded again (the first load of
//             a level in a session);
//   Warm      one manager, textures answered from its cache (a reload);
//   Headless  the file already in memory, no GL and no files (the parse,
//             the conversions and the patch tessellation alone).
// After each benchmark the mean time of every loading stage is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/game_fs.h"
#include "engine/shell/application.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/level_life.h"

namespace fs = std::filesystem;

namespace {

std::string MapName() {
  const char* map = std::getenv("VEXLAR_BENCH_MAP");
  return map ? map : "ctf_compromise";
}

// Sums the stage times of every load and prints their means.
class StageTable {
 public:
  void Add(const std::vector<vx::TBSPStageTime>& times) {
    for (const vx::TBSPStageTime& t : times) {
      if (!sums_.count(t.stage)) order_.push_back(t.stage);
      sums_[t.stage] += t.milliseconds;
    }
    ++loads_;
  }
  void Print(const char* title) const {
    if (loads_ == 0) return;
    double total = 0;
    std::printf("\n%s: mean of %d loads of %s, milliseconds per stage\n", title, loads_,
                MapName().c_str());
    for (const std::string& stage : order_) {
      std::printf("  %-26s %9.2f\n", stage.c_str(), sums_.at(stage) / loads_);
      total += sums_.at(stage) / loads_;
    }
    std::printf("  %-26s %9.2f\n\n", "total", total);
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, double> sums_;
  int loads_ = 0;
};

void LoadWithTextures(benchmark::State& state, bool fresh) {
  StageTable table;
  {
    const vx::bench::TQuietStdout quiet;
    for (auto _ : state) {
      if (fresh || !vx::LevelShaders()) {
        state.PauseTiming();
        vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(vx::BaseFolder() + "/Main/"));
        state.ResumeTiming();
      }
      if (!vx::LoadLevelNow(MapName())) {
        state.SkipWithError("the level did not load");
        break;
      }
      table.Add(vx::Level()->stageTimes);
    }
  }
  table.Print(fresh ? "Cold" : "Warm");
}

void BM_LoadCold(benchmark::State& state) { LoadWithTextures(state, true); }
void BM_LoadWarm(benchmark::State& state) { LoadWithTextures(state, false); }

void BM_LoadHeadless(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  if (!vx::fs::ReadFile(vx::FindGameFile("/maps/" + MapName() + ".bsp"), bytes)) {
    state.SkipWithError("the level file was not found");
    return;
  }
  StageTable table;
  {
    const vx::bench::TQuietStdout quiet;
    const vx::TBSPLoadOptions headless{false, false, false};
    for (auto _ : state) {
      vx::TQuake3BSP level;
      if (!level.LoadBSPFromMemory(bytes, "maps/" + MapName() + ".bsp", headless)) {
        state.SkipWithError("the level did not load");
        break;
      }
      table.Add(level.stageTimes);
    }
  }
  table.Print("Headless");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadHeadless)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return vx::bench::RunHeadlessBenchmarks(argc, argv, "bsp-bench");
}
