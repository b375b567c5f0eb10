// The real launcher program on a virtual desktop (Xvfb), driven with the
// keyboard through xdotool: the arrow key picks the next level, its level
// shot shows (compared with a kept picture), Return starts a stand-in
// engine with the chosen game and level, Escape closes the launcher, which
// writes Settings.ini keeping what is not its own.
//
// The screen is exactly the launcher's client size and, with no window
// manager, the centred window covers it without a frame. The comparison
// allows for JPEG loss in the kept picture and for small differences in
// font smoothing between Mesa versions: the mean difference must stay small
// and nearly every pixel close. Rendering itself (llvmpipe, ImGui's own font
// rasteriser) is deterministic.
//
// VEXLAR_UPDATE_GOLDEN=1 writes the picture anew instead of comparing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <span>
#include <cstring>
#include <thread>

#include "engine/materials/image_readers.h"
#include "engine/shell/screenshot.h"
#include "tests/launcher_fixture.h"

extern char** environ;

namespace {

using namespace launchertest;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 321;
constexpr int kHeight = 378;

// The environment with `changes` ("NAME=value") put in place of the same names.
Strings Environment(const Strings& changes) {
  Strings env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& change : changes) replaced |= change.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

// Starts a program; its standard output goes to `outFd` when given.
pid_t Spawn(const Strings& argv, const Strings& env, const int outFd = -1) {
  std::vector<char*> args, envs;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int code = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
  posix_spawn_file_actions_destroy(&actions);
  return code == 0 ? pid : -1;
}

// Waits up to `seconds` for `pid`; its exit code, or -1 (killed) on timeout.
int Await(const pid_t pid, const double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a tool to its end and returns what it printed ("" on failure).
std::string RunTool(const Strings& argv, const Strings& env, const double seconds = 20) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = Spawn(argv, env, out[1]);
  close(out[1]);
  std::string text;
  char buffer[256];
  pollfd fd{out[0], POLLIN, 0};
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (pid > 0 && Clock::now() < end && poll(&fd, 1, 100) >= 0) {
    if (!(fd.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(out[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (pid < 0 || Await(pid, 1) != 0) return "";
  return text;
}

bool OnPath(const std::string& tool) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Big-endian 32-bit word of an XWD header.
uint32_t Word(const std::string& data, const size_t index) {
  const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + index * 4;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The Xvfb screen file (XWD, 32-bit true colour) as RGB rows, top first;
// empty when it cannot be read.
std::vector<uint8_t> ReadScreen(const stdfs::path& file) {
  const std::string data = ReadText(file);
  if (data.size() < 100) return {};
  const uint32_t headerSize = Word(data, 0), width = Word(data, 4), height = Word(data, 5);
  const uint32_t byteOrder = Word(data, 7), bitsPerPixel = Word(data, 11);
  const uint32_t bytesPerLine = Word(data, 12), colours = Word(data, 19);
  if (width != kWidth || height != kHeight || bitsPerPixel != 32) return {};
  const size_t start = headerSize + size_t{colours} * 12;
  if (start + size_t{bytesPerLine} * height > data.size()) return {};
  std::vector<uint8_t> rgb;
  rgb.reserve(kWidth * kHeight * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const uint8_t*>(data.data()) + start + y * bytesPerLine + x * 4;
      const uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)
                                        : (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      rgb.push_back(static_cast<uint8_t>(v >> 16));
      rgb.push_back(static_cast<uint8_t>(v >> 8));
      rgb.push_back(static_cast<uint8_t>(v));
    }
  }
  return rgb;
}

// The screen once two readings a quarter second apart agree and it is no
// longer black (the window has drawn); empty after 20 seconds without.
std::vector<uint8_t> SteadyScreen(const stdfs::path& file) {
  std::vector<uint8_t> previous;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::vector<uint8_t> screen = ReadScreen(file);
    const bool drawn = std::any_of(screen.begin(), screen.end(), [](uint8_t v) { return v != 0; });
    if (drawn && screen == previous) return screen;
    previous = std::move(screen);
  }
  return {};
}

// Mean channel difference and the share of pixels far off; `expected` is
// the decoded golden picture (RGBA, bottom row first).
bool CloseTo(const std::vector<uint8_t>& screen, const vx::DecodedImage& expected,
             std::string& why) {
  if (screen.size() != size_t{kWidth} * kHeight * 3) {
    why = "no screen";
    return false;
  }
  double total = 0.0;
  int far = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* got = &screen[(size_t(y) * kWidth + x) * 3];
      const uint8_t* want = &expected.pixels[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(got[c]) - int(want[c]));
        total += d;
        worst = std::max(worst, d);
      }
      if (worst > 64) ++far;
    }
  }
  const double mean = total / (kWidth * kHeight * 3.0);
  why = "mean difference " + std::to_string(mean) + ", far pixels " + std::to_string(far);
  return mean < 3.0 && far < kWidth * kHeight / 100;
}

bool WriteJpeg(const std::vector<uint8_t>& rgb, const stdfs::path& path) {
  std::vector<uint8_t> jpeg;
  if (!vx::EncodeJpeg(rgb, kWidth, kHeight, 95, jpeg)) return false;
  WriteText(path, std::string(jpeg.begin(), jpeg.end()));
  return true;
}

// A true-colour TGA, top row first, of four coloured quarters.
std::string QuartersTga(const int w, const int h) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(w);
  tga[14] = static_cast<char>(h);
  tga[16] = 24;
  tga[17] = 0x20;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      const uint8_t r = right ? 220 : 30, g = bottom ? 200 : 60, b = (right != bottom) ? 40 : 180;
      tga += static_cast<char>(b);
      tga += static_cast<char>(g);
      tga += static_cast<char>(r);
    }
  }
  return tga;
}

