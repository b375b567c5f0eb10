// Finding a game file by its game-relative name.
//
// Loaders name their files relative to the game data ("\maps\" + name +
// ".bsp", "gfx\console.tga"). `FindGameFile` tries, in this order, the chosen
// game folder, the fallback folder "Main", the game's based-on folder and the
// base folder itself; the first existing file wins. Each folder is searched
// through vx::fs, so letter case does not matter below the base folder and
// the .pk3 archives directly inside a folder count as part of it. A name
// never leaves these folders: one with a ".." part is not found, and a
// leading separator means the folder's own root. The folder names are set by
// game selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The program's folder, without a trailing '/'.
const std::string& BaseFolder();
void SetBaseFolder(std::string folder);
// The chosen game folder, a plain name under the base folder; empty until a
// game is chosen.
const std::string& GameFolder();
void SetGameFolder(std::string folder);
// The folder the game is based on (key "Based" of liblist.gam); may be empty.
const std::string& BasedOnFolder();
void SetBasedOnFolder(std::string folder);

// The existing file for a game-relative name: a real on-disk path, or the
// virtual path of an archive entry that `ReadGameFile` reads; "" when no
// candidate exists.
// The game folder's description from its liblist.gam (read by the shell's
// ReadGameInfo at start-up and on a game change).
struct TGameInfo {
  std::string gameName;
  std::string mainMenu = "Main";
  std::string cursor;
  std::string introLevel;
  std::string inGameMenu = "Ingame_Main";
  std::string introCinematic;
  int gameType = 1;
};

const TGameInfo& GameInfo();
void SetGameInfo(TGameInfo info);

std::string FindGameFile(const std::string& name);

// Drops the extension of `name` and tries `FindGameFile` with each of
// `extensions` (".jpg", ".tga") in the order given; the first hit wins.
std::string FindGameFileWithExtensions(const std::string& name,
                                       const std::vector<std::string>& extensions);

// The game folder followed by '/', or "Main/" when none is chosen.
std::string GameFolderName();

// The first of `names` that FindGameFile finds; "" when none.
std::string FindFirstGameFile(const std::vector<std::string>& names);
// True when `name` can name a folder beside the engine: not empty, not "."
// or "..", without separators or NUL bytes.
bool IsFolderName(const std::string& name);

// True when `name` is a plain folder name (no separator, not "." or "..")
// of a folder under the base folder that holds liblist.gam. The name is
// later used to build paths that are written, hence the strictness.
bool GameFolderExists(const std::string& name);

// Why `name` cannot be chosen as the game folder (one line for the log), or
// "" when `GameFolderExists(name)`.
std::string GameFolderProblem(const std::string& name);

// The levels ("maps/*.bsp", loose or in archives) of the folders
// `FindGameFile` searches, as lower-case names without folder and
// extension, each once, in name order.
std::vector<std::string> ListGameLevels();

// Reads a path returned by `FindGameFile` (loose file or archive entry).
bool ReadGameFile(const std::string& fullPath, std::vector<uint8_t>& out);

}  // namespace vx
