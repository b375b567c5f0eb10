// map_file_bench: how fast text maps are parsed and turned into triangles.
//
//   map_file_bench [benchmark options]
//
// Generates a text map in memory: a grid of N box brushes, every third one
// cut by a slanted plane, and a 9 x 9 patch per ten brushes, in the
// editor's layout (about 1.1 KB per brush). Then times
//   Parse      ParseMapText alone;
//   Triangles  BuildMapTriangles on a parsed map;
//   Both       the two passes, as a load runs them.
// Bytes per second are the generated file's; the counters give triangles
// and the map's peak vertex memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/world/brush_geometry.h"
#include "engine/world/map_file.h"

namespace {

std::string Plane(double a, double b, double c, double d) {
  std::ostringstream out;
  out << "  ( " << a << " " << b << " " << c << " " << d
      << " ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"textures/base_wall/concrete\" 0 0 0\n";
  return out.str();
}

std::string Patch(double x, double y) {
  std::ostringstream out;
  out << "{\n patchDef2\n {\n  \"textures/base_trim/pipe\"\n  ( 9 9 0 0 0 )\n  (\n";
  for (int c = 0; c < 9; ++c) {
    out << "   (";
    for (int r = 0; r < 9; ++r)
      out << " ( " << x + c * 8 << " " << y + r * 8 << " " << ((c + r) % 2) * 16 << " " << c * 0.125
          << " " << r * 0.125 << " )";
    out << " )\n";
  }
  out << "  )\n }\n}\n";
  return out.str();
}

std::string GenerateMap(int brushes) {
  std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
  const int side = 64;
  for (int i = 0; i < brushes; ++i) {
    const double x = (i % side) * 80.0, y = (i / side) * 80.0;
    text += "{\n brushDef3\n {\n" + Plane(0, 0, 1, -64) + Plane(0, 0, -1, 0) +
            Plane(1, 0, 0, -(x + 64)) + Plane(-1, 0, 0, x) + Plane(0, 1, 0, -(y + 64)) +
            Plane(0, -1, 0, y);
    if (i % 3 == 0) text += Plane(0.6, 0, 0.8, -(0.6 * (x + 64) + 0.8 * 32));
    text += " }\n}\n";
    if (i % 10 == 0) text += Patch(x, y);
  }
  return text + "}\n";
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void SetCounters(benchmark::State& state, const std::string& text, const vx::TD3Map& map) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["triangles"] = static_cast<double>(map.vertices.size() / 3);
  state.counters["vertexMB"] =
      static_cast<double>(map.vertices.capacity() * sizeof(vx::TD3Vertex)) / (1 << 20);
  state.counters["fileMB"] = static_cast<double>(text.size()) / (1 << 20);
}

void Parse(benchmark::State& state) {
  const std::string text = GenerateMap(static_cast<int>(state.range(0)));
  vx::TD3Map map;
  for (auto _ : state) {
    vx::ParseMapText(Bytes(text), map);
    benchmark::DoNotOptimize(map.objects.data());
  }
  SetCounters(state, text, map);
}

void Triangles(benchmark::State& state) {
  const std::string text = GenerateMap(static_cast<int>(state.range(0)));
  vx::TD3Map map;
  vx::ParseMapText(Bytes(text), map);
  for (auto _ : state) {
    vx::BuildMapTriangles(map);
    benchmark::DoNotOptimize(map.vertices.data());
  }
  SetCounters(state, text, map);
}

void Both(benchmark::State& state) {
  const std::string text = GenerateMap(static_cast<int>(state.range(0)));
  vx::TD3Map map;
  for (auto _ : state) {
    vx::ParseMapText(Bytes(text), map);
    vx::BuildMapTriangles(map);
    benchmark::DoNotOptimize(map.vertices.data());
  }
  SetCounters(state, text, map);
}

}  // namespace

BENCHMARK(Parse)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Triangles)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Both)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
