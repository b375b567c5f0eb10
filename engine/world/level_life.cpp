// The level's life (see level_life.h).
#include "engine/world/level_life.h"

#include <algorithm>

#include "engine/common/log.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

TLevelListeners gListeners;

// The folder a game file was found in: `found` without as many trailing
// parts as `relative` has.
std::string FolderOf(const std::string& found, const std::string& relative) {
  std::string folder = found;
  const size_t parts = static_cast<size_t>(std::count(relative.begin(), relative.end(), '/')) + 1;
  for (size_t i = 0; i < parts; ++i) {
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  }
  return folder;
}

std::unique_ptr<TQuake3BSP> EmptyLevel() {
  auto level = std::make_unique<TQuake3BSP>();
  level->shaderManager = LevelShaders();
  return level;
}

}  // namespace

TLevelListeners& LevelListeners() { return gListeners; }

void RegisterLevelListener(const TLevelListener& listener) {
  for (TLevelListener& existing : gListeners.listeners)
    if (existing.name == listener.name) {
      existing = listener;
      return;
    }
  gListeners.listeners.push_back(listener);
}

void BeginLevel(TQuake3BSP& level) {
  for (const TLevelListener& listener : gListeners.listeners)
    if (listener.begin) listener.begin(level);
}

void EndLevel() {
  for (auto it = gListeners.listeners.rbegin(); it != gListeners.listeners.rend(); ++it)
    if (it->end) it->end();
  if (!MapLoaded) return;
  MapLoaded = false;
  // The old level's lightmap textures go with it.
  if (Level) Level->Clear();
  Level = EmptyLevel();
}

bool FindLevelFile(const std::string& name, TLevelSource& source) {
  source.name = name;
  source.relative = "maps/" + name + ".bsp";
  const std::string found = FindGameFile("/" + source.relative);
  if (found.empty()) return false;
  source.folder = FolderOf(found, source.relative);
  return true;
}

bool LoadLevel(TLevelSource& source) {
  MapLoaded = false;
  CurrentMapName = source.name;
  if (source.built) {
    Level = std::move(source.built);
  } else {
    // Every load starts from a new, empty level object.
    Level = EmptyLevel();
    if (!Level->LoadBSP(source.folder, source.relative, source.options)) return false;
  }
  MapLoaded = true;
  BeginLevel(*Level);
  return true;
}

bool LoadLevelNow(const std::string& name) {
  TLevelSource source;
  if (!FindLevelFile(name, source)) {
    EngineLog("Map not found: " + name);
    return false;
  }
  EndLevel();
  return LoadLevel(source);
}

}  // namespace vx
