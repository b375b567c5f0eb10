// libFuzzer target for the level-script reader and interpreter: every input
// is read as a level's AI script (and as every camera file it names), its
// spawn and playerstart events start, and 300 frames of the level and
// camera scripts run with each record's first blocks triggered now and
// then. Besides the sanitizers' checks, no frame may run more commands than
// the per-frame cap.
//
// Seeds: fuzz/corpus/level_script (hand-written scripts).
// Run: level_script_fuzz -max_total_time=600 fuzz/corpus/level_script
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/entities/entities_host.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"
#include "engine/world/camera.h"

namespace {

struct FuzzHost final : vx::TEntitiesHost {
  std::string text;
  int64_t commands = 0;  // commands with a visible effect this frame
  void PlayMusic(const std::string&) override { ++commands; }
  void PlayScriptSound(const std::string&) override { ++commands; }
  void AlertEntity(const std::string&) override { ++commands; }
  void RequestScriptLevelChange(const std::string&, float) override { ++commands; }
  bool LevelLoaded() const override { return true; }
  std::string FindFile(const std::string& name) const override { return name; }
  bool ReadFile(const std::string&, std::string& out) const override {
    out = text;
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
  vx::CreateCamera({0, 0, 10}, 90, 100, 2000, 1000);
  vx::SetEntitiesHost(&host);
  if (vx::LoadLevelScripts("maps/fuzz.ai")) vx::StartSpawnEvents(true);
  vx::StartPlayerStartEvent(true);
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 50 == 0) {
      for (int32_t r = 0; r < vx::EditScripts().Level.Count; ++r)
        vx::ActivateScriptBlock(r, frame / 50);
    }
    host.commands = 0;
    vx::RunLevelScripts(frame % 7 == 0 ? 0.5f : 0.016f);
    Check(host.commands <= vx::kMaxScriptSteps);
    vx::UpdateCameraScript(0.016f);
  }
  vx::EditScripts() = {};
  return 0;
}
