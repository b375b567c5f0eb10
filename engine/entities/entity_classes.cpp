// The built-in entity classes: their spawn, use, touch and timer
// operations and their registration order.
//
// The 38 classes of the original design come first, in their fixed order
// (the sound, model and effect classes live in effect_entities.cpp). The
// Quake III classes that OpenArena's levels use follow (jump pads,
// platforms, bobbing, rotating and pendulum movers, teleporter
// destinations, see-through brushes, jump pad aim points), so that a name
// the design knows always spawns as the design says.
//
// Index of this file:
//   triggers, relays and timers
//   camera flights, level changes, teleports, jump pads
//   static brush entities, water and ladders
//   registration
#include <cmath>

#include "engine/entities/entities.h"
#include "engine/entities/entities_local.h"
#include "engine/entities/scripts.h"
#include "engine/world/camera.h"
#include "engine/world/player_motion.h"

namespace vx {

using namespace entities;

namespace {

// Quake III's gravity is ours: a fall speed that drops by 3 units per tenth
// of a second every tenth of a second.
constexpr float kGravity = 300.0f;

// ---- triggers, relays and timers -----------------------------------------------------------

void FireOnTimer(TBSPEntity& entity) {
  entity.TimerArmed = false;
  FireTargets(entity.TargetRow);
}

void SpawnTriggerAuto(TBSPEntity& entity) {
  if (entity.Target.empty()) return;
  entity.TargetRow = FindTargetRow(entity.Target);
  ArmTimer(entity, FireOnTimer, 1.0e-29f);
}

void DelayUse(TBSPEntity& entity) { ArmTimer(entity, FireOnTimer, EntityDelay(entity)); }

void SpawnTargetDelay(TBSPEntity& entity) {
  entity.Usable = true;
  entity.OnUse = DelayUse;
  entity.TargetRow = FindTargetRow(entity.Target);
  if (entity.TargetName.empty()) DelayUse(entity);
}

// A trigger that fired comes back after its wait.
void TriggerRearm(TBSPEntity& entity) {
  entity.TimerArmed = false;
  entity.Usable = true;
  entity.Touchable = true;
  entity.TimerLeft = 0.0f;
}

void MultipleTouch(TBSPEntity& entity, TBSPEntity* other) {
  entity.Touchable = false;
  FireTargets(entity.TargetRow);
  if (entity.Wait > -1.0f) ArmTimer(entity, TriggerRearm, EntityDelay(entity));
}

void OnceTouch(TBSPEntity& entity, TBSPEntity* other) {
  entity.Touchable = false;
  FireTargets(entity.TargetRow);
}

// The model box and a place in the trigger list as a touchable volume;
// false when the entity has no usable model.
bool SpawnVolume(TBSPEntity& entity) {
  if (entity.Model.empty()) return false;
  if (ReadModelBox(entity) < 0) return false;
  AddToTriggerList(entity, true);
  entity.Touchable = true;
  return true;
}

void SpawnTriggerMultiple(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  entity.TargetRow = FindTargetRow(entity.Target);
  if (!SpawnVolume(entity)) return;
  if (entity.Wait == 0.0f) entity.Wait = -1.0f;
  entity.OnTouch = MultipleTouch;
}

void SpawnTriggerOnce(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  entity.TargetRow = FindTargetRow(entity.Target);
  if (!SpawnVolume(entity)) return;
  entity.OnTouch = OnceTouch;
}

void TimerFire(TBSPEntity& entity) {
  FireTargets(entity.TargetRow);
  ArmTimer(entity, TimerFire, EntityDelay(entity));
}

void TimerToggle(TBSPEntity& entity) {
  entity.TimerArmed = !entity.TimerArmed;
  entity.OnTimer = TimerFire;
  entity.TimerLeft = EntityDelay(entity);
}

void SpawnFuncTimer(TBSPEntity& entity) {
  entity.TargetRow = FindTargetRow(entity.Target);
  entity.Usable = true;
  entity.OnUse = TimerToggle;
  entity.TimerArmed = false;
  if (entity.SpawnFlags != 0) ArmTimer(entity, TimerFire, EntityDelay(entity));
}

void RelayUse(TBSPEntity& entity) { FireTargets(entity.TargetRow); }

void SpawnTargetRelay(TBSPEntity& entity) {
  entity.TargetRow = FindTargetRow(entity.Target);
  entity.Usable = true;
  entity.OnUse = RelayUse;
  entity.Touchable = false;
}

// Multi manager: its extra keys are target names with the pause before
// each fires; they fire from the last pair to the first.
void ManagerStep(TBSPEntity& entity) {
  if (entity.ManagerStep < 0 || entity.ManagerStep >= static_cast<int32_t>(entity.Extra.size())) {
    entity.ManagerStep = -1;
    return;
  }
  const TEntityStorage& pair = entity.Extra[static_cast<size_t>(entity.ManagerStep)];
  FireTargets(std::atoi(pair.Key.c_str()));
  entity.ManagerStep -= 1;
  if (entity.ManagerStep < 0) {
    entity.ManagerStep = -1;
    return;
  }
  ArmTimer(
      entity, ManagerStep,
      std::strtof(entity.Extra[static_cast<size_t>(entity.ManagerStep)].Value.c_str(), nullptr));
}

void ManagerUse(TBSPEntity& entity) {
  if (entity.ManagerStep != -1 || entity.Extra.empty()) return;
  entity.ManagerStep = static_cast<int32_t>(entity.Extra.size()) - 1;
  ArmTimer(
      entity, ManagerStep,
      std::strtof(entity.Extra[static_cast<size_t>(entity.ManagerStep)].Value.c_str(), nullptr));
}

void SpawnMultiManager(TBSPEntity& entity) {
  if (entity.ExtraCount == 0 || entity.Extra.empty()) return;
  for (TEntityStorage& pair : entity.Extra) pair.Key = std::to_string(FindTargetRow(pair.Key));
  entity.ManagerStep = -1;
  entity.Usable = true;
  entity.OnUse = ManagerUse;
}

// Level scripts: the block a script trigger starts (resolved after spawning).
void ScriptTriggerUse(TBSPEntity& entity) {
  if (entity.TargetRow < 0 || entity.BlockIndex < 0) return;
  ActivateScriptBlock(entity.TargetRow, entity.BlockIndex);
}

void AITriggerTouch(TBSPEntity& entity, TBSPEntity* other) {
  entity.Touchable = false;
  ScriptTriggerUse(entity);
  if (entity.Wait > -1.0f) ArmTimer(entity, TriggerRearm, EntityDelay(entity));
}

void SpawnAITrigger(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  entity.TargetRow = -1;
  entity.BlockIndex = -1;
  if (!SpawnVolume(entity)) return;
  if (entity.Wait == 0.0f) entity.Wait = -1.0f;
  entity.OnTouch = AITriggerTouch;
}

void SpawnScriptTrigger(TBSPEntity& entity) {
  entity.TargetRow = -1;
  entity.BlockIndex = -1;
  entity.Usable = true;
  entity.OnUse = ScriptTriggerUse;
  entity.Touchable = false;
}

// ---- camera flights, level changes, teleports, jump pads ---------------------------------

void TurnTowards(TCamera& camera, const TBSPEntity* look) {
  if (!look) return;
  const Vec3 angles = VectorToAngles(look->Origin - camera.ScriptPosition);
  camera.ScriptPitch = -angles.x;
  camera.ScriptYaw = angles.y + 90.0f;
}

void CameraFlightStep(TBSPEntity& entity) {
  TCamera* camera = Camera();
  if (!camera || camera->ScriptTimeLeft <= 0.0f) {
    if (camera) camera->Scripted = false;
    entity.TimerArmed = false;
    entity.Busy = false;
    return;
  }
  camera->ScriptTimeLeft -= static_cast<float>(State().FrameTime);
  const TBSPEntity* corner = entity.AIName.empty() ? nullptr : FindEntityByName(entity.AIName);
  if (corner) {
    float* at[3] = {&camera->ScriptPosition.x, &camera->ScriptPosition.y,
                    &camera->ScriptPosition.z};
    const float goal[3] = {corner->Origin.x, corner->Origin.y, corner->Origin.z};
    for (int i = 0; i < 3; ++i)
      if (*at[i] != goal[i]) *at[i] += *at[i] < goal[i] ? 0.5f : -0.5f;
    if (camera->ScriptPosition == corner->Origin) entity.AIName = corner->Target;
  }
  TurnTowards(*camera, FindEntityByName(entity.Target));
  ArmTimer(entity, CameraFlightStep, 0.1f / entity.Speed);
}

void CameraUse(TBSPEntity& entity) {
  TCamera* camera = Camera();
  const TBSPEntity* look = FindEntityByName(entity.Target);
  if (!camera || entity.Busy || camera->Scripted) return;
  entity.Busy = true;
  entity.AIName = entity.MoveTo;
  camera->Scripted = true;
  camera->ScriptPosition = entity.Origin;
  camera->ScriptTimeLeft = EntityDelay(entity);
  camera->ScriptPitch = entity.Angles.x;
  camera->ScriptYaw = entity.Angles.y;
  TurnTowards(*camera, look);
  ArmTimer(entity, CameraFlightStep, 0.1f / entity.Speed);
}

void SpawnTriggerCamera(TBSPEntity& entity) {
  entity.Usable = true;
  entity.OnUse = CameraUse;
  entity.Busy = false;
  if (entity.Speed < 1.0f) entity.Speed = 100.0f;
}

void ChangeLevelTouch(TBSPEntity& entity, TBSPEntity* other) {
  entity.Touchable = false;
  bool usePosition = entity.Target.empty();
  std::string target = entity.Target;
  if (entity.SpawnFlags != 0) {
    usePosition = false;
    target.clear();
  }
  EntitiesHost().RequestLevelChange(entity.Message, target, usePosition,
                                    EntitiesHost().PlayerPosition());
}

void SpawnChangeLevel(TBSPEntity& entity) {
  if (!SpawnVolume(entity)) return;
  entity.OnTouch = ChangeLevelTouch;
}

// Puts the player on destination `name` facing its angle.
void TeleportTo(const std::string& name) {
  const TBSPEntity* destination = FindEntityByName(name);
  if (!destination) return;
  float yaw = MapAngleToYaw(destination->Angle);
  if (yaw < 0.0f) yaw += 360.0f;
  if (destination->Angle > 360.0f) yaw = 360.0f - yaw;
  State().Flight.Active = false;
  EntitiesHost().TeleportPlayer(destination->Origin, yaw);
}

void TeleportUse(TBSPEntity& entity) { TeleportTo(entity.Target); }
void TeleportTouch(TBSPEntity& entity, TBSPEntity* other) { TeleportTo(entity.Target); }

void SpawnTriggerTeleport(TBSPEntity& entity) {
  if (!SpawnVolume(entity)) return;
  entity.Usable = true;
  entity.OnUse = TeleportUse;
  entity.OnTouch = TeleportTouch;
}

void SpawnTargetTeleporter(TBSPEntity& entity) {
  entity.Usable = true;
  entity.OnUse = TeleportUse;
}

// A jump pad throws the player on an arc whose top is its target: the
// rise takes t = sqrt(2h / g), so the upward speed is g t and the
// horizontal one the distance over t. The horizontal speed is carried
// until the player lands.
void PushTouch(TBSPEntity& entity, TBSPEntity* other) {
  const TBSPEntity* target = FindEntityByName(entity.Target);
  if (!target) return;
  const Vec3 from = EntitiesHost().PlayerPosition();
  const float height = std::max(16.0f, target->Origin.y - from.y);
  const float time = std::sqrt(2.0f * height / kGravity);
  Vec3 flat{target->Origin.x - from.x, 0.0f, target->Origin.z - from.z};
  TPlayerFlight& flight = State().Flight;
  flight.Active = true;
  flight.Velocity = flat * (1.0f / time);
  flight.TimeLeft = 4.0f * time + 1.0f;
  flight.Airborne = 0.0f;
  StartJump(kGravity * time / 10.0f);  // units per tenth of a second
}

void SpawnTriggerPush(TBSPEntity& entity) {
  if (!SpawnVolume(entity)) return;
  entity.OnTouch = PushTouch;
}

// ---- static brush entities, water and ladders -------------------------------------------

// The model box and an entity object; -1 when the entity has no usable
// model.
int32_t SpawnBrushObject(TBSPEntity& entity, bool visible) {
  if (entity.Model.empty()) return -1;
  const int32_t model = ReadModelBox(entity);
  if (model < 0) return -1;
  entity.EoId = CreateEntityObject(model, visible, entity.HasOrigin, entity.Origin);
  return entity.EoId;
}

void SpawnSolidBrush(TBSPEntity& entity) {
  if (SpawnBrushObject(entity, true) < 0) return;
  AddToTriggerList(entity, false);
}

void SpawnChild(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  entity.Angle = MapAngleToYaw(entity.Angle);
  SpawnSolidBrush(entity);
}

void StaticUse(TBSPEntity& entity) {
  std::vector<TEntityObject>& objects = State().EntityObjects;
  if (entity.EoId >= 0 && static_cast<size_t>(entity.EoId) < objects.size())
    objects[static_cast<size_t>(entity.EoId)].Visible =
        !objects[static_cast<size_t>(entity.EoId)].Visible;
}

void SpawnStatic(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  entity.Angle = MapAngleToYaw(entity.Angle);
  if (SpawnBrushObject(entity, (entity.SpawnFlags & 1) == 0) < 0) return;
  entity.Usable = true;
  entity.OnUse = StaticUse;
  AddToTriggerList(entity, false);
}

// Drawn, never solid: Quake III's see-through brushes.
void SpawnIllusionary(TBSPEntity& entity) { SpawnBrushObject(entity, true); }

void SpawnWater(TBSPEntity& entity) {
  if (SpawnBrushObject(entity, true) < 0) return;
  LevelOf().WaterList.push_back(EntityNumber(entity));
}

void SpawnLadder(TBSPEntity& entity) {
  if (SpawnBrushObject(entity, true) < 0) return;
  LevelOf().LadderList.push_back(EntityNumber(entity));
}

// Classes found by name only (path corners, destinations, jump pad targets)
// and classes with no behaviour.
void SpawnNothing(TBSPEntity& entity) {}

// ---- registration ---------------------------------------------------------------------------

struct TBuiltInClass {
  const char* name;
  TEntitySpawn spawn;
  bool working;  // the entity does something (or is found by name)
};

const TBuiltInClass kBuiltInClasses[] = {
    {"worldspawn", SpawnWorld, true},
    {"target_speaker", SpawnSpeaker, true},
    {"ambient_generic", SpawnAmbientGeneric, true},
    {"trigger_auto", SpawnTriggerAuto, true},
    {"trigger_always", SpawnTriggerAuto, true},
    {"trigger_camera", SpawnTriggerCamera, true},
    {"trigger_changelevel", SpawnChangeLevel, true},
    {"target_delay", SpawnTargetDelay, true},
    {"trigger_multiple", SpawnTriggerMultiple, true},
    {"trigger_once", SpawnTriggerOnce, true},
    {"trigger_teleport", SpawnTriggerTeleport, true},
    {"misc_model", SpawnMiscModel, true},
    {"func_door", SpawnDoor, true},
    {"func_door_rotating", SpawnRotatingDoor, true},
    {"func_timer", SpawnFuncTimer, true},
    {"func_water", SpawnWater, true},
    {"func_ladder", SpawnLadder, true},
    {"env_fade", SpawnFade, true},
    {"env_particle", SpawnParticles, true},
    {"env_newparticle", SpawnNewParticles, true},
    {"env_message", SpawnMessage, true},
    {"multi_manager", SpawnMultiManager, true},
    {"monster_dead", SpawnNothing, false},
    {"func_button", SpawnButton, true},
    {"func_breakable", SpawnSolidBrush, true},
    {"func_explosive", SpawnSolidBrush, true},
    {"path_corner", SpawnNothing, true},
    {"func_train", SpawnTrain, true},
    {"func_child", SpawnChild, true},
    {"func_static", SpawnStatic, true},
    {"item_clipboard", SpawnModelItem, true},
    {"props_skyportal", SpawnNothing, false},
    {"alarm_box", SpawnModelItem, true},
    {"item_treasure", SpawnModelItem, true},
    {"ai_trigger", SpawnAITrigger, true},
    {"target_script_trigger", SpawnScriptTrigger, true},
    {"target_relay", SpawnTargetRelay, true},
    {"dynamic_roq", SpawnDynamicRoq, true},
    // Quake III.
    {"trigger_push", SpawnTriggerPush, true},
    {"target_position", SpawnNothing, true},
    {"func_plat", SpawnPlat, true},
    {"func_bobbing", SpawnBobbing, true},
    {"func_rotating", SpawnRotating, true},
    {"func_pendulum", SpawnPendulum, true},
    {"misc_teleporter_dest", SpawnNothing, true},
    {"target_teleporter", SpawnTargetTeleporter, true},
    {"func_illusionary", SpawnIllusionary, true},
    {"target_push", SpawnNothing, true},  // a jump pad's aim point
};

}  // namespace

void RegisterEntityClasses() {
  for (const TBuiltInClass& type : kBuiltInClasses) RegisterEntityType(type.name, type.spawn);
}

int32_t CountWorkingEntityClasses() {
  int32_t count = 0;
  for (const TBuiltInClass& type : kBuiltInClasses) count += type.working ? 1 : 0;
  return count;
}

bool IsWorkingEntityClass(const std::string& className) {
  for (const TBuiltInClass& type : kBuiltInClasses)
    if (className == type.name) return type.working;
  return false;
}

}  // namespace vx
