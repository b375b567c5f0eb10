// The engine program: console window, start-up sequence and idle loop.
//
// There is no thread of its own: `Idle` handles one waiting message per
// call or, with none waiting, draws one frame while the OpenGL window is in
// front. `RunApplication` is the whole program; tests drive the same steps
// one call at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/platform/base_folder.h"

namespace vx {

struct ApplicationOptions {
  std::string baseFolder;  // empty: chosen as below
  // Where the base folder is chosen when none is given (the program's own
  // folder, or the per-user one for an installed program); empty: the
  // running program's places.
  std::optional<platform::BaseFolderPlaces> basePlaces;
  std::vector<std::string> arguments;  // command-line parameters 1..n
  bool consoleWindow = true;           // the desktop console window
  bool terminalInput = true;           // execute lines read from standard input
};

// The console window's creation and show: the start-up runs 100 ms later.
void FormCreate(const ApplicationOptions& options);
// The start-up sequence (runs once, from the init timer).
void InitTimerTimer();
// One idle call. False once the program has ended.
bool Idle();
// Enter in the console window's edit line, or a line from standard input:
// the console runs it through the command table at once, and one frame shows
// its effect. Before the engine runs the line is only logged, except quit,
// which ends the program.
void EnterConsoleLine(const std::string& text);
// The console window's "Quit" or close box: logged, then FormClose.
void CloseFromConsoleWindow();
// The window system's connection is gone: nothing on screen can be used, but
// the variables are saved as a quit would save them.
void SaveOnConnectionLost();
// Closing the console window: shuts the engine down and ends the program.
void FormClose();
// Releases the windows and the platform layer at program exit.
void ApplicationExit();

bool StartupDone();  // the start-up sequence has run (successfully or not)
bool ApplicationEnded();
bool StartupFailed();  // the start-up stopped early; the program exits with 1

int RunApplication(int argc, char** argv);

}  // namespace vx
