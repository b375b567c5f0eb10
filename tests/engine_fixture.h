// A headless engine in a temporary base folder.
//
// Each test gets a fresh folder with a windowed Settings.ini; `Start` runs
// the console window's creation and the start-up sequence exactly as the
// program does (without the desktop console window and without reading
// standard input), `Run` enters a console line, `Frames` runs idle calls,
// and `Log`/`ReadPixels` read back what the engine wrote and drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/base_folder.h"

namespace vxtest {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file below the base folder, creating its folders.
  void WriteFile(const std::string& relative, const std::string& content) const;
  void WriteSettings(const std::string& fullScreen = "0", int width = 320, int height = 240) const;
  // A game folder with a liblist.gam.
  void MakeGameFolder(const std::string& name, const std::string& gameName = "") const;

  // Links OpenArena's archives (Debian's openarena-data) into Main with a
  // liblist.gam. False when the data is not installed.
  bool UseOpenArena() const;
  // Also links OpenArena's team-arena archive (the bitmap fonts) into Main.
  bool UseOpenArenaWithFonts() const;

  // FormCreate + the start-up sequence. True when the engine runs.
  bool Start(const std::vector<std::string>& arguments = {});
  void Run(const std::string& line);  // Enter in the console window
  void Frames(int count);             // idle calls, each drawing one frame
  void Stop();                        // the console window closes
  // The engine's sound rendered in-process by OpenAL Soft's loopback device
  // instead of the start-up's device (which a test machine may not have).
  static void UseLoopbackSound();

  // Draws one frame (clear, RenderFrame) and reads the back buffer before
  // the swap. Pixels are RGB, bottom row first.
  std::vector<uint8_t> DrawAndReadPixels();
  static Rgb PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y);

  std::string Log() const;                     // the console log, one line per '\n'
  bool LogHas(const std::string& line) const;  // an exact log line

  std::filesystem::path base;
  // When set, `Start` lets the program choose its base folder from these
  // places instead of using `base`.
  std::optional<vx::platform::BaseFolderPlaces> basePlaces;
  bool stopped = false;
};

// Runs the real program in `folder` with `input` on standard input; returns
// its exit code and fills `output` with what it printed.
int RunProgram(const std::filesystem::path& folder, const std::string& input,
               const std::vector<std::string>& arguments, std::string& output,
               int timeoutSeconds = 60);

}  // namespace vxtest
