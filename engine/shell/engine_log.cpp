// EngineLog: through the console once it exists, to the mirrors before.
#include "engine/shell/engine_log.h"

#include "engine/console/console.h"
#include "engine/platform/console_window.h"
#include "engine/platform/terminal.h"

namespace vx {

void EngineLog(const std::string& text) {
  if (Console) {
    Console->Print(text);
    return;
  }
  const std::string line = "   " + text;
  platform::ConsoleWindowAppend(line);
  platform::TerminalWriteLine(line);
}

}  // namespace vx
