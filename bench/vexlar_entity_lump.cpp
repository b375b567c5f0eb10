// vexlar_entity_lump: the memory a large entity lump costs.
//
//   vexlar_entity_lump [spawn points] [lump megabytes] [map]
//
// Starts the engine headless (headless_engine.h) on OpenArena's baseoa,
// takes the level (default oa_dm1) and replaces its entity lump with one of
// `spawn points` player starts (default 300,000) padded with a comment key
// to `lump megabytes` (default 50). Prints the peak resident memory of the
// entity text parsed alone and of the whole headless level load with the
// entities spawned, each over the resident memory before it, and per
// megabyte of lump.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchmark_main.h"
#include "bench/headless_engine.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/world/bsp_entities.h"
#include "engine/world/bsp_file.h"
#include "engine/world/bsp_loader.h"

namespace {

// Resident memory and its peak since the last reset, in MB.
double StatusMegabytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, length, key) == 0) return std::atof(line.c_str() + length + 1) / 1024.0;
  return 0.0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string MakeLump(long spawnPoints, long megabytes) {
  const size_t target = static_cast<size_t>(megabytes) * 1024 * 1024;
  const size_t perBlock = spawnPoints > 0 ? target / static_cast<size_t>(spawnPoints) : 0;
  std::string lump = "{\n\"classname\" \"worldspawn\"\n}\n";
  lump.reserve(target + 4096);
  char head[160];
  for (long i = 0; i < spawnPoints; ++i) {
    const int n =
        std::snprintf(head, sizeof head,
                      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"%ld %ld 64\"\n"
                      "\"angle\" \"%ld\"\n",
                      i % 2000, i / 2000, i % 360);
    lump.append(head, static_cast<size_t>(n));
    const size_t used = static_cast<size_t>(n) + 18;  // the comment's key, quotes and "}\n"
    lump += "\"_comment\" \"";
    if (perBlock > used) lump.append(perBlock - used, 'x');
    lump += "\"\n}\n";
  }
  lump.push_back('\0');
  return lump;
}

// The level file with its entity lump replaced by `lump`, appended at the end.
std::vector<uint8_t> WithEntityLump(std::vector<uint8_t> bsp, const std::string& lump) {
  const size_t offset = (bsp.size() + 3) & ~size_t{3};
  bsp.resize(offset);
  bsp.insert(bsp.end(), lump.begin(), lump.end());
  const int32_t entry[2] = {static_cast<int32_t>(offset), static_cast<int32_t>(lump.size())};
  std::memcpy(bsp.data() + vx::bsp::kHeaderSize + vx::bsp::kLumpEntities * 8, entry, sizeof entry);
  return bsp;
}

}  // namespace

int main(int argc, char** argv) {
  const long spawnPoints = argc > 1 ? std::atol(argv[1]) : 300000;
  const long megabytes = argc > 2 ? std::atol(argv[2]) : 50;
  const std::string map = argc > 3 ? argv[3] : "oa_dm1";
  std::optional<vx::bench::THeadlessEngine> engine;
  {
    const vx::bench::TQuietStdout quiet;
    engine.emplace("/usr/share/games/openarena/baseoa", 320, 240, "entity-lump");
  }
  if (!engine->Started()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  std::vector<uint8_t> original;
  if (!vx::fs::ReadFile(vx::FindGameFile("/maps/" + map + ".bsp"), original)) {
    std::fprintf(stderr, "no level %s\n", map.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  {
    const std::string lump = MakeLump(spawnPoints, megabytes);
    bytes = WithEntityLump(std::move(original), lump);
    std::printf("entity lump: %ld spawn points, %.1f MB\n", spawnPoints,
                static_cast<double>(lump.size()) / (1024.0 * 1024.0));
  }
  const double lumpMB = static_cast<double>(megabytes);

  double before = StatusMegabytes("VmRSS:");
  ResetPeak();
  {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    int32_t entry[2];
    std::memcpy(entry, bytes.data() + vx::bsp::kHeaderSize, sizeof entry);
    const vx::TEntityText parsed =
        vx::ParseEntities(std::string_view(text + entry[0], static_cast<size_t>(entry[1])));
    std::printf(
        "parse: %zu entities, %zu spawn points; peak %.1f MB over %.1f MB before "
        "(%.1f MB per MB of lump)\n",
        parsed.entities.size(), parsed.spawnPoints.size(), StatusMegabytes("VmHWM:") - before,
        before, (StatusMegabytes("VmHWM:") - before) / lumpMB);
  }

  before = StatusMegabytes("VmRSS:");
  ResetPeak();
  bool loaded = false;
  {
    const vx::bench::TQuietStdout quiet;
    vx::EditLevelState().level = std::make_unique<vx::TQuake3BSP>();
    loaded =
        vx::EditLevel()->LoadBSPFromMemory(bytes, "maps/" + map + ".bsp", {false, false, false});
  }
  const double peak = StatusMegabytes("VmHWM:") - before;
  std::printf(
      "level load%s: %zu entities; peak %.1f MB over %.1f MB before (%.1f MB per MB of "
      "lump), %.1f MB kept\n",
      loaded ? "" : " FAILED", vx::EditLevel()->entities.size(), peak, before, peak / lumpMB,
      StatusMegabytes("VmRSS:") - before);
  {
    const vx::bench::TQuietStdout quiet;
    vx::FreeLevel();
    engine.reset();
  }
  return loaded ? 0 : 1;
}
