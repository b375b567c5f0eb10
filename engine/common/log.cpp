// The routing of a line (see log.h).
#include "engine/common/log.h"

#include "engine/common/common_host.h"

namespace vx {

// Passes each line to the current host, which observes it before any routing. Ordinary lines then
// go to the console or, without one, to the mirror; print-once lines have no mirror.
bool LogHasConsole() { return CommonHost().ConsoleAttached(); }

void Log(LogLevel level, std::string_view tag, const std::string& text) {
  TCommonHost& host = CommonHost();
  host.Observe(level, tag, text);
  if (host.ConsoleAttached()) {
    host.Print(text);
    return;
  }
  host.Mirror("   " + text);
}

void PrintOnce(std::string_view tag, const std::string& text) {
  TCommonHost& host = CommonHost();
  host.Observe(LogLevel::kError, tag, text);
  if (host.ConsoleAttached()) host.PrintOnce(text);
}

}  // namespace vx
