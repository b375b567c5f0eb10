// entities_bench: what the level entities cost.
//
//   entities_bench [benchmark options]   (environment: VEXLAR_BENCH_MAP,
//                                         VEXLAR_BENCH_GAME)
//
// Starts the engine headless (headless_engine.h) and, on a level (default
// oa_thor, OpenArena's level with the most entities):
//   Frame              one frame of entity work with the player at the level
//                      start: the blocking test of the player move, the
//                      trigger touches, the timers and movers, and the list of
//                      movers to draw;
//   LoadWithEntities   the headless load of the level file from memory, with
//                      the entities spawned;
//   LoadWithout        the same load with spawning switched off (the load as
//                      it was before the entities).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/entities/entities.h"
#include "engine/platform/game_fs.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/world/world_host.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"

namespace {

std::string MapName() {
  const char* map = std::getenv("VEXLAR_BENCH_MAP");
  return map ? map : "oa_thor";
}

const vx::TBSPLoadOptions kHeadless{false, false, false};

bool ReadLevel(std::vector<uint8_t>& bytes) {
  return vx::fs::ReadFile(vx::FindGameFile("/maps/" + MapName() + ".bsp"), bytes);
}

void BM_Frame(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  if (!ReadLevel(bytes)) {
    state.SkipWithError("the level file was not found");
    return;
  }
  {
    const vx::bench::TQuietStdout quiet;
    vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
    if (!vx::EditLevel()->LoadBSPFromMemory(bytes, "maps/" + MapName() + ".bsp", kHeadless)) {
      state.SkipWithError("the level did not load");
      return;
    }
  }
  vx::Vec3 start;
  float angle = 0.0f;
  vx::EditLevel()->GetSpawnPoint(start, angle);
  vx::Camera()->Position = start;
  vx::Timer()->frameTime = 1.0 / 60.0;
  std::vector<vx::TMoverDraw> draws;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vx::IsBlocked(start, start, {8.0f, 45.0f, 8.0f}));
    vx::RunEntityFrame();
    draws.clear();
    vx::CollectMoverDraws(start, draws);
    benchmark::DoNotOptimize(draws.data());
  }
  state.counters["entities"] = static_cast<double>(vx::EditLevel()->entities.size());
  state.counters["movers"] =
      static_cast<double>(vx::LevelEntities() ? vx::LevelEntities()->EntityObjects.size() : 0);
}

// The engine's world host with the entities' spawning left out (the load as
// it was before the entities): the load's other steps still reach the engine.
class TWithoutSpawning final : public vx::TWorldHost {
 public:
  explicit TWithoutSpawning(vx::TWorldHost& engine) : engine_(engine) {}
  void LoadScriptsOfLevel(const std::string& aiPath) override {
    engine_.LoadScriptsOfLevel(aiPath);
  }
  void StartPlayerOfLevel() override { engine_.StartPlayerOfLevel(); }
  void ShowLoadingProgress(float percent) override { engine_.ShowLoadingProgress(percent); }

 private:
  vx::TWorldHost& engine_;
};

void Load(benchmark::State& state, bool spawn) {
  std::vector<uint8_t> bytes;
  if (!ReadLevel(bytes)) {
    state.SkipWithError("the level file was not found");
    return;
  }
  vx::TWorldHost& engine = vx::WorldHost();
  TWithoutSpawning withoutSpawning(engine);
  if (!spawn) vx::SetWorldHost(&withoutSpawning);
  {
    const vx::bench::TQuietStdout quiet;
    for (auto _ : state) {
      vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
      if (!vx::EditLevel()->LoadBSPFromMemory(bytes, "maps/" + MapName() + ".bsp", kHeadless)) {
        state.SkipWithError("the level did not load");
        break;
      }
    }
  }
  vx::SetWorldHost(&engine);
}

void BM_LoadWithEntities(benchmark::State& state) { Load(state, true); }
void BM_LoadWithout(benchmark::State& state) { Load(state, false); }

BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadWithEntities)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoadWithout)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return vx::bench::RunHeadlessBenchmarks(argc, argv, "entities-bench");
}
