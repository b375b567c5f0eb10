// The engine's entities host and the entities' and scripts' place in the
// level's life and the frame (see entities_host_impl.h).
#include "engine/shell/entities_host_impl.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/console/bindings.h"
#include "engine/console/console.h"
#include "engine/entities/scripts.h"
#include "engine/entities/screen_fade.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/hires_timer.h"
#include "engine/platform/window_state.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/player_motion.h"
#include "engine/world/world_render.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Connects the entity and script layers to the running engine. The host object answers their calls
// about the player, level changes, commands and key bindings from the camera, the pending level
// change and the console. The free functions below it are called by the loader, the frame and the
// start-up and shut-down. They share the level's entity state, owned here, and the host's loading
// and deferred flags, which hold back a level change that a script asks for during a load.
std::unique_ptr<TLevelEntities> CurrentLevelEntities;

Vec3 PlayerBox() { return {PlayerMotion().size.x, PlayerMotion().size.y, PlayerMotion().size.z}; }

// What only the shell can give the entities. The files, the menu loader's
// questions and the scripts' music, sound and alerts keep the host's
// defaults, which go to the layers below directly.
class TShellEntitiesHost final : public TEntitiesHost {
 public:
  // ---- player
  Vec3 PlayerPosition() const override { return Camera() ? Camera()->Position : Vec3{}; }
  void SetPlayerPosition(const Vec3& position) override {
    if (Camera()) Camera()->Position = position;
  }
  Vec3 EyePosition() const override { return Camera() ? Camera()->GetEyePosition() : Vec3{}; }
  Vec3 ViewForward(float length) const override {
    // Without a camera the view is taken to run down the negative z axis, so a length of 5 gives
    // (0, 0, -5).
    return Camera() ? Camera()->ForwardVector(length) : Vec3{0.0f, 0.0f, -length};
  }

  void TeleportPlayer(const Vec3& origin, float yaw) override {
    if (!Camera()) return;
    TCamera& camera = *Camera();
    camera.Position = origin;
    camera.Yaw = yaw;
    // Held moves and velocity are dropped so that motion from before the jump does not carry on at
    // the destination.
    camera.MoveLeft = camera.MoveRight = camera.MoveUp = camera.MoveDown = false;
    camera.MoveForward = camera.MoveBack = false;
    camera.Velocity = {};
    // The frame's stand-up check raises the player out of the floor.
    TeleportPlayerMotion();
  }
  void CarryPlayer(const Vec3& delta) override {
    if (!Camera()) return;
    // A reference into the camera, so the assignment moves the player. With collision off the
    // delta is added as it is: (10, 0, 0) carried by (0, 0, 8) ends at (10, 0, 8).
    Vec3& position = Camera()->Position;
    position =
        World().collisionOn ? SlideMove(position, position + delta, PlayerBox()) : position + delta;
  }
  void SetFieldOfView(int32_t degrees) override {
    // The qualifier is needed: the bare name would find this method first and recurse without end.
    vx::SetFieldOfView(degrees);
    ResizeGLScene(Window().width, Window().height);
  }

  // ---- level change
  void RequestLevelChange(const std::string& map, const std::string& spawnTarget, bool usePosition,
                          const Vec3& position) override {
    // Nothing loads here; the request is only recorded in the pending change.
    TMapChangeStuff& change = EditLevelChange().pending;
    change.pending = true;
    change.mapName = map;
    change.usePosition = usePosition;
    change.spawnTarget = spawnTarget;
    change.position[0] = position.x;
    change.position[1] = position.y;
    change.position[2] = position.z;
  }
  void RequestScriptLevelChange(const std::string& map, float delaySeconds) override {
    // The load in progress still reads the pending change (and clears it
    // at its end): a change asked for by its spawn events waits for the
    // first frame.
    if (loading) {
      // There is one slot, so a later request during the same load replaces an earlier one.
      deferred = true;
      deferredMap = map;
      deferredDelay = delaySeconds;
      return;
    }
    TMapChangeStuff& change = EditLevelChange().pending;
    change.pending = true;
    change.mapName = map;
    // The pending record outlives a single request, so a position or spawn target left by an
    // earlier one must be switched off here.
    change.usePosition = false;
    change.spawnTarget.clear();
    change.delay = delaySeconds;
  }

  // ---- menus
  void UpdateWorldActive() override { vx::UpdateWorldActive(); }
  void QueueCommandLine(const std::string& line) override { vx::QueueCommandLine(line); }
  bool ConsoleHasKeys() const override { return Console() != nullptr && Console()->open; }
  bool HasKeyBindings() const override { return true; }
  // Pairs each key number with its display name; a line bound to no key gives an empty list.
  std::vector<std::pair<int, std::string>> KeysBoundTo(const std::string& line) const override {
    std::vector<std::pair<int, std::string>> keys;
    for (const int key : vx::KeysBoundTo(line)) keys.emplace_back(key, KeyName(key));
    return keys;
  }
  bool BindKey(int key, const std::string& line) override { return vx::BindKey(key, line); }

  void ApplyDeferredChange() {
    if (!deferred) return;
    // Cleared before the request is repeated, so it is made once; with loading false by then, it
    // reaches the pending change instead of being stored again.
    deferred = false;
    RequestScriptLevelChange(deferredMap, deferredDelay);
  }

  // True only while the load's script steps run; see RequestScriptLevelChange.
  bool loading = false;
  // Tells whether the map and delay below hold a waiting request.
  bool deferred = false;
  std::string deferredMap;
  float deferredDelay = 0.0f;
};

