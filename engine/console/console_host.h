// What the console layer needs from the layer above it. The shell supplies
// it (shell/console_host_impl.cpp, set by InitEngine); every call has a
// neutral default, so a test host overrides only what it watches.
#pragma once

namespace vx {

class TConsoleHost {
 public:
  virtual ~TConsoleHost() = default;
  // True while the engine runs: the commands' handlers need its objects
  // (variables, window, folders), so before it a line is only logged.
  virtual bool EngineRunning() { return false; }
};

// The host now: the one set by `SetConsoleHost`, else a neutral one (never null).
TConsoleHost& ConsoleHost();
// Sets the host (nullptr: the neutral one). The host is not owned.
void SetConsoleHost(TConsoleHost* host);

}  // namespace vx
