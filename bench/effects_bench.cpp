// effects_bench: particles and MD3 models.
//
//   effects_bench [benchmark options]   (environment: VEXLAR_BENCH_GAME)
//
// Starts the engine headless (SDL's offscreen driver, 640 × 480) in a
// temporary base folder whose "Main" links the archives of a game folder
// (default: OpenArena's baseoa), in the model viewer. Then:
//   Particles20000   one frame of a system of 20,000 live particles: drawn,
//                    dead ones re-emitted, all advanced one step (time per
//                    frame, glFinish included);
//   LoadAllMD3       every .md3 of the game's archives added as an instance
//                    (file read, parse, skin textures), then their shaders
//                    loaded, with a new level shader manager each time (cold
//                    texture cache);
//   ParseAllMD3      the same files already in memory, parsed only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "engine/effects/md3_file.h"
#include "engine/effects/models.h"
#include "engine/effects/particles.h"
#include "engine/effects/particles_draw.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/window_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/camera.h"
#include "tests/pk3_entries.h"

namespace fs = std::filesystem;

namespace {

std::filesystem::path GameFolder() {
  const char* game = std::getenv("VEXLAR_BENCH_GAME");
  return game ? game : vxtest::kOpenArenaFolder;
}

// Every .md3 entry of the game's archives, once, with its bytes.
struct ModelFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<ModelFile>& ModelFiles() {
  static std::vector<ModelFile> files = [] {
    std::vector<ModelFile> all;
    std::vector<std::string> seen;
    std::vector<fs::path> archives;
    for (const auto& entry : fs::directory_iterator(GameFolder()))
      if (entry.path().extension() == ".pk3") archives.push_back(entry.path());
    std::sort(archives.begin(), archives.end());
    for (const fs::path& archive : archives)
      vxtest::ForEachArchiveEntry(archive, ".md3",
                                  [&](const std::string& name, const std::vector<uint8_t>& bytes) {
                                    if (std::find(seen.begin(), seen.end(), name) != seen.end())
                                      return;
                                    seen.push_back(name);
                                    all.push_back({name, bytes});
                                  });
    return all;
  }();
  return files;
}

void BM_Particles20000(benchmark::State& state) {
  const std::string script = vx::BaseFolder() + "/Main/bench.particles";
  FILE* out = std::fopen(script.c_str(), "w");
  std::fputs(
      "[Misc]\nAmount=20000\nSize=0.4\n[Life]\nLifeTime=1\nRandom=3\nDecay=0.005\n"
      "[Colours]\nSRed=1\nSGreen=0.5\nERed=0.1\n[Position]\nRandomX=20\nRandomZ=20\n"
      "[Speed]\nX=0.05\nY=0.2\nZ=0.05\nXRND=5\nYRND=2\nZRND=5\nYRED=0.004\n",
      out);
  std::fclose(out);
  vx::ClearParticleSystems();
  vx::Particles.random.Seed(1);
  const int32_t system = vx::CreateParticleSystem(script, 250);
  vx::TParticleSystem& s = vx::Particles.systems[static_cast<size_t>(system)];
  s.Position = {0, 40, 0};
  s.Active = true;
  for (vx::TParticle& p : s.Particles)
    while (!p.Alive) vx::SpawnParticle(s, p);
  vx::Camera()->ViewerMode = true;
  for (auto _ : state) {
    vx::gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    vx::DrawParticleSystems();
    vx::gl::glFinish();
  }
  int alive = 0;
  for (const vx::TParticle& p : s.Particles) alive += p.Alive && p.Life > 0;
  state.counters["particles"] = static_cast<double>(s.Particles.size());
  state.counters["alive_at_end"] = alive;
  vx::ClearParticleSystems();
}

void BM_LoadAllMD3(benchmark::State& state) {
  const std::vector<ModelFile>& files = ModelFiles();
  int loaded = 0;
  {
    const vx::bench::TQuietStdout quiet;
    for (auto _ : state) {
      state.PauseTiming();
      vx::ClearMD3Models();
      vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(vx::BaseFolder() + "/Main/"));
      state.ResumeTiming();
      loaded = 0;
      for (const ModelFile& file : files)
        loaded += vx::AddMD3Model(vx::FindGameFile(file.name)) >= 0;
      vx::LevelShaders()->LoadRequestedShaders();
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["loaded"] = loaded;
  vx::ClearMD3Models();
}

void BM_ParseAllMD3(benchmark::State& state) {
  const std::vector<ModelFile>& files = ModelFiles();
  size_t bytes = 0;
  for (const ModelFile& file : files) bytes += file.bytes.size();
  for (auto _ : state) {
    for (const ModelFile& file : files) {
      vx::TMD3Data model;
      std::string error;
      benchmark::DoNotOptimize(vx::ReadMD3(file.bytes, model, error));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(files.size());
}

BENCHMARK(BM_Particles20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAllMD3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseAllMD3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vx::bench::RunHeadlessBenchmarks(argc, argv, "effects-bench");
}
