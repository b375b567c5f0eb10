// Sound engine costs, through OpenAL Soft's loopback device (the mix is
// computed in this thread, as a device's mixer thread would):
//   BM_UpdateSound64   the per-frame step with 64 playing positioned channels
//   BM_Mix64           mixing one 60 Hz frame (735 frames at 44100 Hz) of them
//   BM_LoadOgg         loading OpenArena's music/OA06.ogg (1 MB) from its pk3 as
//                      music (decoded while it plays)
//   BM_DecodeOgg       decoding that whole file at once, as a sound effect is
// "core%@60" is the share of one core the step takes at 60 frames per second.
// Run: build/sound_bench
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/media/sound_engine.h"
#include "engine/platform/audio_device.h"

namespace {

constexpr int kChannels = 64;
constexpr int kFramesPer60Hz = 44100 / 60;
const std::string kOggInPk3 = "/usr/share/games/openarena/baseoa/music/OA06.ogg";

// One second of noise-like tone, mono, as a WAV file in memory.
std::vector<uint8_t> ToneWav() {
  const int frames = 44100;
  std::vector<uint8_t> wav = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                              't',  ' ',  16,  0,   0, 0, 1,  0, 1,   0,   0x44, 0xAC, 0,   0,
                              0x88, 0x58, 1,   0,   2, 0, 16, 0, 'd', 'a', 't',  'a'};
  const uint32_t size = frames * 2;
  for (int i = 0; i < 4; ++i) wav.push_back((size >> (8 * i)) & 0xFF);
  const uint32_t riff = 36 + size;
  for (int i = 0; i < 4; ++i) wav[4 + i] = (riff >> (8 * i)) & 0xFF;
  for (int f = 0; f < frames; ++f) {
    const auto v = static_cast<int16_t>(8000 * std::sin(f * 0.0627) + 3000 * std::sin(f * 0.31));
    wav.push_back(v & 0xFF);
    wav.push_back((v >> 8) & 0xFF);
  }
  return wav;
}

// An engine on the loopback device with 64 looping sounds around the listener.
std::unique_ptr<vx::TSoundEngine> SixtyFourChannels() {
  auto engine = std::make_unique<vx::TSoundEngine>(vx::TSoundOptions{"", true});
  if (!engine->Initialised()) return nullptr;
  const std::vector<uint8_t> wav = ToneWav();
  const int32_t sample = engine->LoadSampleFromMemory(-1, "tone.wav", wav, true, true);
  for (int i = 0; i < kChannels; ++i) {
    const float angle = i * 0.1f;
    engine->Play(-1, sample,
                 vx::Vec3{std::cos(angle) * (50.0f + 12.0f * i), 0.0f,
                          std::sin(angle) * (50.0f + 12.0f * i)},
                 true);
  }
  engine->UpdateSound({});
  return engine;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// CPU seconds per iteration × 60 frames × 100 %.
void SetCoreShare(benchmark::State& state, double cpuSeconds) {
  if (state.iterations() > 0)
    state.counters["core%@60"] = cpuSeconds / state.iterations() * 60.0 * 100.0;
}

void BM_UpdateSound64(benchmark::State& state) {
  auto engine = SixtyFourChannels();
  if (!engine) return state.SkipWithError("no OpenAL loopback device");
  vx::TSoundFrame frame;
  float t = 0.0f;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    t += 0.01f;
    frame.listener = {std::sin(t) * 100.0f, 0.0f, std::cos(t) * 100.0f};  // moves every frame
    frame.forward = {std::cos(t), 0.0f, -std::sin(t)};
    engine->UpdateSound(frame);
  }
  SetCoreShare(state, ThreadSeconds() - start);
}
BENCHMARK(BM_UpdateSound64);

void BM_Mix64(benchmark::State& state) {
  auto engine = SixtyFourChannels();
  if (!engine) return state.SkipWithError("no OpenAL loopback device");
  std::vector<int16_t> pcm;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    vx::audio::RenderLoopback(pcm, kFramesPer60Hz);
    benchmark::DoNotOptimize(pcm.data());
  }
  SetCoreShare(state, ThreadSeconds() - start);
}
BENCHMARK(BM_Mix64);

// Loads the track over and over, as music (decoded while it plays) or whole.
void LoadOggLoop(benchmark::State& state, bool asMusic) {
  if (!std::filesystem::exists("/usr/share/games/openarena/baseoa/pak6-patch088.pk3"))
    return state.SkipWithError("openarena-088-data not installed");
  vx::TSoundEngine engine(vx::TSoundOptions{"", true});
  if (!engine.Initialised()) return state.SkipWithError("no OpenAL loopback device");
  for (auto _ : state) {
    const int32_t slot = asMusic ? engine.LoadMusicSample(-1, kOggInPk3, true)
                                 : engine.LoadSample(-1, kOggInPk3, true, false);
    if (slot < 0) return state.SkipWithError("load failed");
    state.PauseTiming();
    engine.ResetSounds();
    state.ResumeTiming();
  }
}

void BM_LoadOgg(benchmark::State& state) { LoadOggLoop(state, true); }
void BM_DecodeOgg(benchmark::State& state) { LoadOggLoop(state, false); }
BENCHMARK(BM_LoadOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
