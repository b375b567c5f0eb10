// The base folder: where Settings.ini, Cvars.ini, GLOutput.txt, the
// screenshots and the game folders are.
//
// A program in a folder it can write to, and not the folder it was installed
// to (a folder laid out like run/), keeps its own folder. An installed
// program uses a per-user folder, $XDG_DATA_HOME/vexlar (~/.local/share/vexlar
// by default), made on the first start with a game folder Main whose
// archives are links to OpenArena's installed data. The engine and the
// launcher choose the same way, so both see the same games and settings.
//
// Nothing here fails: a folder that cannot be made or written, missing
// OpenArena data or a broken link in Main each add one line saying what to
// do, and the program starts with what there is.
#pragma once

#include <string>
#include <vector>

namespace vx::platform {

// Where the choice looks; `CurrentBaseFolderPlaces` fills it from the process
// and its environment, tests fill it themselves.
struct BaseFolderPlaces {
  std::string programFolder;    // the running program's folder
  std::string installedFolder;  // the folder the programs are installed to; empty: none
  std::string dataHome;         // $XDG_DATA_HOME (ignored unless absolute)
  std::string home;             // $HOME
  std::string openArena = "/usr/share/games/openarena";  // holds baseoa/ and missionpack/
};

struct BaseFolderChoice {
  std::string folder;
  bool perUser = false;
  // For the log: "Base folder: <folder>", then one line per problem.
  std::vector<std::string> lines;
};

BaseFolderPlaces CurrentBaseFolderPlaces();

// Chooses the base folder and, for the per-user one, makes it and its Main
// when they are missing.
BaseFolderChoice ChooseBaseFolder(const BaseFolderPlaces& places);

}  // namespace vx::platform
