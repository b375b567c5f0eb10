// The log's sinks and the routing of a line (see log.h).
#include "engine/common/log.h"

#include <cstdio>

namespace vx {

namespace {

TLogSinks gSinks;

void WriteStandardOutput(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

TLogSinks& LogSinks() { return gSinks; }

bool LogHasConsole() { return gSinks.print != nullptr; }

void Log(LogLevel level, std::string_view tag, const std::string& text) {
  if (gSinks.observer) gSinks.observer(level, tag, text);
  if (gSinks.print) {
    gSinks.print(text);
    return;
  }
  const std::string line = "   " + text;
  if (gSinks.mirror)
    gSinks.mirror(line);
  else
    WriteStandardOutput(line);
}

void PrintOnce(std::string_view tag, const std::string& text) {
  if (gSinks.observer) gSinks.observer(LogLevel::kError, tag, text);
  if (gSinks.printOnce) gSinks.printOnce(text);
}

}  // namespace vx
