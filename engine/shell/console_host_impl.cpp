// The shell's console host (see hosts.h): whether the engine runs.
#include "engine/console/console_host.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/hosts.h"

namespace vx {

namespace {

class TShellConsoleHost final : public TConsoleHost {
 public:
  bool EngineRunning() override { return EngineInitialised(); }
};

TShellConsoleHost gHost;

}  // namespace

TConsoleHost& ShellConsoleHost() { return gHost; }

}  // namespace vx
