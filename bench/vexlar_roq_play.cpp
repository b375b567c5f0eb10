// vexlar_roq_play: what playing a RoQ video costs the engine besides drawing.
//
//   vexlar_roq_play [video] [seconds] [game folder]
//
// Starts the engine headless (SDL's offscreen driver) in a temporary base
// folder whose "Main" links the archives of the game folder (default:
// OpenArena's baseoa), opens the video (default "idlogo", found like
// "playroq" finds it) as a looping, not full-screen cinematic with its
// sound, and advances the cinematics `seconds` (default 10) of video time
// at the video's own frame rate: every step decodes one picture and uploads
// it with its mipmaps, hands the step's sound to the stream, runs the sound
// engine's step and mixes the step's share of the sound on OpenAL Soft's
// loopback device (in-process, where a sound card's mixer would run on its
// own thread); nothing is drawn. Prints the CPU time per picture and the
// share of one core that playing at the video's frame rate takes, with the
// sound's part, then "frames N seconds S fps F" for the steps alone.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/headless_engine.h"
#include "engine/media/cinematics.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/application.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"

namespace fs = std::filesystem;

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "idlogo";
  const double videoSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const fs::path game = argc > 3 ? argv[3] : "/usr/share/games/openarena/baseoa";

  const vx::bench::THeadlessEngine engine(game, 640, 480, "roq-play");
  int status = 0;
  const std::string path = vx::Window().running ? vx::FindCinematicFile(name) : "";
  vx::TRoQVideo* video = path.empty() ? nullptr : vx::CinematicAt(vx::OpenCinematic(path, false));
  // The sound renders in-process, so that its cost is counted here (the
  // engine's own device is closed first: there is one device at a time).
  vx::StopSoundEngine();
  vx::StartSoundEngine(vx::TSoundOptions{"", true});
  if (!vx::Window().running || !vx::Timer() || !video || !vx::StartCinematicSound(*video, false)) {
    std::fprintf(stderr, "%s: the engine did not start or the video did not open\n", name.c_str());
    status = 1;
  } else {
    video->playing = 1;
    video->loop = true;
    const double fps = video->decoder.FramesPerSecond();
    const int steps = std::max(1, static_cast<int>(videoSeconds * fps));
    std::printf("%s: %ux%u at %.0f fps\n", path.c_str(), video->decoder.Width(),
                video->decoder.Height(), fps);
    const int mixFrames = static_cast<int>(vx::audio::kMixRate / fps);
    std::vector<int16_t> mix;
    vx::TSoundFrame frame;
    double soundCpu = 0.0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    for (int i = 0; i < steps; ++i) {
      vx::Timer()->frameTime = 1.0 / fps;
      vx::DrawCinematics();
      const double soundStart = ProcessCpuSeconds();
      vx::SoundEngine()->UpdateSound(frame);
      vx::audio::RenderLoopback(mix, mixFrames);
      soundCpu += ProcessCpuSeconds() - soundStart;
    }
    vx::gl::glFinish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::printf("cpu %.3f s (%.2f ms per picture): %.1f%% of one core at %.0f fps\n", cpu,
                1000.0 * cpu / steps, 100.0 * cpu / steps * fps, fps);
    std::printf("  of which sound (stream step and mixing): %.2f ms per picture, %.1f%%\n",
                1000.0 * soundCpu / steps, 100.0 * soundCpu / steps * fps);
    std::printf("frames %d seconds %.3f fps %.1f\n", steps, seconds, steps / seconds);
  }
  return status;
}
