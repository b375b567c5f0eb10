// The engine's entity host and the entities' place in the level's life
// (see entity_host.h).
#include "engine/world/level_life.h"
#include "engine/shell/entity_host.h"

#include "engine/entities/scripts.h"
#include "engine/entities/screen_fade.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/sound_engine.h"

#include "engine/common/engine_hooks.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/world_render.h"
#include "engine/world/world_state.h"

namespace vx {

// Connects the level's entities to the rest of the engine. A host object without state of its own
// answers their questions about player, camera, files and sound and carries out their requests,
// while the hook functions let the loader, collision and the world renderer call into them. Each
// spawn builds a fresh set for one level and makes it current before the index and the entities
// are created. The hooks, the use key and the frame step act only while that set still belongs to
// the level being played.
std::unique_ptr<TLevelEntities> LevelEntities;

namespace {

Vec3 PlayerBox() { return {PlayerSize.x, PlayerSize.y, PlayerSize.z}; }

class TEngineEntityHost final : public TEntityHost {
 public:
  Vec3 PlayerPosition() const override { return Camera ? Camera->Position : Vec3{}; }
  void SetPlayerPosition(const Vec3& position) override {
    if (Camera) Camera->Position = position;
  }
  Vec3 PlayerExtents() const override { return PlayerBox(); }
  Vec3 EyePosition() const override { return Camera ? Camera->GetEyePosition() : Vec3{}; }
  Vec3 ViewForward(float length) const override {
    // Without a camera the answer still has the requested length, pointing along negative z.
    return Camera ? Camera->ForwardVector(length) : Vec3{0.0f, 0.0f, -length};
  }
  bool PlayerMovesFreely() const override { return TCamera::VerticalMovementFree(); }
  // Judged from the motion state, with no floor trace: a jump in progress or a FallSpeed above
  // kAirFallLimit counts as airborne.
  bool PlayerOnGround() const override { return !Jumping && FallSpeed <= kAirFallLimit; }

  void TeleportPlayer(const Vec3& origin, float yaw) override {
    if (!Camera) return;
    TCamera& camera = *Camera;
    camera.Position = origin;
    camera.Yaw = yaw;
    // Movement flags and velocity from before the teleport are dropped, or they would carry on at
    // the destination. Buttons still held raise the flags again in a later frame.
    camera.MoveLeft = camera.MoveRight = camera.MoveUp = camera.MoveDown = false;
    camera.MoveForward = camera.MoveBack = false;
    camera.Velocity = {};
    // The frame's stand-up check raises the player out of the floor.
    PlayerSize.y = 0.0f;
  }
  // Works through the jump state and leaves the position alone. An upSpeed of 400 becomes a
  // FallSpeed of 40, replacing the old value, and PlayerOnGround turns false at once.
  void LaunchPlayer(float upSpeed) override {
    FallSpeed = upSpeed / 10.0f;  // units per tenth of a second
    Jumping = true;
  }
  void CarryPlayer(const Vec3& delta) override {
    if (!Camera) return;
    Vec3& position = Camera->Position;
    // With collision on, a mover can only push the player as far as the level allows; with it off
    // the whole delta is added.
    position = CollisionOn ? SlideMove(position, position + delta, PlayerBox()) : position + delta;
  }
  TCamera* FlightCamera() override { return Camera.get(); }

  void RequestLevelChange(const std::string& map, const std::string& spawnTarget, bool usePosition,
                          const Vec3& position) override {
    // Only records the request, so an entity can call this in the middle of its own step without
    // its level being replaced under it. A second request before the load overwrites the first;
    // the delay is left as it was.
    TMapChangeStuff& change = EditLevelChange().pending;
    change.pending = true;
    change.mapName = map;
    change.usePosition = usePosition;
    change.spawnTarget = spawnTarget;
    change.position[0] = position.x;
    change.position[1] = position.y;
    change.position[2] = position.z;
  }
  int32_t GameType() const override { return GameInfo.gameType; }
  std::string FindFile(const std::string& name) const override { return FindGameFile(name); }

  // A mover's sound gets a sample and a channel of its own at spawn, silent
  // until the mover restarts it; without sound the answer is -1 and the
  // mover runs silently.
  int32_t LoadSound(const std::string& path, bool looped, const Vec3& at) override {
    if (!SoundEngine) return -1;
    const int32_t sample = SoundEngine->SharedSample(path, looped, true);
    if (sample < 0) return -1;
    // Playing is how a channel number is obtained. The Stop that follows silences it, and the
    // number is kept for RestartSound.
    const int32_t channel = SoundEngine->Play(-1, sample, at, true);
    if (channel >= 0) SoundEngine->Stop(channel);
    return channel;
  }
  void RestartSound(int32_t channel) override {
    if (SoundEngine) SoundEngine->Restart(channel);
  }
  void StopSound(int32_t channel) override {
    if (SoundEngine) SoundEngine->Stop(channel);
  }
  int32_t LoadSample(const std::string& path, bool looped, bool positioned) override {
    return SoundEngine ? SoundEngine->SharedSample(path, looped, positioned) : -1;
  }
  int32_t PlaySample(int32_t channel, int32_t sample, const Vec3& at, bool positioned) override {
    return SoundEngine ? SoundEngine->Play(channel, sample, at, positioned) : -1;
  }
  void SetSoundPosition(int32_t channel, const Vec3& at) override {
    if (SoundEngine) SoundEngine->SetChannelPosition(channel, at);
  }
  void StartLevelMusic(const std::string& music) override {
    if (SoundEngine) SoundEngine->StartLevelMusic(music);
  }
  std::string SoundScriptLookup(const std::string& name) const override {
    // The vx:: is needed: the bare name would find this member and recurse without end.
    return vx::SoundScriptLookup(name);
  }

