// The shell's platform host (see hosts.h): the console window's line and
// close, the window system's lost connection.
#include "engine/platform/platform_host.h"
#include "engine/shell/application.h"
#include "engine/shell/hosts.h"

namespace vx {

namespace {

class TShellPlatformHost final : public TPlatformHost {
 public:
  void ConsoleWindowLine(const std::string& line) override { EnterConsoleLine(line); }
  void ConsoleWindowClosed() override { CloseFromConsoleWindow(); }
  void ConnectionLost() override { SaveOnConnectionLost(); }
};

TShellPlatformHost gHost;

}  // namespace

TPlatformHost& ShellPlatformHost() { return gHost; }

}  // namespace vx
