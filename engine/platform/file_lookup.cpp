// Game-relative name to file: the candidate folders in their fixed order.
#include "engine/platform/file_lookup.h"
#include "engine/platform/file_lookup_local.h"

#include <set>
#include <utility>

#include "engine/common/text.h"
#include "engine/platform/game_fs.h"

namespace vx {

namespace {

// Set by game selection (the shell), read by every lookup.
struct TGameFolders {
  // Must be set before the first lookup: with an empty base, InFolder would turn "Main" into
  // "/Main", a path from the file system's root.
  std::string base;
  // Like `basedOn`, a plain name that is joined to `base` anew on each lookup, so a change takes
  // effect with the next one.
  std::string game;
  std::string basedOn;
  TGameInfo info;
} Folders;

// Joins with '/'; a doubled separator (names usually start with '\') is
// harmless to vx::fs.
std::string InFolder(const std::string& folder, const std::string& name) {
  return folder + '/' + name;
}

}  // namespace

const std::string& BaseFolder() { return Folders.base; }
void SetBaseFolder(std::string folder) { Folders.base = std::move(folder); }
const std::string& GameFolder() { return Folders.game; }
void SetGameFolder(std::string folder) { Folders.game = std::move(folder); }
const std::string& BasedOnFolder() { return Folders.basedOn; }
void SetBasedOnFolder(std::string folder) { Folders.basedOn = std::move(folder); }
const TGameInfo& GameInfo() { return Folders.info; }
void SetGameInfo(TGameInfo info) { Folders.info = std::move(info); }
// The same instance that GameInfo returns, so an edit shows there at once.
TGameInfo& EditGameInfo() { return Folders.info; }

std::string FindGameFile(const std::string& name) {
  std::vector<std::string> folders;
  // An empty name is skipped because "base/" would resolve to the base folder itself, which would
  // then be searched ahead of "Main" instead of last.
  if (!Folders.game.empty()) folders.push_back(InFolder(Folders.base, Folders.game));
  folders.push_back(InFolder(Folders.base, "Main"));
  if (!Folders.basedOn.empty()) folders.push_back(InFolder(Folders.base, Folders.basedOn));
  folders.push_back(Folders.base);
  for (const std::string& folder : folders) {
    // Resolve also records the folder as a root in vx::fs. ReadGameFile depends on that, since a
    // full path into an archive is matched only against recorded roots.
    std::string found = fs::Resolve(folder, name);
    if (!found.empty()) return found;
  }
  return "";
}

std::string FindGameFileWithExtensions(const std::string& name,
                                       const std::vector<std::string>& extensions) {
  const std::string stem = WithoutExtension(name);
  // The extension outranks the folder: with ".jpg" before ".tga", a .jpg in the base folder wins
  // over a .tga in the chosen game folder.
  for (const std::string& extension : extensions) {
    std::string found = FindGameFile(stem + extension);
    if (!found.empty()) return found;
  }
  return "";
}

std::string GameFolderName() {
  return Folders.game.empty() ? std::string("Main/") : Folders.game + '/';
}

bool IsFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the string would
  // end before it and a name with an embedded NUL would pass.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string GameFolderProblem(const std::string& name) {
  // Comes first so that a name with ".." or a separator is never joined to the base folder below.
  if (!IsFolderName(name))
    return "Not a game folder name: \"" + name + "\" (a folder beside the engine)";
  // The folder itself must exist on disk (a liblist.gam inside the base
  // folder's archives does not make a folder that files can be written to).
  const std::string folder = fs::ResolveFolder(InFolder(Folders.base, name));
  if (folder.empty()) return "Game folder not found: " + name;
  // Unlike the folder itself, liblist.gam may also come from a .pk3 directly inside that folder.
  if (fs::Resolve(folder, "liblist.gam").empty())
    return "No liblist.gam in the game folder " + name;
  return "";
}

bool GameFolderExists(const std::string& name) { return GameFolderProblem(name).empty(); }

std::vector<std::string> ListGameLevels() {
  std::vector<std::string> folders;
  if (!Folders.game.empty()) folders.push_back(InFolder(Folders.base, Folders.game));
  folders.push_back(InFolder(Folders.base, "Main"));
  if (!Folders.basedOn.empty()) folders.push_back(InFolder(Folders.base, Folders.basedOn));
  folders.push_back(Folders.base);
  std::set<std::string> names;
  for (const std::string& folder : folders) {
    if (fs::ResolveFolder(folder).empty()) continue;
    for (const std::string& relative : fs::ListFiles(folder, "maps", "bsp")) {
      const size_t slash = relative.find_last_of("/\\");
      // Lower-casing before the insert lets the set merge the same level from several folders:
      // "maps/E1M1.bsp" and "Maps/e1m1.bsp" both become "e1m1".
      names.insert(Lower(
          WithoutExtension(slash == std::string::npos ? relative : relative.substr(slash + 1))));
    }
  }
  return {names.begin(), names.end()};
}

bool ReadGameFile(const std::string& fullPath, std::vector<uint8_t>& out) {
  return fs::ReadFile(fullPath, out);
}

std::string FindFirstGameFile(const std::vector<std::string>& names) {
  // Name order outranks folder order, as each name is tried in all folders before the next one.
  for (const std::string& name : names) {
    std::string found = FindGameFile(name);
    if (!found.empty()) return found;
  }
  return "";
}

}  // namespace vx
