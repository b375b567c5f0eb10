// scripts_bench: how fast level scripts are read and run.
//
//   scripts_bench [benchmark options]
//
// Generates a level script in memory: records of ten event blocks with
// eight commands each (waits, accumulators, triggers, music, comments), in
// the game's layout. Then times
//   Parse   LoadLevelScriptText on a script of about N lines (blocks, command
//           parsing and trigger resolution, as a level load runs it);
//   Frame   one RunLevelScripts frame in which N blocks run: pairs of
//           blocks that start each other, each with three accumulator
//           commands and the trigger, so every frame does the same work.
// The host does nothing, so the figures are the scripts' own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/common/log.h"
#include "engine/common/common_host.h"
#include "engine/entities/entities_host.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"

namespace {

// A host with the level loaded and nothing to show; the scripts' log lines
// go nowhere.
struct TQuietHost final : vx::TEntitiesHost {
  bool LevelLoaded() const override { return true; }
  int32_t PlayerFieldOfView() const override { return 45; }
};
TQuietHost quiet;

// A log that drops every line.
struct TQuietLog final : vx::TCommonHost {
  void Mirror(const std::string&) override {}
};
TQuietLog quietLog;

void Quiet() {
  vx::SetEntitiesHost(&quiet);
  vx::SetCommonHost(&quietLog);
}

// About `lines` lines: each record is 2 + 10 x 12 lines.
std::string LevelScript(int64_t lines) {
  std::string text;
  int64_t written = 0;
  for (int record = 0; written < lines; ++record) {
    const std::string name = "entity" + std::to_string(record);
    text += name + "\n{\n";
    for (int block = 0; block < 10; ++block) {
      text += "\ttrigger event" + std::to_string(block) + "\n\t{\n";
      text += "\t\twait 250 // a quarter second\n";
      text += "\t\taccum 0 inc 1\n";
      text += "\t\taccum 0 abort_if_greater_than 100\n";
      text += "\t\taccum 1 bitset 3\n";
      text += "\t\ttrigger " + name + " event" + std::to_string((block + 1) % 10) + "\n";
      text += "\t\tmu_play sound/music/theme\n";
      text += "\t\talertentity door" + std::to_string(block) + "\n";
      text += "\t\twait 100\n";
      text += "\t}\n";
      written += 12;
    }
    text += "}\n";
    written += 3;
  }
  return text;
}

// `pairs` records of two blocks that start each other: once the first is
// active, both run every frame.
std::string BusyScript(int64_t pairs) {
  std::string text;
  for (int64_t p = 0; p < pairs; ++p) {
    const std::string name = "busy" + std::to_string(p);
    for (const char* block : {"a", "b"}) {
      text += std::string(block[0] == 'a' ? name + "\n{\n" : "") + "trigger " + block + "\n{\n" +
              "accum 0 inc 1\naccum 0 abort_if_less_than 0\naccum 1 bitset 2\ntrigger " + name +
              (block[0] == 'a' ? " b" : " a") + "\n}\n";
    }
    text += "}\n";
  }
  return text;
}

void Parse(benchmark::State& state) {
  const std::string text = LevelScript(state.range(0));
  Quiet();
  for (auto _ : state) {
    vx::LoadLevelScriptText(text, {});
    benchmark::DoNotOptimize(vx::EditScripts().Level.Count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  vx::EditScripts() = {};
}

void Frame(benchmark::State& state) {
  const int64_t blocks = state.range(0);
  Quiet();
  vx::LoadLevelScriptText({}, BusyScript(blocks / 2));
  for (vx::TRTCWScripts& record : vx::EditScripts().Level.Items) record.Blocks.at(0).Active = true;
  vx::RunLevelScripts(0.016f);
  int64_t commands = 0;
  for (auto _ : state) {
    vx::RunLevelScripts(0.016f);
    commands += blocks * 4;
  }
  state.counters["blocks run"] = static_cast<double>(blocks);
  state.counters["commands/s"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  vx::EditScripts() = {};
}

}  // namespace

BENCHMARK(Parse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Frame)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
