// The console's commands and the shared argument forms (see
// console_commands.h).
#include "engine/console/console_commands.h"

#include <ctime>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/console/console.h"

namespace vx {

bool ParseSwitch(const std::string& text, bool& value) {
  if (text == "0" || text == "F" || text == "FALSE") {
    value = false;
    return true;
  }
  if (text == "1" || text == "T" || text == "TRUE") {
    value = true;
    return true;
  }
  return false;
}

void PrintBadInput(const std::string& argument) {
  EngineLog("   Error: " + argument + " not correct input");
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

bool SwitchCommand(const TCommandArgs& args, bool& flag, const std::string& label) {
  if (args.HasArgument()) {
    bool value = false;
    if (!ParseSwitch(args.Word1(), value)) {
      PrintBadInput(args.Word1());
      return false;
    }
    flag = value;
    return true;
  }
  flag = !flag;
  EngineLog("   " + label + " " + OnOff(flag));
  return true;
}

namespace {

// The keys of the game, as "help" and the README list them.
constexpr const char* kControls[] = {
    "Controls: W S A D move, mouse looks, Z jump, X crouch, Shift run,",
    "  Space use, P pause, ` (the key left of 1) console, F12 screenshot.",
    "  In the console: Up/Down history, PageUp/PageDown scroll, Escape closes.",
};

void CmdHelp(const TCommandArgs& args) {
  for (int32_t i = 0; i < Commands.Count(); ++i) {
    const TConsoleCommand& command = Commands.At(i).command;
    EngineLog(Upper(command.name) + " - " + command.help);
  }
  EngineLog("");
  for (const char* line : kControls) EngineLog(line);
}

void CmdClear(const TCommandArgs&) {
  if (Console) Console->Clear();
}

void CmdSmallConsole(const TCommandArgs& args) { SwitchCommand(args, SmallConsole, "Small Console"); }

void CmdCgList(const TCommandArgs& args) {
  for (int32_t i = 0; i < Cvars.Count(); ++i) {
    const TCVAR& var = Cvars.At(i);
    std::string shown = var.value;
    if (var.kind == kCVarBool && var.value == "0") shown = "False";
    if (var.kind == kCVarBool && var.value == "-1") shown = "True";
    EngineLog(var.name + ": " + shown);
  }
  EngineLog(std::to_string(Cvars.Count()) + " CG`s Listed");
}

void CmdTime(const TCommandArgs& args) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof(text), "%H:%M:%S", &local);
  EngineLog(text);
  std::strftime(text, sizeof(text), "%a, %d %b %Y", &local);
  EngineLog(text);
}

}  // namespace

void RegisterConsoleCommands() {
  Commands.RegisterCommand("help", "Displays Command List", CmdHelp);
  Commands.RegisterCommand("cmdlist", "Displays Command List", CmdHelp);
  Commands.RegisterCommand("clr", "Clears Console", CmdClear);
  Commands.RegisterCommand("smallconsole", "Toggles small console mode on and off", CmdSmallConsole);
  Commands.RegisterCommand("cglist", "Display cg`s", CmdCgList);
  Commands.RegisterCommand("time", "Display Time", CmdTime);
}

}  // namespace vx
