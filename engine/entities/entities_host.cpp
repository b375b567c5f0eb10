// The entities' host: the one set by the shell (or a test), and the defaults
// of the reads that go to the layers below (see entities_host.h).
#include "engine/entities/entities_host.h"

#include <vector>

#include "engine/common/cvars.h"
#include "engine/entities/entities.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/font_list.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Forwards the entity layer's questions to the files, fonts, variables, shaders and sound below
// it, and keeps which host is current. A host set in its place changes only the answers it
// overrides.
TEntitiesHost defaultHost;
TEntitiesHost* currentHost = nullptr;

}  // namespace

// Chosen anew on each call, so a reference kept across SetEntitiesHost still names the earlier
// host.
TEntitiesHost& EntitiesHost() { return currentHost ? *currentHost : defaultHost; }

// Only the pointer is stored: set nullptr before destroying the host.
void SetEntitiesHost(TEntitiesHost* host) { currentHost = host; }

std::string TEntitiesHost::FindFile(const std::string& name) const { return FindGameFile(name); }

bool TEntitiesHost::ReadFile(const std::string& path, std::string& text) const {
  std::vector<uint8_t> bytes;
  // On failure `text` keeps its old contents.
  if (!ReadGameFile(path, bytes)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

int32_t TEntitiesHost::FontCount() const { return static_cast<int32_t>(Fonts().size()); }

// Without `vx::` the name would find this method and recurse endlessly.
int32_t TEntitiesHost::FindFont(int32_t size) const { return vx::FindFont(size); }

bool TEntitiesHost::CvarExists(const std::string& name) const {
  // Index 0 counts as found.
  return Cvars().FindVariable(name) >= 0;
}

void TEntitiesHost::RequestShader(const std::string& name) const {
  if (InterfaceShaders()) InterfaceShaders()->RequestShader(name);
}

std::string TEntitiesHost::DefaultCursor() const { return GameInfo().cursor; }

void TEntitiesHost::PlayMusic(const std::string& name) {
  if (SoundEngine()) SoundEngine()->PlayMusicFile(name, false);
}

void TEntitiesHost::PlayScriptSound(const std::string& name) {
  if (!SoundEngine()) return;
  // Loading comes first because PlayScriptSound takes no name.
  SoundEngine()->LoadScriptSound(name);
  SoundEngine()->PlayScriptSound();
}

bool TEntitiesHost::ScriptSoundPlaying() const {
  // Without a sound engine nothing counts as playing.
  return SoundEngine() && SoundEngine()->ScriptSoundPlaying();
}

bool TEntitiesHost::LevelLoaded() const { return World().mapLoaded; }

void TEntitiesHost::AlertEntity(const std::string& name) { FireEntitiesNamed(name); }

// The fraction is dropped, not rounded: 90.9 gives 90.
int32_t TEntitiesHost::PlayerFieldOfView() const { return TruncToInt(Cvars().GetNumber(Cg_Fov)); }

}  // namespace vx
