// Start-up: display settings, the OpenGL window, the engine's log, the ways
// the program ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>

#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/terminal.h"
#include "engine/shell/application.h"
#include "engine/platform/display_settings.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/startup_notice.h"
#include "engine/platform/window_state.h"
#include "engine/console/console.h"
#include "tests/engine_fixture.h"

namespace {

using vxtest::EngineTest;

TEST_F(EngineTest, WithoutSettingsFileTheDefaultsAreLogged) {
  // No Settings.ini: 640x480 in full screen, which a headless display cannot
  // switch to, so the window stays a window.
  ASSERT_TRUE(Start());
  for (const char* line : {"   Project Vexlar v1.4 Alpha",
                           "   -- Display Settings ---",
                           "   Size: 640x480",
                           "   PixelDepth: 32",
                           "   TextureDepth: 24",
                           "   StencilDepth: 8",
                           "   Gamma: 10",
                           "   FullScreen: True",
                           "   --- Creating Window ---",
                           "   Registered Class...",
                           "   Window Created...",
                           "   --- Initalizing OpenGL ---",
                           "   OpenGL Rendering Context Created...",
                           "   OpenGL Rendering Context Activated...",
                           "   Finished",
                           "   Initiating Vexlar...",
                           "   --- System Info ---",
                           "   GLExtentions:",
                           "   Game: Main",
                           "   Launching Vexlar...",
                           "   Unable to switch to fullscreen!"}) {
    EXPECT_TRUE(LogHas(line)) << line << "\n" << Log();
  }
  EXPECT_FALSE(vx::DisplaySettings().fullScreen);
  EXPECT_TRUE(vx::EngineInitialised());
}

TEST_F(EngineTest, SystemInfoNamesTheDriverAndIsSavedToGLOutput) {
  WriteSettings("0");
  // A link in the log's place is replaced, not written through.
  const std::filesystem::path outside = base / "outside.txt";
  { std::ofstream(outside) << "keep"; }
  std::filesystem::create_symlink(outside, base / "GLOutput.txt");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   FullScreen: False"));
  EXPECT_NE(Log().find("   Vendor: "), std::string::npos);
  EXPECT_NE(Log().find("   Renderer: "), std::string::npos);
  EXPECT_NE(Log().find("   GLVersion: "), std::string::npos);
  std::ifstream saved(base / "GLOutput.txt");
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("   --- System Info ---"), std::string::npos);
  EXPECT_NE(text.find("GL_ARB_multitexture"), std::string::npos);
  EXPECT_FALSE(std::filesystem::is_symlink(base / "GLOutput.txt"));
  std::ifstream kept(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
            "keep");
  // The extension list goes to the file only: the console and the terminal
  // get its count.
  EXPECT_EQ(Log().find("GL_ARB_multitexture"), std::string::npos);
  EXPECT_NE(Log().find(" extensions, listed in GLOutput.txt"), std::string::npos);
}

// A message box's text also goes to standard error, where the escape
// sequences of a hostile level or model name are written out, not obeyed.
TEST(MessageBox, StandardErrorGetsTheTextWithItsControlBytesEscaped) {
  testing::internal::CaptureStderr();
  vx::platform::ShowMessageBox("Error\x1b[2J", "Map \x1b]0;owned\x07\x1b[2J.3ds\nnot found\r");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Error\\x1B[2J] Map \\x1B]0;owned\\x07\\x1B[2J.3ds\nnot found\\x0D\n");
}

TEST_F(EngineTest, StartUpProblemsComeLastAndStayOnScreenUntilAKey) {
  WriteSettings("0", 320, 240);
  MakeGameFolder("Main");
  WriteFile("Main/maps/oa_dm1.bsp", "IBSP");
  ASSERT_TRUE(Start({"-map", "nosuchmap", "-game", "nosuchgame"}));
  const std::string notice = "   -map nosuchmap: no such level; type maps to list the levels.";
  ASSERT_TRUE(LogHas(notice)) << Log();
  const auto& log = vx::Console()->Log();
  // Repeated at the very end of the start-up, below the extension count.
  const auto heading = std::find(log.begin(), log.end(), "   --- Start-up problems ---");
  ASSERT_NE(heading, log.end());
  EXPECT_NE(std::find(heading, log.end(), notice), log.end());
  EXPECT_EQ(std::count(heading, log.end(), "   "), 0);
  ASSERT_EQ(vx::StartupNotices().lines.size(), 2u);
  // Drawn over the middle of the window: a dark band with yellow text.
  const auto pixels = DrawAndReadPixels();
  int yellow = 0;
  for (int y = 100; y < 140; ++y)
    for (int x = 0; x < 320; ++x) {
      const vxtest::Rgb p = PixelAt(pixels, 320, x, y);
      if (p.r > 200 && p.g > 150 && p.b < 120) ++yellow;
    }
  EXPECT_GT(yellow, 20);
  // Any key dismisses it.
  vx::QueueTypedInput({'A', 0});
  DrawAndReadPixels();
  EXPECT_TRUE(vx::StartupNotices().lines.empty());
}

