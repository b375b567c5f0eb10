// What the platform layer needs from the layers above it. The shell supplies
// it (shell/platform_host_impl.cpp, set by FormCreate); every call has a
// neutral default, so a test host overrides only what it watches.
#pragma once

#include <string>

namespace vx {

class TPlatformHost {
 public:
  virtual ~TPlatformHost() = default;
  // Enter in the console window's edit line, with the line typed.
  virtual void ConsoleWindowLine(const std::string& line) {}
  // The console window's "Quit" button or its close box.
  virtual void ConsoleWindowClosed() {}
  // The window system's connection is lost for good, just before the
  // process ends with exit code 0: the engine saves what it keeps.
  virtual void ConnectionLost() {}
};

// The host now: the one set by `SetPlatformHost`, else a neutral one (never null).
TPlatformHost& PlatformHost();
// Sets the host (nullptr: the neutral one). The host is not owned.
void SetPlatformHost(TPlatformHost* host);

}  // namespace vx
