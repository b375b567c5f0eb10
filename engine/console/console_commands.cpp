// The console's commands and the shared argument forms (see
// console_commands.h).
#include "engine/console/console_commands.h"
#include "engine/console/console_local.h"

#include <ctime>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/console/console.h"

namespace vx {

// Turns typed console lines into changes of engine flags and into help, variable and time listings
// written to the log. RegisterConsoleCommands binds names to handlers in the shared command table.
// Once every subsystem has registered its own commands, SetCommandUsages attaches the argument
// forms that CmdHelp later reads back. On/off commands go through SwitchCommand, which parses its
// argument here and changes a flag owned by the caller. Parsing is exact: "T" gives true, while
// "true" or "2" returns false and leaves the output value untouched.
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
  Log(LogLevel::kError, "console", "   Error: " + argument + " not correct input");
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// Returns false only for an argument ParseSwitch rejects, and the flag then keeps its old value.
// An explicit argument sets the flag without a log line; a toggle logs the new state, so
// "smallconsole" typed while the flag is on prints "   Small Console Off".
bool SwitchCommand(const TCommandArgs& args, bool& flag, const std::string& label) {
  if (args.HasArgument()) {
    // Parsing goes into a local, so the caller's flag is written only after the argument has been
    // accepted.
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
    "  Space use, P pause, ` (the key left of 1) console, F12 screenshot,",
    "  Alt+Enter full screen; bind <key> \"command\" changes a key, bindlist lists them.",
    "  In the console: Tab completes, Up/Down history, PageUp/PageDown scroll,",
    "  Ctrl+V or Shift+Insert pastes, Escape closes. help <command> shows its arguments.",
};

// The arguments of the engine's commands, as "help <command>" shows them.
struct TUsage {
  const char* name;
  const char* usage;
};
// Entries are matched to commands by name in SetCommandUsages. A command without a usage text,
// such as "clr", which has no entry here, is shown by CmdHelp with its bare name.
constexpr TUsage kUsages[] = {
    {"pos", "pos"},
    {"help", "help [command or variable]"},
    {"cmdlist", "cmdlist"},
    {"map", "map [level]  (maps lists the levels; Tab completes)"},
    {"spmap", "spmap [level]"},
    {"collision", "collision [0|1]  (F/FALSE, T/TRUE; none toggles)"},
    {"shaders", "shaders [0|1]"},
    {"wireframe", "wireframe [0|1]"},
    {"smallconsole", "smallconsole [0|1]"},
    {"musicvol", "musicvol [0..255]"},
    {"fxvol", "fxvol [0..255]"},
    {"addparticles", "addparticles <name>"},
    {"setmusic", "setmusic <file>"},
    {"music", "music <file>"},
    {"add3ds", "add3ds <file>"},
    {"addmd3", "addmd3 <file>"},
    {"makeoverview", "makeoverview [height]"},
    {"game", "game <folder>"},
    {"playroq", "playroq <file>"},
    {"openmenu", "openmenu <name>"},
    {"closemenu", "closemenu <name>"},
    {"uiscript", "uiscript quit"},
    {"cglist", "cglist"},
    {"cvarlist", "cvarlist [start of a name]"},
};

// The result starts with a blank so callers can append it straight to the description, and is
// empty when there is nothing to state. The boolean test comes first, so a switch shows "0 or 1"
// even if a range was also set.
std::string RangeText(const TCVAR& var) {
  if (var.kind == kCVarBool) return " (0 or 1)";
  if (var.ranged)
    return " (" + FloatToText(var.minValue) + " to " + FloatToText(var.maxValue) + ")";
  return "";
}

// Serves both "help" and "cmdlist", so "cmdlist map" also explains a single command. Commands are
// looked up before variables, so a command hides a variable of the same name.
void CmdHelp(const TCommandArgs& args) {
  if (args.HasArgument()) {
    const std::string& name = args.Word1();
    if (const TConsoleCommand* command = Commands().Find(name)) {
      EngineLog(Upper(command->name) + " - " + command->help);
      EngineLog("Usage: " + (command->usage.empty() ? command->name : command->usage));
      return;
    }
    // A negative index means that no variable has this name.
    if (const int32_t index = Cvars().FindVariable(name); index >= 0) {
      const TCVAR& var = Cvars().At(index);
      EngineLog(var.name + ": " + Cvars().GetDisplayTextByIndex(index) + " - " +
                (var.help.empty() ? "no description" : var.help) + RangeText(var));
      return;
    }
    EngineLog("help: no command or variable " + name);
    return;
  }
  for (int32_t i = 0; i < Commands().Count(); ++i) {
    const TConsoleCommand& command = Commands().At(i).command;
    // The release halves of the buttons say nothing their press does not.
    if (!command.name.empty() && command.name[0] == '-') continue;
    EngineLog(Upper(command.name) + " - " + command.help);
  }
  EngineLog("");
  for (const char* line : kControls) EngineLog(line);
}

// Every variable with its value, what it does and what it accepts.
void CmdCvarList(const TCommandArgs& args) {
  // Both sides are lowered, so the prefix matches in any letter case.
  const std::string start = Lower(args.GetArgs());
  int32_t shown = 0;
  for (int32_t i = 0; i < Cvars().Count(); ++i) {
    const TCVAR& var = Cvars().At(i);
    // rfind with position 0 can match only at the start of the name, which makes this a prefix
    // test. An empty prefix matches every name, so a plain "cvarlist" lists them all.
    if (Lower(var.name).rfind(start, 0) != 0) continue;
    EngineLog(var.name + " " + Cvars().GetDisplayTextByIndex(i) +
              (var.help.empty() ? "" : " - " + var.help) + RangeText(var));
    ++shown;
  }
  EngineLog(std::to_string(shown) + " variables; set one with <name> <value>, help <name> for one");
}

void CmdClear(const TCommandArgs&) {
  // The console exists only between CreateConsole and DestroyConsole, so the pointer is checked
  // before use.
  if (Console()) Console()->Clear();
}

void CmdSmallConsole(const TCommandArgs& args) {
  // The flag is passed by reference out of the console's state, so the switch takes effect in
  // place.
  SwitchCommand(args, EditConsoleState().small, "Small Console");
}

void CmdCgList(const TCommandArgs& args) {
  for (int32_t i = 0; i < Cvars().Count(); ++i) {
    const TCVAR& var = Cvars().At(i);
    // A copy, so that rewording the value for display leaves the variable itself unchanged.
    std::string shown = var.value;
    if (var.kind == kCVarBool && var.value == "0") shown = "False";
    // True is stored as "-1" in boolean variables; a value other than "0" or "-1" is printed as it
    // stands.
    if (var.kind == kCVarBool && var.value == "-1") shown = "True";
    EngineLog(var.name + ": " + shown);
  }
  EngineLog(std::to_string(Cvars().Count()) + " CG`s Listed");
}

void CmdTime(const TCommandArgs& args) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, unlike localtime, which returns a shared static
  // buffer.
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof(text), "%H:%M:%S", &local);
  EngineLog(text);
  // The buffer is reused for the date, which is fine because the time line has already been
  // logged.
  std::strftime(text, sizeof(text), "%a, %d %b %Y", &local);
  EngineLog(text);
}

}  // namespace

void RegisterConsoleCommands() {
  Commands().RegisterCommand("help", "Displays Command List", CmdHelp);
  Commands().RegisterCommand("cmdlist", "Displays Command List", CmdHelp);
  Commands().RegisterCommand("clr", "Clears Console", CmdClear);
  Commands().RegisterCommand("smallconsole", "Toggles small console mode on and off",
                             CmdSmallConsole);
  Commands().RegisterCommand("cglist", "Display cg`s", CmdCgList);
  Commands().RegisterCommand("time", "Display Time", CmdTime);
  Commands().RegisterCommand("cvarlist", "Lists the variables with what each does", CmdCvarList);
}

void SetCommandUsages() {
  for (const TUsage& entry : kUsages) Commands().SetUsage(entry.name, entry.usage);
}

}  // namespace vx
