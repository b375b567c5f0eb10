// The engine's script host and the scripts' place in the level's life and
// the frame (see script_host.h).
#include "engine/shell/script_host.h"

#include <algorithm>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/engine_hooks.h"
#include "engine/common/log.h"
#include "engine/entities/scripts.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_render.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/hires_timer.h"
#include "engine/platform/window_state.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"
#include "engine/shell/entity_host.h"
#include "engine/shell/gl_window.h"
#include "engine/world/camera.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Connects the scripts to the engine: one host object answers their requests for sound, files, the
// camera and level changes, and engine hooks run them in the frame. InitScripts installs the host
// and the loader's two steps. Both steps raise the host's loading flag, so a level change
// requested meanwhile is set aside, and RunScriptFrame passes it on before it runs the scripts.
// StopLevelScripts drops a change still waiting.
class TEngineScriptHost final : public TScriptHost {
 public:
  void PlayMusic(const std::string& name) override {
    if (SoundEngine) SoundEngine->PlayMusicFile(name, false);
  }
  void PlayScriptSound(const std::string& name) override {
    if (!SoundEngine) return;
    // The play call takes no name, so the sound to play has to be loaded first.
    SoundEngine->LoadScriptSound(name);
    SoundEngine->PlayScriptSound();
  }
  bool ScriptSoundPlaying() const override {
    return SoundEngine && SoundEngine->ScriptSoundPlaying();
  }
  void RequestLevelChange(const std::string& map, float delaySeconds) override {
    // The load in progress still reads the pending change (and clears it
    // at its end): a change asked for by its spawn events waits for the
    // first frame.
    if (loading) {
      // There is room for one waiting change: a later request during the load replaces the earlier
      // one.
      deferred = true;
      deferredMap = map;
      deferredDelay = delaySeconds;
      return;
    }
    TMapChangeStuff& change = EditLevelChange().pending;
    change.pending = true;
    change.mapName = map;
    // The pending record is reused, so a position or spawn target left from an earlier change is
    // cleared here.
    change.usePosition = false;
    change.spawnTarget.clear();
    change.delay = delaySeconds;
  }
  bool LevelLoaded() const override { return MapLoaded; }
  void AlertEntity(const std::string& name) override { FireEntitiesNamed(name); }
  TCamera* ScriptCamera() override { return Camera.get(); }
  void SetFieldOfView(int32_t degrees) override {
    // The vx:: prefix reaches the free function; without it the name would mean this method, which
    // would call itself without end.
    vx::SetFieldOfView(degrees);
    ResizeGLScene(Window().width, Window().height);
  }
  int32_t PlayerFieldOfView() const override { return TruncToInt(Cvars.GetNumber(Cg_Fov)); }
  std::string FindFile(const std::string& name) const override { return FindGameFile(name); }
  bool ReadFile(const std::string& path, std::string& text) const override {
    std::vector<uint8_t> bytes;
    if (!ReadGameFile(path, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
  }
  void Log(const std::string& line) override { EngineLog(line); }
  void LogOnce(const std::string& line) override { PrintOnce("scripts", line); }

  void ApplyDeferredChange() {
    if (!deferred) return;
    // Cleared before the request, so if that request were deferred again its new flag would
    // survive.
    deferred = false;
    RequestLevelChange(deferredMap, deferredDelay);
  }

  bool loading = false;
  bool deferred = false;
  std::string deferredMap;
  float deferredDelay = 0.0f;
};

TEngineScriptHost host;

// Without a timer the step is zero seconds.
float FrameSeconds() { return Timer() ? static_cast<float>(Timer()->frameTime) : 0.0f; }

void LoadScriptsOfLevel(const std::string& aiPath) {
  // A change still waiting from an earlier level must not fire in this one.
  host.deferred = false;
  host.loading = true;
  // Spawn events start only when the level's scripts loaded; the script switch is passed along,
  // not tested here.
  if (LoadLevelScripts(aiPath)) StartSpawnEvents(Cvars.GetBool(Cg_ProcessRTCWScripts));
  host.loading = false;
}

void StartPlayerOfLevel() {
  // The waiting change is not reset here, so one requested by the spawn events outlives this step
  // unless the player's start event requests another.
  host.loading = true;
  StartPlayerStartEvent(Cvars.GetBool(Cg_ProcessRTCWScripts));
  host.loading = false;
}

void InitScripts() {
  // The reset comes first because it would also wipe the host pointer set on the next line.
  Scripts = {};
  Scripts.Host = &host;
  LevelScriptHooks = {LoadScriptsOfLevel, StartPlayerOfLevel};
  LoadSoundScripts();
}

void ShutdownScripts() {
  LevelScriptHooks = {};
  Scripts = {};
}

// Level and camera scripts, with a level loaded, scripts on and the game
// running.
void RunScriptFrame() {
  // A deferred change waits behind this test too, so it is not applied while the game is paused or
  // scripts are off.
  if (!MapLoaded || !FrameVars.processRTCWScripts || Paused) return;
  host.ApplyDeferredChange();
  RunLevelScripts(FrameSeconds());
  UpdateCameraScript(FrameSeconds());
}

// The fade over the whole window, then the letterbox bars.
void DrawFadeAndLetterbox() {
  const auto width = static_cast<float>(Window().width);
  const auto height = static_cast<float>(Window().height);
  const TScreenFade& fade = ScreenFade;
  if (fade.On)
    DrawColouredQuad(fade.Colour, 0.0f, 0.0f, width, height, std::clamp(fade.Alpha, 0.0f, 1.0f));
  // This return comes after the fade, so a fade is drawn even when there is no letterbox or
  // cutscenes are switched off.
  if (Scripts.Letterbox.State == kLetterboxNone || !FrameVars.cameraCutscenes) return;
  float bar = 0.0f, alpha = 0.0f;
  if (!StepLetterbox(Scripts.Letterbox, FrameVars.cutsceneTime, FrameSeconds(), height, bar, alpha))
    return;
  ResetSurfaceState();
  DrawColouredQuad({}, 0.0f, 0.0f, width, bar, alpha);
  // With a height of 480 and a bar of 60 the two quads cover 0 to 60 and 420 to 480.
  DrawColouredQuad({}, 0.0f, height - bar, width, bar, alpha);
}

}  // namespace

void RegisterScriptHooks() {
  RegisterEngineHook(
      {"scripts", InitScripts, ShutdownScripts, RunScriptFrame, FrameSlot::kBeforePlayerMove});
  RegisterEngineHook(
      {"script fades", nullptr, nullptr, DrawFadeAndLetterbox, FrameSlot::kScreenFade});
}

void StopLevelScripts() {
  host.deferred = false;
  StopCameraScript();
  ClearLevelScripts();
  ResetCameraScripts();
}

void ReloadSoundScripts() { LoadSoundScripts(); }

}  // namespace vx
