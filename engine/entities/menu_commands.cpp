// The menu commands (see menu_commands.h).
#include "engine/entities/menu_commands.h"

#include <string>

#include "engine/common/commands.h"
#include "engine/common/log.h"

namespace vx {

namespace {

void MenuCommand(const TCommandArgs& args, const std::string& usage) {
  if (!args.HasArgument()) {
    EngineLog(usage);
    return;
  }
  EngineLog("Menus are not available yet");
}

void CmdOpenMenu(const TCommandArgs& args) { MenuCommand(args, "Usage: OpenMenu <Name>"); }

void CmdCloseMenu(const TCommandArgs& args) { MenuCommand(args, "Usage: CloseMenu <Name>"); }

}  // namespace

void RegisterMenuCommands() {
  Commands.RegisterCommand("openmenu", "Opens a menu", CmdOpenMenu);
  Commands.RegisterCommand("closemenu", "Close`s a menu", CmdCloseMenu);
}

}  // namespace vx