TShellEntitiesHost host;

// The entities belong to the level object being played (a load replaces it).
bool Live() { return CurrentLevelEntities && Level() && CurrentLevelEntities->Level == Level(); }

void ResetEntitiesOnly() {
  // The entity layer holds a plain pointer to this state, so it is cleared before the owner frees
  // the object.
  SetCurrentEntities(nullptr);
  CurrentLevelEntities.reset();
  ResetScreenFade();
}

}  // namespace

TEntitiesHost& ShellEntitiesHost() { return host; }

void SpawnLevelEntities(TQuake3BSP& level) {
  CurrentLevelEntities = std::make_unique<TLevelEntities>();
  CurrentLevelEntities->Level = &level;
  // The index and the spawning work on the current entities, so the new state has to be in place
  // before either runs.
  SetCurrentEntities(CurrentLevelEntities.get());
  BuildEntityIndex();
  TShaderManager* shaders = level.shaderManager;
  // Counted before spawning to notice new requests: 40 before and 43 after means a reload and
  // rebind, while an unchanged count skips both.
  const size_t requested = shaders ? shaders->RequestedShaders().size() : 0;
  SpawnEntities(level);
  // Models and particle images of the entities name shaders of their own;
  // loading them renumbers the level's shaders, so its faces are bound again.
  if (shaders && shaders->RequestedShaders().size() != requested) {
    shaders->LoadRequestedShaders();
    level.RebindShaders();
  }
}

bool LevelEntitySolidAt(const Vec3& p) { return Live() && SolidEntityAt(p); }

// Leaves the list as it was when the entities do not belong to the level being played.
void CollectLevelSolidBoxes(std::vector<TSolidBox>& out) {
  if (Live()) CollectSolidBoxes(out);
}

void CollectLevelMoverDraws(const Vec3& eye, std::vector<TMoverDraw>& out) {
  if (Live()) CollectMoverDraws(eye, out);
}

void InitEntities() {
  ClearEntityTypes();
  RegisterEntityClasses();
}

void ShutdownEntities() {
  ResetEntitiesOnly();
  ClearEntityTypes();
}

void ResetLevelEntities() { ResetEntitiesOnly(); }

void RunUseKey() {
  if (Live()) UseAction();
}

// A pause is handed to the timers only; the trigger touches still run. With no timer the elapsed
// time counts as zero.
void RunEntityFrame() {
  if (!Live() || !Camera()) return;
  TouchTriggers(Camera()->Position);
  UpdateEntityTimers(Timer() ? Timer()->frameTime : 0.0, World().paused);
}

// ---- scripts ------------------------------------------------------------------------

namespace {

float FrameSeconds() { return Timer() ? static_cast<float>(Timer()->frameTime) : 0.0f; }

}  // namespace

void LoadScriptsOfLevel(const std::string& aiPath) {
  // A request left over from an earlier load is dropped here. StartPlayerOfLevel does not clear
  // the flag, so a request made by the spawn events survives that step.
  host.deferred = false;
  host.loading = true;
  if (LoadLevelScripts(aiPath)) StartSpawnEvents(Cvars().GetBool(Cg_ProcessRTCWScripts));
  host.loading = false;
}

void StartPlayerOfLevel() {
  host.loading = true;
  StartPlayerStartEvent(Cvars().GetBool(Cg_ProcessRTCWScripts));
  host.loading = false;
}

void InitScripts() {
  ResetScripts();
  LoadSoundScripts();
}

void ShutdownScripts() { ResetScripts(); }

void RunScriptFrame() {
  if (!World().mapLoaded || !FrameVars().processRTCWScripts || World().paused) return;
  // Runs ahead of this frame's scripts, so a change they ask for now overrides the one kept from
  // the load. While the game is paused the kept request goes on waiting.
  host.ApplyDeferredChange();
  RunLevelScripts(FrameSeconds());
  UpdateCameraScript(FrameSeconds());
}

void DrawFadeAndLetterbox() {
  const auto width = static_cast<float>(Window().width);
  const auto height = static_cast<float>(Window().height);
  // The fade is drawn first, so the bars lie over it.
  const TScreenFade& fade = ScreenFade();
  if (fade.On)
    DrawColouredQuad(fade.Colour, 0.0f, 0.0f, width, height, std::clamp(fade.Alpha, 0.0f, 1.0f));
  if (Scripts().Letterbox.State == kLetterboxNone || !FrameVars().cameraCutscenes) return;
  float bar = 0.0f, alpha = 0.0f;
  if (!StepScriptLetterbox(FrameVars().cutsceneTime, FrameSeconds(), height, bar, alpha)) return;
  ResetSurfaceState();
  DrawColouredQuad({}, 0.0f, 0.0f, width, bar, alpha);
  // The second bar ends at the window's far edge: with height 600 and bar 60 it starts at 540.
  DrawColouredQuad({}, 0.0f, height - bar, width, bar, alpha);
}

void StopLevelScripts() {
  // A change requested by the ending level's scripts must not fire in the next level.
  host.deferred = false;
  StopCameraScript();
  ClearLevelScripts();
  ResetCameraScripts();
}

void ReloadSoundScripts() { LoadSoundScripts(); }

// The pointer stays owned here and is valid only until the next spawn or reset.
const TLevelEntities* LevelEntities() { return CurrentLevelEntities.get(); }

}  // namespace vx
