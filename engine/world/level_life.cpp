// The level's life (see level_life.h).
#include "engine/world/level_life.h"

#include <algorithm>

#include "engine/common/log.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/world/sky.h"
#include "engine/world/world_host.h"
#include "engine/world/world_render.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// The folder a game file was found in: `found` without as many trailing
// parts as `relative` has.
std::string FolderOf(const std::string& found, const std::string& relative) {
  // Each pass cuts one trailing part. "maps/q3dm1.bsp" has one slash, so two parts:
  // "base/maps/q3dm1.bsp" becomes "base/maps", then "base". When no slash is left the folder
  // becomes empty and stays empty.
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

void BeginLevel(TQuake3BSP& level) {
  BeginWorldRenderLevel(level);
  BeginSkyLevel(level);
  WorldHost().LevelBegan(level);
}

void EndLevel() {
  WorldHost().LevelEnding();
  EndSkyLevel();
  EndWorldRenderLevel();
  // The signals above go out even when no map is loaded. The level object is then left as it is,
  // so the message of a failed load can still be read from it.
  if (!World().mapLoaded) return;
  SetMapLoaded(false);
  // The old level's lightmap textures go with it.
  if (EditLevel()) EditLevel()->Clear();
  EditLevelState().level = EmptyLevel();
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
  // Cleared before the level object changes, so the early return of a failed read leaves the map
  // counted as not loaded.
  SetMapLoaded(false);
  SetCurrentMapName(source.name);
  if (source.built) {
    // The built level is moved out, so `source` can deliver it only once.
    EditLevelState().level = std::move(source.built);
  } else {
    // Every load starts from a new, empty level object.
    EditLevelState().level = EmptyLevel();
    if (!EditLevel()->LoadBSP(source.folder, source.relative, source.options)) return false;
  }
  SetMapLoaded(true);
  BeginLevel(*EditLevel());
  return true;
}

bool LoadLevelNow(const std::string& name) {
  TLevelSource source;
  // The search comes before EndLevel, so a wrong name leaves the current level running.
  if (!FindLevelFile(name, source)) {
    Log(LogLevel::kError, "world", "Map not found: " + name);
    return false;
  }
  EndLevel();
  return LoadLevel(source);
}

}  // namespace vx