TEST_F(EngineTest, SettingsAreReadWithTheirDefaults) {
  using namespace std::string_literals;
  struct Case {
    std::string file;
    int width, height;
    float gamma;
    bool fullScreen;
  };
  const Case cases[] = {
      {"[Display]\nWidth=800\nHeight=600\nGamma=1.5\nFullScreen=false\n", 800, 600, 1.5f, false},
      {"[Display]\nWidth=abc\nHeight=\nGamma=bright\nFullScreen=TRUE\n", 640, 480, 10.0f, true},
      {"[display]\nwidth=320\nFULLSCREEN=7\n", 320, 480, 10.0f, true},
      // Sizes no window can have give the default size.
      {"[Display]\nWidth=0\nHeight=0\nFullScreen=0\n", 640, 480, 10.0f, false},
      {"[Display]\nWidth=-800\nHeight=-600\nFullScreen=0\n", 640, 480, 10.0f, false},
      {"[Display]\nWidth=100000\nHeight=600\nFullScreen=0\n", 640, 480, 10.0f, false},
      {"[Display]\nWidth=800\nHeight=0\nFullScreen=0\n", 640, 480, 10.0f, false},
      // A NUL byte does not end the file.
      {"[Display]\nWidth=800\n\0\nHeight=600\nFullScreen=0\n"s, 800, 600, 10.0f, false},
  };
  for (const Case& c : cases) {
    WriteFile("Settings.ini", c.file);
    std::string error;
    ASSERT_TRUE(vx::ReadDisplaySettings(base.string(), error)) << c.file;
    EXPECT_EQ(vx::DisplaySettings().width, c.width) << c.file;
    EXPECT_EQ(vx::DisplaySettings().height, c.height) << c.file;
    EXPECT_FLOAT_EQ(vx::DisplaySettings().gamma, c.gamma) << c.file;
    EXPECT_EQ(vx::DisplaySettings().fullScreen, c.fullScreen) << c.file;
    EXPECT_EQ(vx::DisplaySettings().stencilDepth, 8);
  }
}

TEST_F(EngineTest, AGameFolderNameIsOneArgumentBlanksIncluded) {
  WriteSettings("0");
  MakeGameFolder("my mod", "My Mod");
  ASSERT_TRUE(Start({"-game", "my mod", "-map", "nothing"}));
  EXPECT_EQ(vx::GameFolder(), "my mod");
  EXPECT_TRUE(LogHas("   Game: My Mod"));
}

TEST(Terminal, ControlBytesAreWrittenOutEscaped) {
  // A texture name that would retitle the terminal, clear it and ring.
  testing::internal::CaptureStdout();
  vx::platform::TerminalWriteLine("   Couldn`t Load: \x1b]0;owned\x07\x1b[2J\tok\x7f\r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   Couldn`t Load: \\x1B]0;owned\\x07\\x1B[2J\tok\\x7F\\x0D\n");
}

TEST_F(EngineTest, FullScreenThatIsNoBooleanStopsTheStartUp) {
  WriteSettings("maybe");
  EXPECT_FALSE(Start());
  EXPECT_FALSE(vx::EngineInitialised());
  EXPECT_FALSE(vx::platform::GLWindowExists());
  EXPECT_TRUE(LogHas("   -- Display Settings ---"));
  EXPECT_FALSE(LogHas("   --- Creating Window ---"));
  std::string error;
  EXPECT_FALSE(vx::ReadDisplaySettings(base.string(), error));
  EXPECT_EQ(error, "'maybe' is not a valid boolean value");
  // The console window stays; the program has not ended.
  Frames(3);
  EXPECT_FALSE(vx::ApplicationEnded());
}

