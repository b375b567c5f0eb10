// Standard input and output as the engine's terminal console.
#include "engine/platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "engine/common/text.h"

namespace vx::platform {

namespace {

std::string gPending;  // bytes read but not yet a complete line
size_t gSearched = 0;  // bytes of gPending known to hold no line break
bool gInputOpen = true;
// A line longer than this keeps its start; the rest up to its line break is
// dropped (the console cuts lines far shorter).
constexpr size_t kMaxPendingLine = size_t{1} << 20;
bool gDropping = false;  // dropping the rest of an overlong line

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
    // Searched from where the last search stopped: a long line arriving in
    // 4 KB reads is scanned once, not again after every read.
    const size_t newline = gPending.find('\n', gSearched);
    if (newline != std::string::npos) {
      line = gPending.substr(0, newline);
      gPending.erase(0, newline + 1);
      gSearched = 0;
      gDropping = false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    gSearched = gPending.size();
    if (!gInputOpen) {
      // A last line without a line break still counts once input has ended.
      if (gPending.empty()) return false;
      line.swap(gPending);
      gPending.clear();
      gSearched = 0;
      return true;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) return false;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n > 0) {
      const std::string_view got(buffer, static_cast<size_t>(n));
      const size_t lineBreak = got.find('\n');
      if (gDropping && lineBreak == std::string_view::npos) continue;
      if (gDropping) {
        gPending.append(got.substr(lineBreak));
        gDropping = false;
      } else {
        gPending.append(got);
      }
      if (gPending.size() > kMaxPendingLine &&
          gPending.find('\n', gSearched) == std::string::npos) {
        gPending.resize(kMaxPendingLine);
        gSearched = kMaxPendingLine;
        gDropping = true;
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      gInputOpen = false;
    } else {
      return false;
    }
  }
}

}  // namespace vx::platform
