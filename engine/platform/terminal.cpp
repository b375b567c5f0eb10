// Standard input and output as the engine's terminal console.
#include "engine/platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/common/text.h"

namespace vx::platform {

namespace {

std::string gPending;     // bytes read but not yet a complete line
bool gInputOpen = true;

}  // namespace

void TerminalWriteLine(const std::string& line) {
  const std::string escaped = EscapeControlBytes(line);
  std::fwrite(escaped.data(), 1, escaped.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void TerminalDisableInput() { gInputOpen = false; }

bool TerminalInputEnded() { return !gInputOpen && gPending.empty(); }

bool TerminalReadLine(std::string& line) {
  while (true) {
    const size_t newline = gPending.find('\n');
    if (newline != std::string::npos) {
      line = gPending.substr(0, newline);
      gPending.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (!gInputOpen) {
      // A last line without a line break still counts once input has ended.
      if (gPending.empty()) return false;
      line.swap(gPending);
      gPending.clear();
      return true;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) return false;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n > 0) {
      gPending.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      gInputOpen = false;
    } else {
      return false;
    }
  }
}

}  // namespace vx::platform
