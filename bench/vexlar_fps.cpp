// vexlar_fps: frames per second of the world renderer on a real level.
//
//   vexlar_fps <map> <width> <height> <x> <y> <z> <yaw> <frames> [game folder] [picture]
//
// Starts the engine headless (SDL's offscreen driver; SDL_VIDEODRIVER=x11
// draws into a window of $DISPLAY instead, every frame shown) in a
// temporary base folder whose "Main" links the archives of the game folder (default:
// OpenArena's baseoa), loads the level, stands the player (the centre of
// the player box; the eye is 22.5 units higher) at (x, y, z) with the view
// at `yaw` degrees - both in the level file's own coordinates (z up, yaw 0 =
// +x, counter-clockwise seen from above); "spawn" as x keeps the player
// start - and turns the view once around in `frames` frames, each cleared,
// drawn and swapped as the engine's idle loop does. Collision is off so that
// the view stays where it was put. Prints the load time, the CPU time of all
// threads (a steadier measure on a shared machine), one line
// "frames N seconds S fps F" and the spread of the frame times ("frame ms
// median M p99 P worst W", and how many after the first second took more
// than 3x the median), of the wall clock and of the CPU time of all threads
// ("frame cpu ms": the work a frame took, which the load of a shared
// machine blurs far less). With a picture path (".jpg" or ".ppm") a frame
// at the start yaw is written there first, outside the timing, with the
// clock pinned as the golden pictures pin it (animated shaders in the same
// phase on every run, so two builds' pictures can be compared).
//
// Environment: VEXLAR_FPS_LINES runs console lines after the load
// (separated by ';', e.g. "Cg_Fog 0"); VEXLAR_FPS_PER_FACE=1 draws face by
// face (the reference drawing); VEXLAR_FPS_NO_PREPASS=1 leaves out the depth
// pre-pass; VEXLAR_FPS_SKY_WHOLE=1 draws the sky over the whole view, not
// only where sky faces are; VEXLAR_FPS_SKY_UNFOLDED=1 draws the sky's stages
// pass by pass; VEXLAR_FPS_PITCH=D looks D degrees below the horizon
// (negative: above); VEXLAR_FPS_WARMUP=N turns once around in N untimed frames first
// (and, under callgrind, zeroes the counts after them: instructions per frame
// are a measure this shared machine cannot blur); VEXLAR_FPS_FINISH=1 waits
// with glFinish before each swap, so that every frame is drawn whole (a
// software rasterizer skips the pixels of a frame nobody waits for or shows:
// an offscreen run needs it to count real frames).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VEXLAR_ZERO_COUNTS() CALLGRIND_ZERO_STATS
#else
#define VEXLAR_ZERO_COUNTS() ((void)0)
#endif

#include "bench/headless_engine.h"
#include "engine/console/console.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/hires_timer.h"
#include "engine/platform/platform.h"
#include "engine/shell/application.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "engine/shell/screenshot.h"
#include "engine/world/camera.h"
#include "engine/world/sky.h"
#include "engine/world/world_render.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// CPU seconds of every thread of the process: on a busy machine this tells
// the work a frame costs better than the wall clock does.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The frame times' spread: median, 99th percentile (nearest rank), worst,
// and the number of frames longer than three medians (a hitch) among those
// after the first `settle` (the first second, when the driver may still be
// building the programs of views it has not drawn yet).
void PrintFrameTimes(const char* label, const std::vector<double>& ms, size_t settle) {
  if (ms.empty()) return;
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  const size_t rank99 = (99 * n + 99) / 100;  // ceil(0.99 n), at least 1
  const auto hitches = std::count_if(ms.begin() + static_cast<std::ptrdiff_t>(std::min(settle, n)),
                                     ms.end(), [&](double t) { return t > 3.0 * median; });
  std::printf("%s median %.2f p99 %.2f worst %.2f, over 3x median after 1 s %lld\n", label, median,
              sorted[rank99 - 1], sorted.back(), static_cast<long long>(hitches));
}

