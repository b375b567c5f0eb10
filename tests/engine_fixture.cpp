// The headless engine fixture.
#include "tests/engine_fixture.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "engine/console/console.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/application.h"
#include "engine/shell/frame.h"
#include "engine/shell/gl_window.h"

namespace vxtest {

namespace fs = std::filesystem;

// Gives each test an engine of its own in a throwaway folder and drives it through the shell's
// calls. Settings and game folders are written below `base` before `Start`, which hands that
// folder to the engine; frames, console lines and pixel reads follow. `stopped` is shared by
// `Start`, `Stop` and `TearDown`, so shut-down runs once for each start. `RunProgram` stands
// apart: it runs the built executable as a child process and talks to it through files.
void EngineTest::SetUp() {
  std::random_device random;
  base = fs::temp_directory_path() /
         ("vexlar-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  fs::create_directories(base);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("VEXLAR_NO_DIALOGS", "1", 1);
}

// The engine stops before its folder is deleted. The error-code overload keeps a failed deletion
// from throwing.
void EngineTest::TearDown() {
  Stop();
  std::error_code ignored;
  fs::remove_all(base, ignored);
}

void EngineTest::WriteFile(const std::string& relative, const std::string& content) const {
  const fs::path path = base / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void EngineTest::WriteSettings(const std::string& fullScreen, int width, int height) const {
  WriteFile("Settings.ini", "[Display]\nWidth=" + std::to_string(width) + "\nHeight=" +
                                std::to_string(height) + "\nFullScreen=" + fullScreen + "\n");
}

// An empty `gameName` falls back to the folder's name: "Mod" alone gives Mod/liblist.gam with
// Game=Mod.
void EngineTest::MakeGameFolder(const std::string& name, const std::string& gameName) const {
  WriteFile(name + "/liblist.gam", "[Main]\nGame=" + (gameName.empty() ? name : gameName) + "\n");
}

namespace {

// Keeps every shared object loaded for the life of the process. The GL
// driver is unloaded at shut-down, and allocations it keeps for the process
// would then be reported as leaks from an unknown module that no
// suppression can name; pinned, they are reported under the driver's name.
void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The main program is listed with an empty name and is skipped. RTLD_NOLOAD loads nothing
        // new; it only lets RTLD_NODELETE be added to a library already present.
        if (info->dlpi_name && info->dlpi_name[0])
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // Zero continues the iteration; another value would end it at the first library.
        return 0;
      },
      nullptr);
}

}  // namespace

// Returns before creating anything when pak0.pk3 is absent. Creating a link that exists throws, so
// call this or `UseOpenArenaWithFonts` once per test, not both.
bool EngineTest::UseOpenArena() const {
  const fs::path data = "/usr/share/games/openarena/baseoa";
  if (!fs::exists(data / "pak0.pk3")) return false;
  fs::create_directories(base / "Main");
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().extension() == ".pk3")
      fs::create_symlink(entry.path(), base / "Main" / entry.path().filename());
  WriteFile("Main/liblist.gam", "[Main]\nGame=OpenArena\n");
  return true;
}

bool EngineTest::UseOpenArenaWithFonts() const {
  const fs::path archive = "/usr/share/games/openarena/missionpack/mp-pak0.pk3";
  if (!fs::exists(archive) || !UseOpenArena()) return false;
  fs::create_symlink(archive, base / "Main" / archive.filename());
  return true;
}

bool EngineTest::Start(const std::vector<std::string>& arguments) {
  vx::ApplicationOptions options;
  if (basePlaces)
    options.basePlaces = basePlaces;
  else
    options.baseFolder = base.string();
  options.arguments = arguments;
  options.consoleWindow = false;
  options.terminalInput = false;
  vx::FormCreate(options);
  vx::InitTimerTimer();
  // Runs after the start-up, when the GL driver is among the loaded libraries.
  PinLoadedLibraries();
  stopped = false;
  return vx::Window().running;
}

void EngineTest::Run(const std::string& line) { vx::EnterConsoleLine(line); }

void EngineTest::Frames(int count) {
  // Ends early once `Idle` returns false.
  for (int i = 0; i < count && vx::Idle(); ++i) {
  }
}

void EngineTest::Stop() {
  // Makes the call from `TearDown` harmless after a test has stopped the engine itself.
  if (stopped) return;
  stopped = true;
  vx::FormClose();
  vx::ApplicationExit();
}

void EngineTest::UseLoopbackSound() {
  vx::StopSoundEngine();
  vx::StartSoundEngine(vx::TSoundOptions{"", true});
  ASSERT_TRUE(vx::SoundEngine()->Initialised());
}

std::vector<uint8_t> EngineTest::DrawAndReadPixels() {
  const int w = vx::Window().width, h = vx::Window().height;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  vx::gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  vx::RenderFrame();
  vx::gl::glFinish();
  // The default alignment of 4 pads rows: at width 321 a row of 963 bytes would take 964 and
  // overrun `pixels`. `PixelAt` also relies on unpadded rows.
  vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  vx::gl::glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

Rgb EngineTest::PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
  // At width 320, pixel (2, 1) starts at (320 + 2) * 3 = 966. The caller keeps x and y inside the
  // image.
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

std::string EngineTest::Log() const {
  std::string text;
  if (!vx::Console()) return text;
  for (const std::string& line : vx::Console()->Log()) text += line + "\n";
  return text;
}

bool EngineTest::LogHas(const std::string& line) const {
  if (!vx::Console()) return false;
  for (const std::string& logged : vx::Console()->Log())
    if (logged == line) return true;
  return false;
}

int RunProgram(const fs::path& folder, const std::string& input,
               const std::vector<std::string>& arguments, std::string& output, int timeoutSeconds) {
  const fs::path inputFile = folder / ".stdin";
  const fs::path outputFile = folder / ".stdout";
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // shell opens it.
  std::ofstream(inputFile, std::ios::binary) << input;
  std::string command = "cd '" + folder.string() + "' && SDL_VIDEODRIVER=offscreen timeout " +
                        std::to_string(timeoutSeconds) + " ./vexlarapp";
  // Single quotes keep spaces intact, so an argument must not contain one itself.
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " < .stdin > .stdout 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(outputFile, std::ios::binary);
  output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // On a timeout this is the `timeout` command's own exit code, 124; -1 means the shell did not
  // exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vxtest
