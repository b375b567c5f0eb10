// libFuzzer target for the sound-script reader: every input is read as the
// one script file of the list, and every entry's name is looked up; a
// lookup gives the name itself or one of that entry's sounds.
//
// Seeds: fuzz/corpus/sound_script (hand-written scripts).
// Run: sound_script_fuzz -max_total_time=600 fuzz/corpus/sound_script
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/common/text.h"
#include "engine/entities/entities_host.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"

namespace {

struct FuzzHost final : vx::TEntitiesHost {
  std::string text;
  std::string FindFile(const std::string& name) const override { return name; }
  bool ReadFile(const std::string& path, std::string& out) const override {
    out = path == "sound/scripts/filelist.txt" ? std::string("fuzz.sounds\n") : text;
    return true;
  }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost host;
  host.text.assign(reinterpret_cast<const char*>(data), size);
  vx::EditScripts() = {};
  vx::SetEntitiesHost(&host);
  Check(vx::LoadSoundScripts());
  for (const vx::TRTCWSound& entry : vx::EditScripts().Sounds.Items) {
    const std::string found = vx::SoundScriptLookup(entry.Name);
    bool known = vx::SameText(found, entry.Name);
    for (const vx::TRTCWSound& other : vx::EditScripts().Sounds.Items)
      for (const std::string& sound : other.Sounds) known = known || sound == found;
    Check(known);
  }
  vx::EditScripts() = {};
  return 0;
}
