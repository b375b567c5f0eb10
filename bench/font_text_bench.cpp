// font_text_bench: the cost of 2,000 characters of bitmap-font text per
// frame on this machine's renderer (Google Benchmark).
//
//   font_text_bench [--benchmark_filter=...] [game folder with the fonts]
//
// Starts the engine headless (SDL's offscreen driver) at 800 x 600 in a
// temporary base folder whose "Main" links OpenArena's archives and the
// team-arena archive with the fonts. Each iteration is one frame's worth of
// text: the colour buffer is cleared, the window projection set, the text
// drawn and glFinish waits for the renderer, so the time includes the
// rasterising. ClearOnly is the same frame without text: the difference is
// what the text costs.
//   Strings         40 lines of 50 characters, one call per line
//   Characters      2,000 single-character draws (a per-character fade)
//   TextSystems     40 active 50-character messages through DrawTextSystems
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/media/font_list.h"
#include "engine/media/text_system.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/gl_window.h"
#include "bench/headless_engine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 40;
constexpr int kLineLength = 50;

const std::string& Line() {
  static const std::string line = [] {
    std::string text;
    for (int i = 0; i < kLineLength; ++i) text += static_cast<char>('A' + (i * 7) % 58);
    return text;
  }();
  return line;
}

void ClearOnly(benchmark::State& state) {
  for (auto _ : state) {
    vx::bench::BeginOverlayFrame();
    vx::gl::glFinish();
  }
}

void Strings(benchmark::State& state) {
  const int32_t font = vx::FindFont(16);
  for (auto _ : state) {
    vx::bench::BeginOverlayFrame();
    for (int i = 0; i < kLines; ++i)
      vx::DrawFontText(Line(), {1, 1, 1}, font, 4.0f, 14.0f + 14.0f * i, 0.5f, 0.5f, 1.0f);
    vx::gl::glFinish();
  }
  state.counters["chars"] = kLines * kLineLength;
}

void Characters(benchmark::State& state) {
  const int32_t font = vx::FindFont(16);
  for (auto _ : state) {
    vx::bench::BeginOverlayFrame();
    for (int i = 0; i < kLines; ++i)
      for (int c = 0; c < kLineLength; ++c)
        vx::DrawFontChar(static_cast<uint8_t>(Line()[c]), {1, 1, 1}, font, 4.0f + 15.0f * c,
                         14.0f + 14.0f * i, 0.5f, 0.5f, 1.0f);
    vx::gl::glFinish();
  }
  state.counters["chars"] = kLines * kLineLength;
}

void TextSystems(benchmark::State& state) {
  vx::ClearTextSystems();
  vx::TTextType type;
  type.Alignment = vx::kTextStartsAtX;
  type.FontSize = 16;
  type.FontScale = 0.5f;
  type.FadeInTime = 0.0f;
  type.HoldTime = 1e9f;
  vx::AddTextType(type);
  for (int i = 0; i < kLines; ++i) {
    vx::TTextSystem& s = *vx::TextSystemAt(vx::AddTextSystem());
    vx::TextTypeAt(0)->PosY = 10.0f + 11.0f * i;
    vx::SetupTextSystem(s, Line(), 0);
    s.Active = true;
  }
  vx::UpdateTextSystems(0.01f);
  for (auto _ : state) {
    vx::bench::BeginOverlayFrame();
    vx::UpdateTextSystems(0.01f);
    vx::DrawTextSystems();
    vx::gl::glFinish();
  }
  state.counters["chars"] = kLines * kLineLength;
  vx::ClearTextSystems();
}

}  // namespace

BENCHMARK(ClearOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Strings)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Characters)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TextSystems)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path data = argc > 1 ? argv[1] : "/usr/share/games/openarena";
  const vx::bench::THeadlessEngine engine(
      std::vector<fs::path>{data / "baseoa", data / "missionpack"}, 800, 600, "fontbench");
  int status = 0;
  if (!vx::Window().running || vx::Fonts().empty()) {
    std::fprintf(stderr, "the engine did not start or found no fonts under %s\n", data.c_str());
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  return status;
}
