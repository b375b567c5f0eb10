// The shell's log host (see hosts.h): a line is stored in the console while
// one exists (the console mirrors it itself), else it goes to the console
// window and the terminal.
#include "engine/common/common_host.h"
#include "engine/console/console.h"
#include "engine/platform/console_window.h"
#include "engine/platform/terminal.h"
#include "engine/shell/hosts.h"

namespace vx {

namespace {

class TShellCommonHost final : public TCommonHost {
 public:
  bool ConsoleAttached() override { return Console() != nullptr; }
  void Print(const std::string& text) override { Console()->Print(text); }
  void PrintOnce(const std::string& text) override { Console()->PrintOnce(text); }
  void Mirror(const std::string& line) override {
    platform::ConsoleWindowAppend(line);
    platform::TerminalWriteLine(line);
  }
};

TShellCommonHost gHost;

}  // namespace

TCommonHost& ShellCommonHost() { return gHost; }

}  // namespace vx
