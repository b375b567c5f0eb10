// Private to the entities: helpers the class, mover and frame files share.
#pragma once

#include <string>

#include "engine/entities/entities.h"
#include "engine/entities/entities_host.h"
#include "engine/world/bsp_loader.h"

namespace vx::entities {

// The current level's state; it exists whenever an entity operation runs
// (the operations are only reached through a level).
TLevelEntities& State();
TQuake3BSP& LevelOf();
int32_t EntityNumber(const TBSPEntity& entity);
// The entities' log lines (tag "entities"); the once form for lines a frame
// may repeat.
void EntityLog(const std::string& line);
void EntityLogOnce(const std::string& line);
TBSPEntity* EntityAt(int32_t number);

// Reads the model number of a brush entity ("*N"): removes the '*' from
// `Model`, sets `Mins`/`Maxs` from the model's bounds and returns N; -1 (with
// one log line, nothing changed) when `Model` is not "*" and a model number
// of the level.
int32_t ReadModelBox(TBSPEntity& entity);
// Appends the entity to the trigger list; a trigger is a non-solid volume.
// A solid entry none of whose brushes is solid is marked passable.
void AddToTriggerList(TBSPEntity& entity, bool asTrigger);
// Whether entity `number` is a solid entry that never blocks.
bool IsPassable(int32_t number);
// Quake III levels (IBSP 46): Quake III's defaults, sounds and mover rules.
inline bool Quake3Rules() { return LevelOf().version == 46; }
// The entity's box in level coordinates for touches and blocking: its
// object's when it has one, else Mins/Maxs. False for a hidden object when
// `skipHidden`.
bool EntityBox(const TBSPEntity& entity, bool skipHidden, Vec3& mins, Vec3& maxs);
// The player's box extents now (x, y, z of the world's player size).
Vec3 PlayerExtents();
// Whether `p` is inside the box widened by the player's extents (x and z by
// half, y by the whole).
bool TouchesBox(const Vec3& p, const Vec3& mins, const Vec3& maxs, const Vec3& extents);
// A value of the entity's extra keys (lower-case key); empty when absent.
std::string ExtraValue(const TBSPEntity& entity, const std::string& key);
void ArmTimer(TBSPEntity& entity, TEntityTimer operation, float seconds);

// The video surface (video_entities.cpp).
void SpawnDynamicRoq(TBSPEntity& entity);

// Spawn operations of the movers (movers.cpp).
void SpawnDoor(TBSPEntity& entity);
void SpawnRotatingDoor(TBSPEntity& entity);
void SpawnButton(TBSPEntity& entity);
void SpawnTrain(TBSPEntity& entity);
void TrainSetup(TBSPEntity& entity);
void SpawnPlat(TBSPEntity& entity);
void SpawnBobbing(TBSPEntity& entity);
void SpawnRotating(TBSPEntity& entity);
void SpawnPendulum(TBSPEntity& entity);

// Spawn operations of the sound, model and effect entities (effect_entities.cpp).
void SpawnWorld(TBSPEntity& entity);
void SpawnSpeaker(TBSPEntity& entity);
void SpawnAmbientGeneric(TBSPEntity& entity);
void SpawnMiscModel(TBSPEntity& entity);
void SpawnModelItem(TBSPEntity& entity);
void SpawnFade(TBSPEntity& entity);
void SpawnParticles(TBSPEntity& entity);
void SpawnNewParticles(TBSPEntity& entity);
void SpawnMessage(TBSPEntity& entity);

}  // namespace vx::entities