  bool FindScriptBlock(const std::string& aiName, const std::string& block, int32_t& record,
                       int32_t& index) const override {
    // The lookup key is both names joined by one space, so "guard" and "spawn" give "guard spawn".
    // A negative record means not found.
    vx::FindScriptBlock(aiName + " " + block, false, record, index);
    return record >= 0;
  }
  void ActivateScriptBlock(int32_t record, int32_t block) override {
    vx::ActivateScriptBlock(record, block);
  }

  void Log(const std::string& line) override { vx::Log(LogLevel::kInfo, "entities", line); }
  void LogOnce(const std::string& line) override { PrintOnce("entities", line); }
};

// Lives as long as the program, so the raw Host pointer in every level's set stays valid.
TEngineEntityHost host;

void SpawnLevel(TQuake3BSP& level) {
  LevelEntities = std::make_unique<TLevelEntities>();
  LevelEntities->Level = &level;
  LevelEntities->Host = &host;
  // The assignment above has destroyed the previous set, so the current pointer must move to the
  // new one before the entity functions below use it.
  SetCurrentEntities(LevelEntities.get());
  BuildEntityIndex();
  TShaderManager* shaders = level.shaderManager;
  // Counted before spawning to detect new names: 40 before and 43 after loads and rebinds, while
  // 40 and 40 skips that work.
  const size_t requested = shaders ? shaders->RequestedShaders().size() : 0;
  SpawnEntities(level);
  // Models and particle images of the entities name shaders of their own;
  // loading them renumbers the level's shaders, so its faces are bound again.
  if (shaders && shaders->RequestedShaders().size() != requested) {
    shaders->LoadRequestedShaders();
    level.RebindShaders();
  }
}

// The entities belong to the level object being played (a load replaces it).
bool Live() { return LevelEntities && Level && LevelEntities->Level == Level.get(); }

bool SolidEntityAtHook(const Vec3& p) { return Live() && SolidEntityAt(p); }

// Adds nothing to `out` when the entities are not those of the level being played.
void SolidBoxesHookFn(std::vector<TSolidBox>& out) {
  if (Live()) CollectSolidBoxes(out);
}

void MoverListAtHook(const Vec3& eye, std::vector<TMoverDraw>& out) {
  if (Live()) CollectMoverDraws(eye, out);
}

void ResetEntitiesOnly();

void InitEntities() {
  // Emptying the type list first keeps a repeated start-up from registering the classes twice.
  ClearEntityTypes();
  RegisterEntityClasses();
  SpawnEntitiesHook = SpawnLevel;
  SolidEntityHook = SolidEntityAtHook;
  SolidBoxesHook = SolidBoxesHookFn;
  MoverListHook = MoverListAtHook;
}

void ShutdownEntities() {
  // The entities go before the types they were made from.
  ResetEntitiesOnly();
  ClearEntityTypes();
  SpawnEntitiesHook = nullptr;
  SolidEntityHook = nullptr;
  SolidBoxesHook = nullptr;
  MoverListHook = nullptr;
}

void ResetEntitiesOnly() {
  // The current pointer is cleared before the set is destroyed, so it never points at freed
  // entities.
  SetCurrentEntities(nullptr);
  LevelEntities.reset();
  // A fade begun in the old level must not go on darkening the next one.
  ScreenFade = {};
}

}  // namespace

void RegisterEntityHooks() {
  RegisterEngineHook(
      {"entities", InitEntities, ShutdownEntities, RunEntityFrame, FrameSlot::kAfterPlayerMove});
  RegisterLevelListener({"entities", nullptr, ResetLevelEntities});
}

void ResetLevelEntities() { ResetEntitiesOnly(); }

void RunUseKey() {
  if (Live()) UseAction();
}

void RunEntityFrame() {
  if (!Live() || !Camera) return;
  TouchTriggers(Camera->Position);
  // Without a timer the entities' clock gets a step of zero.
  UpdateEntityTimers(Timer() ? Timer()->frameTime : 0.0, Paused);
}

void FireEntitiesNamed(const std::string& name) {
  if (Live()) FireTargets(FindTargetRow(name));
}

}  // namespace vx