TEST_F(EngineTest, IdleCallsDriveFramesOnceRunning) {
  WriteSettings("0", 160, 120);
  ASSERT_TRUE(Start());
  // An idle call that handles a waiting window message draws no frame, so
  // count calls until three frames were drawn.
  const int before = vx::Timer()->frames;
  int calls = 0;
  while (vx::Timer()->frames < before + 3 && calls < 100) {
    Frames(1);
    ++calls;
  }
  EXPECT_EQ(vx::Timer()->frames, before + 3);
  EXPECT_LT(calls, 100);
}

TEST_F(EngineTest, ClosingTheOpenGLWindowEndsTheProgram) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  vx::platform::Event close;
  close.type = vx::platform::EventType::GLWindowClose;
  vx::GLWindowProc(close);
  Frames(5);
  EXPECT_TRUE(vx::ApplicationEnded());
  EXPECT_FALSE(vx::EngineInitialised());  // the shut-down ran
}

TEST_F(EngineTest, ResizeKeepsTheStoredHeightOfAMinimisedWindow) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  vx::ResizeGLScene(300, 0);
  EXPECT_EQ(vx::Window().width, 300);
  EXPECT_EQ(vx::Window().height, 0);
  GLint viewport[4] = {};
  vx::gl::glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 300);
  EXPECT_EQ(viewport[3], 0);
}

TEST_F(EngineTest, KeyMessagesFillTheKeyStateTable) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  vx::platform::Event key;
  key.type = vx::platform::EventType::KeyDown;
  key.a = 87;
  vx::GLWindowProc(key);
  vx::GLWindowProc(key);  // auto-repeat sets it again
  EXPECT_EQ(vx::Window().keyState[87], 1);
  // A tap shorter than a frame: the release waits until a frame saw the key.
  key.type = vx::platform::EventType::KeyUp;
  vx::GLWindowProc(key);
  EXPECT_EQ(vx::Window().keyState[87], 1);
  vx::EndKeyFrame();
  EXPECT_EQ(vx::Window().keyState[87], 0);
  // A key held across a frame is released at once.
  key.type = vx::platform::EventType::KeyDown;
  vx::GLWindowProc(key);
  vx::EndKeyFrame();
  key.type = vx::platform::EventType::KeyUp;
  vx::GLWindowProc(key);
  EXPECT_EQ(vx::Window().keyState[87], 0);
  vx::platform::Event click;
  click.type = vx::platform::EventType::MouseButtonDown;
  click.a = 1;
  vx::GLWindowProc(click);
  EXPECT_EQ(vx::Window().mouseButtons[1], 1);
  EXPECT_EQ(vx::Window().mouseButtons[0], 0);
}

TEST(KeyMapping, SDLKeysBecomeVirtualKeyCodes) {
  struct Case {
    int key, scancode, vk;
  };
  // SDL keycodes: letters are lower-case ASCII, function keys 0x4000003A + n.
  const Case cases[] = {
      {'w', 26, 87},         {'a', 4, 65},   {'1', 30, 49},   {0x40000045, 69, 123},  // F12
      {27, 41, 27},          {13, 40, 13},   {8, 42, 8},      {' ', 44, 32},
      {0x40000052, 82, 38},   // Up
      {0x400000E1, 225, 16},  // left Shift
      {'`', 53, 223},         // the key left of 1
      {'-', 45, 189},        {'.', 55, 190}, {'\\', 49, 220},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::platform::VirtualKeyFromSDL(c.key, c.scancode), c.vk) << c.key;
}

TEST(FrameTimer, FramesPerSecondRoundsAndNeverFails) {
  vx::THiResTimer timer;
  timer.frameTime = 1.0 / 60.0;
  EXPECT_EQ(timer.FramesPerSecond(), 60);
  timer.frameTime = 0.0;
  EXPECT_EQ(timer.FramesPerSecond(), 0);
  timer.frameTime = 0.4;  // 2.5 frames per second rounds half to even
  EXPECT_EQ(timer.FramesPerSecond(), 2);
  const int before = timer.frames;
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(timer.frames, before + 2);
  EXPECT_GE(timer.frameTime, 0.0);
  EXPECT_LT(timer.frameTime, 0.5);
  EXPECT_GE(timer.elapsed, timer.frameTime);
}

}  // namespace
