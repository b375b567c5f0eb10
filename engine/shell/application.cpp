// The engine program's console window handlers and idle loop.
#include "engine/shell/application.h"

#include "engine/console/console.h"
#include "engine/console/cvars_file.h"
#include "engine/platform/console_window.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/platform_host.h"
#include "engine/platform/terminal.h"
#include "engine/platform/display_settings.h"
#include "engine/shell/engine_init.h"
#include "engine/common/common_host.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/window_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/hosts.h"
#include "engine/shell/startup_notice.h"
#include "engine/platform/hires_timer.h"

namespace vx {

namespace {

constexpr uint32_t kInitTimerMs = 100;

// One entry per line: TerminalWriteLine adds the line break and escapes control bytes, so a line
// break inside an entry would be printed as an escape.
constexpr const char* kUsage[] = {
    "Usage: vexlarapp [-game <folder>] [-map <level>]",
    "  -game <folder>  play the game folder <folder> of the base folder (default: Main)",
    "  -map <level>    load maps/<level>.bsp once started",
    "  --help          print this and exit",
    "  --version       print the version and exit",
    "The game data sits in folders in the base folder: Main (a Quake III-format game folder,",
    "e.g. OpenArena's .pk3 archives, with a liblist.gam) and any mod folders. The base folder",
    "is the engine's own folder, or $XDG_DATA_HOME/vexlar (~/.local/share/vexlar) for an",
    "installed engine, made on the first start with a Main of OpenArena's installed data.",
    "Settings.ini [Display]: Width, Height, PixelDepth, Gamma, FullScreen=yes|no.",
    "Lines typed on standard input run as console commands; quit ends the program.",
};

ApplicationOptions gOptions;
// Gathered in FormCreate, before the console exists, and logged by InitTimerTimer once it does.
std::vector<std::string> gBaseFolderLines;  // the base folder's log lines
bool gInitTimerEnabled = false;
uint32_t gInitTimerDue = 0;
// Set as soon as the start-up begins, so it is also true after one that failed; PollTerminal reads
// nothing before that.
bool gStartupDone = false;
bool gEnded = false;
bool gStartFailed = false;  // start-up stopped before the engine ran

// Start-up stopped: what went wrong and what the user can do, once.
void StartupFailed(const std::string& what, const std::string& remedy) {
  // The program does not end here: Idle stays in its waiting branch, where quit still works, and
  // RunApplication later returns 1.
  gStartFailed = true;
  Log(LogLevel::kError, "shell", what);
  EngineLog(remedy);
  EngineLog("Type quit (or press Quit in the console window) to end the program.");
}

void PollTerminal() {
  if (!gStartupDone || !gOptions.terminalInput) return;
  std::string line;
  // At most one line is taken per call, so pasted commands are spread over several passes of Idle
  // with window events handled between them.
  if (platform::TerminalReadLine(line)) {
    EnterConsoleLine(line);
  } else if (gStartFailed && platform::TerminalInputEnded()) {
    // Nobody can type quit any more.
    gEnded = true;
  }
}

}  // namespace

void SaveOnConnectionLost() {
  platform::TerminalWriteLine(
      "   The window system closed the connection; the settings are saved.");
  if (EngineInitialised()) SaveVariables();
}

void CloseFromConsoleWindow() {
  // Closing the console window ends the engine, as its Quit button does.
  if (!gEnded) EngineLog("The console window was closed: the engine quits.");
  // FormClose returns at once when the program has already ended, so the check above only keeps
  // the log line from being repeated.
  FormClose();
}

bool StartupDone() { return gStartupDone; }
bool ApplicationEnded() { return gEnded; }
bool StartupFailed() { return gStartFailed; }

void FormCreate(const ApplicationOptions& options) {
  gOptions = options;
  gBaseFolderLines.clear();
  // A base folder given by the caller is used as it is; only an empty one is chosen here, from the
  // caller's places when there are any.
  if (gOptions.baseFolder.empty()) {
    const platform::BaseFolderChoice base = platform::ChooseBaseFolder(
        gOptions.basePlaces ? *gOptions.basePlaces : platform::CurrentBaseFolderPlaces());
    gOptions.baseFolder = base.folder;
    gBaseFolderLines = base.lines;
  }
  if (!gOptions.terminalInput) platform::TerminalDisableInput();
  gEnded = false;
  gStartupDone = false;
  gStartFailed = false;
  // The log and the console window's lines, from the first line on.
  SetCommonHost(&ShellCommonHost());
  // Both hosts are set before platform::Init, so they are in place for whatever the platform layer
  // reports while it starts.
  SetPlatformHost(&ShellPlatformHost());
  std::string error;
  // A failure here is only written to the terminal. The timer below is set either way, so Idle
  // still goes on to the start-up.
  if (!platform::Init(error)) {
    platform::TerminalWriteLine("   Unable to start the platform layer: " + error);
  } else if (gOptions.consoleWindow && !platform::IsHeadless()) {
    if (!platform::CreateConsoleWindow(error))
      platform::TerminalWriteLine("   No console window: " + error);
  }
  // FormShow: the start-up runs a tenth of a second later.
  gInitTimerEnabled = true;
  gInitTimerDue = platform::TickCount() + kInitTimerMs;
}

// Runs the whole start-up in one call from Idle: console, display settings, OpenGL window, engine,
// first picture. Each step needs the ones before it, and a failed one returns early with running
// still false.
void InitTimerTimer() {
  // Cleared first so that the start-up runs once for each FormCreate.
  gInitTimerEnabled = false;
  gStartupDone = true;
  CreateConsole(Window().width, Window().height);
  EngineLog("Project Vexlar v1.4 Alpha");
  EngineLog("");
  // Settings.ini and the game folders are read from there.
  if (!gBaseFolderLines.empty()) {
    for (const std::string& line : gBaseFolderLines) EngineLog(line);
    EngineLog("");
  }
  EngineLog("-- Display Settings ---");
  std::string error;
  if (!ReadDisplaySettings(gOptions.baseFolder, error)) {
    platform::ShowMessageBox("Error", error);
    StartupFailed("Settings.ini: FullScreen is " + error + ".",
                  "Set FullScreen=yes or FullScreen=no in [Display] of Settings.ini, then start "
                  "again.");
    return;
  }
  const TDisplaySettings& s = DisplaySettings();
  EngineLog("Size: " + std::to_string(s.width) + "x" + std::to_string(s.height));
  EngineLog("PixelDepth: " + std::to_string(s.pixelDepth));
  EngineLog("TextureDepth: " + std::to_string(s.textureDepth));
  EngineLog("StencilDepth: " + std::to_string(s.stencilDepth));
  EngineLog("Gamma: " + FloatToText(s.gamma));
  EngineLog(s.fullScreen ? "FullScreen: True" : "FullScreen: False");
  EngineLog("");
  // Idle does not get control back until start-up ends, so the console window is redrawn here to
  // show the lines logged so far.
  platform::ConsoleWindowRedraw(true);

  if (!CreateGLWindow()) {
    StartupFailed("The OpenGL window could not be made (" + std::to_string(s.width) + "x" +
                      std::to_string(s.height) + ", " + std::to_string(s.pixelDepth) + " bits).",
                  "Choose a Width and Height your screen can show (e.g. 1280x720) in [Display] of "
                  "Settings.ini and check that OpenGL works, then start again.");
    return;
  }
  platform::ConsoleWindowRedraw(true);
  EngineLog("Initiating Vexlar...");
  EngineLog("");
  InitEngine(gOptions.baseFolder, "", gOptions.arguments);

  EngineLog("");
  EngineLog("Launching Vexlar...");
  SwitchToFullScreen();
  platform::ShowGLWindow();
  glClearColor(Window().clearColour[0], Window().clearColour[1], Window().clearColour[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  platform::SwapGLWindow();
  platform::RaiseGLWindow();
  platform::SwapGLWindow();
  ForgetPointerMotion();
  // Set only after the engine and its window are ready, because from here on Idle renders frames
  // and EnterConsoleLine draws one after each command.
  SetRunning(true);
  // What went wrong last, where the console window and the terminal end.
  RepeatStartupNotices();
}

// One pass handles either a single event or, when none is waiting, a single frame, so queued
// events are worked off before the next frame is drawn. Returns false once the program should end.
bool Idle() {
  if (gEnded) return false;
  // The signed difference stays right when the 32-bit tick count wraps. Set at 4294967280, the due
  // time is 84; the difference is then -100, so the timer waits, where a plain comparison would
  // fire at once.
  if (gInitTimerEnabled && static_cast<int32_t>(platform::TickCount() - gInitTimerDue) >= 0)
    InitTimerTimer();

  platform::Event event;
  // Read after the timer, so a start-up that has just succeeded goes straight on to the running
  // branch in the same pass.
  if (!Window().running) {
    // The application waits for messages as usual.
    if (platform::PollEvent(event)) {
      if (event.type == platform::EventType::Quit)
        gEnded = true;  // the message loop ends; the close handler does not run
      else
        GLWindowProc(event);
    } else {
      PollTerminal();
      platform::ConsoleWindowRedraw();
      // Checked again because PollTerminal may have ended the program, and a wait would then only
      // delay the exit. The wait itself keeps this branch from spinning.
      if (!gEnded && !Window().running) platform::WaitEvent(5);
    }
    return !gEnded;
  }

  if (platform::PollEvent(event)) {
    // Unlike in the waiting branch, the engine is running here, so quitting goes through
    // FormClose, which shuts it down first.
    if (event.type == platform::EventType::Quit)
      FormClose();
    else
      GLWindowProc(event);
  } else {
    // While another window is in front nothing is rendered, but the pointer and the timer are
    // still kept going.
    if (platform::IsGLWindowInFront()) {
      ClearFrameBuffers();
      RenderFrame();
    } else {
      UpdatePointer();
      if (Timer()) Timer()->Tick();
    }
    // Asked again because the frame or the tick may have changed the running state.
    if (Window().running) platform::SwapGLWindow();
    PollTerminal();
  }
  platform::ConsoleWindowRedraw();
  return !gEnded;
}

void EnterConsoleLine(const std::string& text) {
  if (!EngineInitialised()) {
    // The handlers need the engine's objects: before they exist a line is
    // only logged, except quit, which always ends the program.
    if (Lower(Trim(text)) == "quit") {
      // There is no engine to shut down yet, so the flag is set directly instead of through
      // FormClose.
      gEnded = true;
      return;
    }
    Log(LogLevel::kWarning, "shell", "Engine not running, line ignored: " + text);
    return;
  }
  if (!Console()) return;
  Console()->Execute(text);
  // The command takes effect at once: one frame, neither cleared nor swapped.
  if (Window().running) RenderFrame();
}

// gEnded is set after ShutdownEngine, so it still reads false during the shutdown; later calls
// return at once.
void FormClose() {
  if (gEnded) return;
  if (EngineInitialised()) ShutdownEngine();
  gEnded = true;
}

// Called after the last Idle. The state flags go down first, and the console is destroyed while
// the platform layer still exists.
void ApplicationExit() {
  SetRunning(false);
  SetWindowReady(false);
  DestroyConsole();
  platform::Shutdown();
}

int RunApplication(int argc, char** argv) {
  ApplicationOptions options;
  for (int i = 1; i < argc; ++i) options.arguments.emplace_back(argv[i]);
  // Looked at before FormCreate, so help and version need no window or game data. The first match
  // wins: "--version --help" prints the version only.
  for (const std::string& argument : options.arguments) {
    if (argument == "--help" || argument == "-help" || argument == "-h") {
      for (const char* line : kUsage) platform::TerminalWriteLine(line);
      return 0;
    }
    if (argument == "--version") {
      platform::TerminalWriteLine(std::string("vexlarapp (Project Vexlar) ") + VEXLAR_VERSION +
                                  " Alpha");
      return 0;
    }
  }
  FormCreate(options);
  while (Idle()) {
  }
  ApplicationExit();
  // A failed start-up gives 1 even when the user then ends the program with quit.
  return gStartFailed ? 1 : 0;
}

}  // namespace vx
