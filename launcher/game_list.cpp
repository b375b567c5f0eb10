// Game folders, level lists and level shots for the launcher.
#include "launcher/game_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/common/text.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/ini_file.h"

namespace vx::launcher {

namespace {

// Finds what the launcher can offer by looking through game folders under one base folder.
// GetModList picks the folders that hold a liblist.gam. GetMapList and FindLevelShot both ask
// BasedOnFolder for a second folder to search after the game's own. No results are kept here
// between calls, so each call looks the names up again through fs.
bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string la = Lower(a), lb = Lower(b);
  // Names that differ only in case fall back to byte order, which keeps the sort the same whatever
  // order the files were found in.
  return la != lb ? la < lb : a < b;
}

std::string StripExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder name: "v1.2/arena" stays whole, while
  // "arena.bsp" becomes "arena".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// The folder named by "Based" in the game's liblist.gam, or "".
std::string BasedOnFolder(const std::string& base, const std::string& game) {
  const std::string gam = fs::Resolve(base + "/" + game + "/liblist.gam");
  if (gam.empty()) return "";
  std::vector<uint8_t> bytes;
  if (!fs::ReadFile(gam, bytes)) return "";
  IniFile ini;
  ini.LoadFromMemory(std::string(bytes.begin(), bytes.end()));
  const std::string based = ini.ReadString("Main", "Based", "");
  // The based-on folder must be another folder directly under base. A game naming itself would add
  // no new levels, and a separator or ".." could lead elsewhere.
  if (based.empty() || SameText(based, game) || based.find_first_of("/\\") != std::string::npos ||
      based == "..") {
    return "";
  }
  return based;
}

void AddLevels(const std::string& folder, std::vector<std::string>& top,
               std::vector<std::string>& nested) {
  if (fs::ResolveFolder(folder).empty()) return;
  for (const std::string& file : fs::ListFiles(folder, "maps", "bsp")) {
    // Cuts the leading "maps/". Without a slash, find gives npos, and npos + 1 wraps to 0, so the
    // whole name is kept.
    top.push_back(StripExtension(file.substr(file.find('/') + 1)));
  }
  for (const std::string& sub : fs::ListFolders(folder, "maps")) {
    for (const std::string& file : fs::ListFiles(folder, "maps/" + sub, "bsp")) {
      const size_t slash = file.rfind('/');
      nested.push_back(sub + "/" + StripExtension(file.substr(slash + 1)));
    }
  }
}

}  // namespace

GameList GetModList(const std::string& base) {
  GameList list;
  if (DIR* dir = opendir(base.c_str())) {
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      struct stat info {};
      const std::string path = base + "/" + name;
      // stat follows symbolic links, so a linked game folder counts as well. Entries that cannot
      // be examined are skipped.
      if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      if (!fs::Resolve(path + "/liblist.gam").empty()) list.names.push_back(name);
    }
    closedir(dir);
  }
  // Sorting comes before the search for "main" because selected is an index into the sorted names.
  // If the folder can't be opened, the list is empty and selected stays -1.
  std::sort(list.names.begin(), list.names.end(), LessNoCase);
  if (!list.names.empty()) list.selected = 0;
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (SameText(list.names[i], "main")) {
      list.selected = static_cast<int>(i);
      break;
    }
  }
  return list;
}

std::vector<std::string> GetMapList(const std::string& base, const std::string& game) {
  std::vector<std::string> top, nested;
  AddLevels(base + "/" + game, top, nested);
  const std::string based = BasedOnFolder(base, game);
  if (!based.empty()) AddLevels(base + "/" + based, top, nested);

  std::vector<std::string> levels;
  std::unordered_set<std::string> seen;
  for (std::vector<std::string>* group : {&top, &nested}) {
    std::sort(group->begin(), group->end(), LessNoCase);
    for (std::string& level : *group) {
      // The lower-case key makes duplicates case-blind across the game and its based-on folder. Of
      // "Arena" and "arena" the first in sort order, "Arena", is kept; "dm/arena" is a different
      // key and stays.
      if (!level.empty() && seen.insert(Lower(level)).second) levels.push_back(std::move(level));
    }
  }
  return levels;
}

std::string FindLevelShot(const std::string& base, const std::string& game,
                          const std::string& level) {
  // (game folder, name inside it): loose files or the folder's own archives.
  std::vector<std::pair<std::string, std::string>> candidates;
  const std::string based = BasedOnFolder(base, game);
  if (!level.empty()) {
    // The order decides which picture wins: both extensions in the game folder come before those
    // in the based-on folder. Level "dm/arena" looks for "levelshots/dm/arena.jpg" first.
    for (const std::string& folder : {game, based}) {
      if (folder.empty()) continue;
      for (const char* extension : {".jpg", ".tga"})
        candidates.emplace_back(folder, "levelshots/" + level + extension);
    }
  }
  candidates.emplace_back(game, "levelshots/unknownmap.jpg");
  candidates.emplace_back("Main", "levelshots/unknownmap.jpg");
  for (const auto& [folder, name] : candidates) {
    std::string found = fs::Resolve(base + "/" + folder, name);
    if (!found.empty()) return found;
  }
  return "";
}

int StepSelection(const int current, const int step, const int count) {
  if (count <= 0) return -1;
  // A current of -1 (nothing chosen) counts as entry 0.
  const int from = std::clamp(current, 0, count - 1);
  // The remainder of a negative number is negative in C++, so count is added before the second
  // one. With 5 entries, -1 from entry 0 gives -1, then 4; +1 from entry 4 gives 0.
  return ((from + step) % count + count) % count;
}

}  // namespace vx::launcher
