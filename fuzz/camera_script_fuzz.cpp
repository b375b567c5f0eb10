// libFuzzer target for the camera-script reader and playback: every input
// is read as a ".camera" file, played from black for 300 frames, and the
// playback must end with the camera unlocked once the script's time is
// over (scripts of at most 4 seconds here).
//
// Seeds: fuzz/corpus/camera_script (hand-written scripts).
// Run: camera_script_fuzz -max_total_time=600 fuzz/corpus/camera_script
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/entities/entities_host.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"
#include "engine/world/camera.h"

namespace {

struct FuzzHost final : vx::TEntitiesHost {
  int32_t PlayerFieldOfView() const override { return 45; }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost host;
  vx::EditScripts() = {};
  vx::CreateCamera({0, 0, 10}, 90, 100, 2000, 1000);
  vx::SetEntitiesHost(&host);
  vx::TRTCWCameraScript script =
      vx::ParseCameraScript(std::string_view(reinterpret_cast<const char*>(data), size));
  const bool short_script = script.Time >= 0.0f && script.Time <= 4.0f;
  vx::EditScripts().Cameras.Items.push_back(script);
  vx::EditScripts().Cameras.Count = 1;
  vx::EditScripts().Cameras.Loaded = true;
  vx::StartCameraScript(0, true);
  for (int frame = 0; frame < 300; ++frame) vx::UpdateCameraScript(0.016f);
  if (short_script) Check(!vx::Camera()->Scripted && vx::EditScripts().Cameras.Current == -1);
  vx::EditScripts() = {};
  return 0;
}
