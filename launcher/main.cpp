// Vexlar_Launcher: picks the game and level, edits the display settings and
// starts the engine that lives in the same folder. Its base folder (game
// folders, Settings.ini) is chosen as the engine chooses its own.
#include <cstdio>
#include <string>

#include "engine/platform/base_folder.h"
#include "engine/platform/platform.h"
#include "launcher/launcher_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: Vexlar_Launcher [--help] [--version]\n"
    "Lists the game folders (folders with a liblist.gam) of the base folder and their levels,\n"
    "edits the display settings in Settings.ini and starts the vexlarapp beside the launcher\n"
    "with -game and -map. The base folder is the launcher's own folder, or\n"
    "$XDG_DATA_HOME/vexlar (~/.local/share/vexlar) for an installed launcher, made on the\n"
    "first start with a Main of OpenArena's installed data.\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("Vexlar_Launcher (Project Vexlar) %s Alpha\n", VEXLAR_VERSION);
      return 0;
    }
    std::fprintf(stderr, "Vexlar_Launcher: unknown option %s (--help lists the options)\n",
                 argument.c_str());
    return 2;
  }
  const vx::platform::BaseFolderChoice base =
      vx::platform::ChooseBaseFolder(vx::platform::CurrentBaseFolderPlaces());
  std::string notice;
  for (size_t i = 0; i < base.lines.size(); ++i) {
    std::fprintf(stderr, "%s\n", base.lines[i].c_str());
    // The first line names the folder; the others are what to do.
    if (i > 0) notice += (notice.empty() ? "" : "\n") + base.lines[i];
  }
  return vx::launcher::RunLauncherWindow(base.folder, vx::platform::ProgramFolder(), notice);
}