// The window's events, handled as the engine's idle loop does, so that a
// window on a desktop stays answered (nothing comes on the offscreen driver).
void HandleWindowEvents() {
  vx::platform::Event event;
  while (vx::platform::PollEvent(event))
    if (event.type != vx::platform::EventType::Quit) vx::GLWindowProc(event);
}

bool WriteJpeg(const std::string& path) {
  const int w = vx::Window().width, h = vx::Window().height;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3), rows(pixels.size());
  vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  vx::gl::glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  for (int y = 0; y < h; ++y)
    std::copy_n(&pixels[static_cast<size_t>(h - 1 - y) * w * 3], static_cast<size_t>(w) * 3,
                &rows[static_cast<size_t>(y) * w * 3]);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ppm") == 0) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rows.data()),
              static_cast<std::streamsize>(rows.size()));
    return true;
  }
  std::vector<uint8_t> jpeg;
  if (!vx::EncodeJpeg(rows, w, h, 95, jpeg)) return false;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9) {
    std::fprintf(stderr,
                 "usage: %s <map> <width> <height> <x> <y> <z> <yaw> <frames> [game folder] "
                 "[screenshot.jpg|.ppm]\n",
                 argv[0]);
    return 2;
  }
  const std::string map = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  // "spawn" as x keeps the player start the level load chose.
  const bool atSpawn = std::string(argv[4]) == "spawn";
  float x = std::strtof(argv[4], nullptr), y = std::strtof(argv[5], nullptr),
        z = std::strtof(argv[6], nullptr), yaw = std::strtof(argv[7], nullptr);
  const int frames = std::max(1, std::atoi(argv[8]));
  const fs::path game = argc > 9 ? argv[9] : "/usr/share/games/openarena/baseoa";
  const std::string screenshot = argc > 10 ? argv[10] : "";

  // No sound device, as the other engine's benchmark runs (s_initsound 0):
  // a device's mixer runs on its own thread by the wall clock, and under
  // callgrind, where a frame lasts seconds, it was a third of the count.
  const vx::bench::THeadlessEngine engine(game, width, height, "fps", /*sound=*/false);
  int status = 0;
  if (!engine.Started()) {
    std::fprintf(stderr, "the engine did not start\n");
    status = 1;
  } else {
    if (!vx::LevelShaders()) vx::CreateShaderManagers();
    const Clock::time_point loadStart = Clock::now();
    vx::RequestMapChange(map);
    vx::LoadMap();
    const double loadSeconds = Seconds(loadStart);
    if (!vx::World().mapLoaded) {
      std::fprintf(stderr, "%s did not load\n", map.c_str());
      status = 1;
    } else {
      std::printf("load %s %.3f s\n", map.c_str(), loadSeconds);
      // Console lines from VEXLAR_FPS_LINES (separated by ';') run after the
      // load, e.g. "Cg_Fog 0" to measure a frame without fog passes.
      if (const char* lines = std::getenv("VEXLAR_FPS_LINES"); lines && vx::Console()) {
        std::string all = lines;
        for (size_t at = 0; at <= all.size();) {
          const size_t end = std::min(all.find(';', at), all.size());
          if (end > at) vx::Console()->Execute(all.substr(at, end - at));
          at = end + 1;
        }
      }
      // VEXLAR_FPS_PER_FACE=1 draws face by face (the reference drawing).
      vx::SetPerFaceRendering(std::getenv("VEXLAR_FPS_PER_FACE") != nullptr);
      // VEXLAR_FPS_NO_PREPASS=1 leaves out the depth pre-pass.
      vx::SetDepthPrepass(std::getenv("VEXLAR_FPS_NO_PREPASS") == nullptr);
      vx::SetSkyClipToArea(std::getenv("VEXLAR_FPS_SKY_WHOLE") == nullptr);
      vx::SetSkyFoldStages(std::getenv("VEXLAR_FPS_SKY_UNFOLDED") == nullptr);
      vx::TCamera& camera = *vx::Camera();
      vx::SetCollisionOn(false);
      if (vx::Console()) vx::Console()->open = false;
      // The player's box centre at the point; the eye is above it.
      if (atSpawn) {
        x = camera.Position.x, y = -camera.Position.z, z = camera.Position.y;
        std::printf("spawn %.1f %.1f %.1f\n", x, y, z);
      }
      camera.Position = {x, z, -y};
      camera.Velocity = {};
      const char* pitch = std::getenv("VEXLAR_FPS_PITCH");
      camera.Pitch = pitch ? static_cast<float>(std::atof(pitch)) : 0.0f;
      const float startYaw = vx::MapAngleToYaw(yaw);
      // VEXLAR_FPS_FINISH=1: every frame drawn whole before its swap.
      const bool finish = std::getenv("VEXLAR_FPS_FINISH") != nullptr;
      const auto drawFrame = [&](int i, int n) {
        HandleWindowEvents();
        camera.Yaw = startYaw + 360.0f * static_cast<float>(i) / static_cast<float>(n);
        camera.Position = {x, z, -y};
        vx::ClearFrameBuffers();
        vx::RenderFrame();
      };
      const auto swapFrame = [&] {
        if (finish) vx::gl::glFinish();
        vx::platform::SwapGLWindow();
      };
      if (!screenshot.empty()) {
        vx::Timer()->elapsed = 0.0;
        vx::Timer()->fixedStep = 0.02;
        drawFrame(0, frames);
        vx::Timer()->fixedStep = 0.0;
        WriteJpeg(screenshot);
        swapFrame();
      }
      // VEXLAR_FPS_WARMUP=N turns the view once around in N frames first, so
      // the driver has built every program the timed frames need; under
      // callgrind the counts start after it.
      if (const char* warm = std::getenv("VEXLAR_FPS_WARMUP")) {
        const int n = std::max(1, std::atoi(warm));
        for (int i = 0; i < n; ++i) {
          drawFrame(i, n);
          swapFrame();
        }
        vx::gl::glFinish();
        VEXLAR_ZERO_COUNTS();
      }
      const Clock::time_point start = Clock::now();
      const double cpuStart = ProcessCpuSeconds();
      int64_t facesDrawn = 0, savedBinds = 0;
      std::vector<double> frameMs, frameCpuMs;
      frameMs.reserve(static_cast<size_t>(frames));
      frameCpuMs.reserve(static_cast<size_t>(frames));
      Clock::time_point frameStart = start;
      double frameCpuStart = cpuStart;
      for (int i = 0; i < frames; ++i) {
        drawFrame(i, frames);
        facesDrawn += vx::RenderCounters().facesDrawn;
        savedBinds += vx::RenderCounters().savedBindCalls;
        swapFrame();
        const Clock::time_point frameEnd = Clock::now();
        const double frameCpuEnd = ProcessCpuSeconds();
        frameMs.push_back(std::chrono::duration<double, std::milli>(frameEnd - frameStart).count());
        frameCpuMs.push_back(1000.0 * (frameCpuEnd - frameCpuStart));
        frameStart = frameEnd;
        frameCpuStart = frameCpuEnd;
      }
      vx::gl::glFinish();
      const double seconds = Seconds(start);
      const double cpu = ProcessCpuSeconds() - cpuStart;
      std::printf("cpu %.3f s (%.1f ms per frame)\n", cpu, 1000.0 * cpu / frames);
      std::printf("frames %d seconds %.3f fps %.2f\n", frames, seconds, frames / seconds);
      size_t settle = 0;
      for (double elapsed = 0.0; settle < frameMs.size() && elapsed < 1000.0; ++settle)
        elapsed += frameMs[settle];
      PrintFrameTimes("frame ms", frameMs, settle);
      PrintFrameTimes("frame cpu ms", frameCpuMs, settle);
      // The HUD's counters summed over the frames.
      std::printf("hud faces %lld saved binds %lld\n", static_cast<long long>(facesDrawn),
                  static_cast<long long>(savedBinds));
      std::printf("gl state %lld set %lld skipped\n",
                  static_cast<long long>(vx::GLStateCache().driverCalls),
                  static_cast<long long>(vx::GLStateCache().skippedCalls));
    }
  }
  return status;
}
