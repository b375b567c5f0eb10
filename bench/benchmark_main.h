// What the Google Benchmark programs share besides the headless start-up:
// a guard that keeps the console's copy of the log off standard output
// while a benchmark runs, and their main.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/headless_engine.h"
#include "engine/world/bsp_loader.h"

namespace vx::bench {

class TQuietStdout {
 public:
  TQuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~TQuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  TQuietStdout(const TQuietStdout&) = delete;
  TQuietStdout& operator=(const TQuietStdout&) = delete;

 private:
  int saved_ = -1;
};

// Runs the registered benchmarks in a 640 x 480 headless engine on the game
// folder named by VEXLAR_BENCH_GAME (default OpenArena's baseoa); 1 without
// that folder. `tag` names the temporary base folder.
inline int RunHeadlessBenchmarks(int argc, char** argv, const std::string& tag) {
  benchmark::Initialize(&argc, argv);
  const char* gameEnv = std::getenv("VEXLAR_BENCH_GAME");
  const std::filesystem::path game = gameEnv ? gameEnv : "/usr/share/games/openarena/baseoa";
  if (!std::filesystem::exists(game)) {
    std::fprintf(stderr, "no game folder at %s\n", game.c_str());
    return 1;
  }
  std::optional<THeadlessEngine> engine;
  {
    const TQuietStdout quiet;
    engine.emplace(game, 640, 480, tag);
  }
  benchmark::RunSpecifiedBenchmarks();
  {
    const TQuietStdout quiet;
    FreeLevel();
    engine.reset();
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace vx::bench