class LauncherDesktop : public TempFolderTest {
 protected:
  void TearDown() override {
    for (const pid_t pid : {launcher_, xvfb_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        Await(pid, 5);
      }
    }
    TempFolderTest::TearDown();
  }

  // Starts Xvfb on a free display; false when it does not come up.
  bool StartDesktop(const int width = kWidth, const int height = kHeight) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    stdfs::create_directories(base / "fb");
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-fbdir",
                   (base / "fb").string(), "-nolisten", "tcp", "-noreset", "-nocursor"},
                  Environment({}));
    close(ready[1]);
    std::string number;
    pollfd fd{ready[0], POLLIN, 0};
    char c = 0;
    while (xvfb_ > 0 && poll(&fd, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(ready[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  // The launcher's exit code must be its own: its X11 and GLX client
  // libraries, built without frame pointers, leave allocations LeakSanitizer
  // cannot attribute, so leaks are checked in the in-process tests instead.
  Strings DesktopEnv() const {
    return Environment(
        {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"});
  }

  pid_t xvfb_ = -1;
  pid_t launcher_ = -1;
  std::string display_;
};

TEST_F(LauncherDesktop, KeyboardPicksLevelLaunchesAndCloses) {
  if (!OnPath("Xvfb") || !OnPath("xdotool"))
    GTEST_SKIP() << "needs xvfb and xdotool (scripts/install-deps.sh installs them)";

  // The launcher's folder: the program itself (its folder is where it
  // looks), a stand-in engine, two games and a settings file with more in it.
  stdfs::copy_file(VEXLAR_LAUNCHER, base / "Vexlar_Launcher");
  const stdfs::path record = base / "record";
  stdfs::create_directories(record);
  WriteRecordingEngine(base, record);
  WriteText(base / "Main" / "liblist.gam", "[Main]\nGame=Test\n");
  WriteText(base / "Other" / "liblist.gam", "[Main]\nBased=Main\n");
  for (const char* level : {"alpha", "beta", "dm/gamma"})
    WriteText(base / "Main" / "maps" / (std::string(level) + ".bsp"), "");
  WriteText(base / "Main" / "levelshots" / "beta.tga", QuartersTga(64, 48));
  std::vector<uint8_t> grey(size_t{kWidth} * kHeight * 3);
  for (size_t i = 0; i < grey.size(); ++i)
    grey[i] = static_cast<uint8_t>(90 + (i / 3 % kWidth) / 4);
  WriteJpeg(grey, base / "Main" / "levelshots" / "unknownmap.jpg");
  WriteText(base / "Settings.ini",
            "[Audio]\nVolume=7\n[Display]\nWidth=800\nHeight=600\nFullScreen=0\n");

  ASSERT_TRUE(StartDesktop()) << "Xvfb did not start";
  const Strings env = DesktopEnv();
  launcher_ = Spawn({(base / "Vexlar_Launcher").string()}, env);
  ASSERT_GT(launcher_, 0);
  const stdfs::path screenFile = base / "fb" / "Xvfb_screen0";
  // Searching while SDL creates and drops helper windows may fail: retry.
  std::string window;
  for (int i = 0; i < 120 && window.empty(); ++i) {
    window =
        RunTool({"xdotool", "search", "--onlyvisible", "--name", "Project Vexlar: Launcher"}, env);
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_FALSE(window.empty()) << "the launcher's window did not appear";
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(SteadyScreen(screenFile).empty()) << "the launcher did not draw";
  RunTool({"xdotool", "windowfocus", "--sync", window}, env);
  auto key = [&](const char* name) {
    RunTool({"xdotool", "key", "--window", window, "--clearmodifiers", name}, env);
  };
  key("Down");  // alpha -> beta, whose level shot is the four quarters

  const stdfs::path golden = stdfs::path(VEXLAR_SOURCE_DIR) / "tests" / "golden" / "launcher.jpg";
  if (std::getenv("VEXLAR_UPDATE_GOLDEN")) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(WriteJpeg(SteadyScreen(screenFile), golden));
    std::cout << "wrote " << golden << "\n";
  } else {
    const std::string bytes = ReadText(golden);
    vx::DecodedImage expected;
    vx::ImageError error;
    ASSERT_TRUE(
        vx::ReadJPEG(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                     golden.string(), expected, error))
        << golden << ": " << error.text;
    ASSERT_EQ(expected.width, uint32_t{kWidth});
    ASSERT_EQ(expected.height, uint32_t{kHeight});
    // The window redraws at least four times a second: wait for the picture.
    std::vector<uint8_t> screen;
    std::string why;
    bool same = false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!same && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      screen = ReadScreen(screenFile);
      same = CloseTo(screen, expected, why);
    }
    if (!same && !screen.empty()) {
      const stdfs::path actual = stdfs::temp_directory_path() / "vexlar_launcher_actual.jpg";
      WriteJpeg(screen, actual);
      why += "; the screen is in " + actual.string();
    }
    EXPECT_TRUE(same) << why;
  }

  key("Return");  // Launch, the default button
  for (int i = 0; i < 500 && !stdfs::exists(record / "cwd.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(RecordedArguments(record), (Strings{"-game", "Main", "-map", "beta"}));
  EXPECT_EQ(ReadText(record / "cwd.txt"), base.string() + "\n");

  key("Escape");
  EXPECT_EQ(Await(launcher_, 20), 0);
  launcher_ = -1;
  const std::string settings = ReadText(base / "Settings.ini");
  EXPECT_NE(settings.find("[Audio]"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Volume"), std::string::npos) << settings;
  EXPECT_NE(settings.find("StencilDepth"), std::string::npos) << settings;
  // The last game and level are remembered for the next start.
  EXPECT_NE(settings.find("[Launcher]\nGame=Main\nLevel=beta"), std::string::npos) << settings;
}

// The engine on a desktop with a window manager: the console window and the
// OpenGL window sit side by side, wholly on screen with their title bars;
// closing the console window ends the engine, saying why, and saves.
class EngineDesktop : public LauncherDesktop {
 protected:
  void TearDown() override {
    for (const pid_t pid : {engine_, manager_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        Await(pid, 5);
      }
    }
    LauncherDesktop::TearDown();
  }

  struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
  };

  // The client area of the first visible window of that title.
  Geometry Find(const std::string& title, const Strings& env) {
    std::string id;
    for (int i = 0; i < 120 && id.empty(); ++i) {
      id = RunTool({"xdotool", "search", "--onlyvisible", "--name", title}, env);
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    Geometry g;
    if (id.empty()) return g;
    const std::string shell =
        RunTool({"xdotool", "getwindowgeometry", "--shell", id.substr(0, id.find('\n'))}, env);
    auto value = [&](const std::string& key) {
      const size_t at = shell.find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
    };
    g = {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    return g;
  }

  pid_t engine_ = -1;
  pid_t manager_ = -1;
};

TEST_F(EngineDesktop, WindowsSitSideBySideOnScreenAndClosingTheConsoleQuits) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("openbox") || !OnPath("wmctrl"))
    GTEST_SKIP() << "needs xvfb, xdotool, openbox and wmctrl (scripts/install-deps.sh)";
  constexpr int kScreenW = 1024, kScreenH = 640;
  stdfs::copy_file(VEXLAR_APP, base / "vexlarapp");
  WriteText(base / "Main" / "liblist.gam", "[Main]\nGame=Test\n");
  WriteText(base / "Settings.ini", "[Display]\nWidth=640\nHeight=400\nFullScreen=0\n");
  ASSERT_TRUE(StartDesktop(kScreenW, kScreenH)) << "Xvfb did not start";
  const Strings env =
      Environment({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                   "ALSOFT_DRIVERS=null", "VEXLAR_NO_DIALOGS=1"});
  manager_ = Spawn({"openbox"}, env);
  ASSERT_GT(manager_, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int out = open((base / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  engine_ = Spawn({(base / "vexlarapp").string()}, env, out);
  close(out);
  ASSERT_GT(engine_, 0);
  const Geometry game = Find("Project Vexlar: OpenGL Window", env);
  const Geometry console = Find("Project Vexlar: Console", env);
  ASSERT_GT(game.width, 0) << ReadText(base / "out.txt");
  ASSERT_GT(console.width, 0);
  // Let the window manager settle the placement.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Geometry g = Find("Project Vexlar: OpenGL Window", env);
  const Geometry c = Find("Project Vexlar: Console", env);
  for (const Geometry& w : {g, c}) {
    // Room above for the title bar, and wholly on the screen.
    EXPECT_GE(w.y, 10) << w.x << "," << w.y;
    EXPECT_GE(w.x, 0);
    EXPECT_LE(w.x + w.width, kScreenW);
    EXPECT_LE(w.y + w.height, kScreenH);
  }
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 400);
  const bool apart = c.x + c.width <= g.x || g.x + g.width <= c.x || c.y + c.height <= g.y ||
                     g.y + g.height <= c.y;
  EXPECT_TRUE(apart) << "console " << c.x << "," << c.y << " " << c.width << "x" << c.height
                     << ", game " << g.x << "," << g.y << " " << g.width << "x" << g.height;

  RunTool({"wmctrl", "-c", "Project Vexlar: Console"}, env);
  EXPECT_EQ(Await(engine_, 30), 0);
  engine_ = -1;
  const std::string output = ReadText(base / "out.txt");
  EXPECT_NE(output.find("The console window was closed: the engine quits."), std::string::npos)
      << output;
  EXPECT_TRUE(stdfs::exists(base / "Cvars.ini"));
  EXPECT_TRUE(stdfs::exists(base / "Bindings.cfg"));
}

}  // namespace
