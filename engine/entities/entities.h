// Level entities: the class registry, spawning, the name index through
// which entities fire each other, the per-frame machinery (trigger touches,
// the use key, timers) and the brush-model instances that movers move.
//
// A level's entities are the `TBSPEntity` records its entity text was parsed
// into (bsp_entities.h). `SpawnLevelEntities` brings them to life through
// the class registry: each class's spawn operation reads its keys and sets
// the entity's use, touch and timer operations. Everything then runs from
// three per-frame calls of the frame driver: `UseAction` while the use key
// is held, `TouchTriggers` with the player position after the move, and
// `UpdateEntityTimers`, which also steps every mover.
//
// Entity objects (`TEntityObject`) are the brush-model instances of brush
// entities: the renderer draws a model's faces at its object's position,
// collision asks `SolidEntityAt`, and movers change the position (pushing
// the player along).
//
// Per-level state lives in one `TLevelEntities`, made current with
// `SetCurrentEntities`; entity operations are plain functions of an entity,
// so they reach their level through it. What only the layers above can give
// (the player, the camera, level changes) is reached through the host
// (entities_host.h); sounds, files and the log are called directly.
//
// Units: level units, y up, seconds; angles in degrees. Main thread only.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/world/bsp_entities.h"
#include "engine/common/vec_math.h"
#include "engine/world/world_render.h"
#include "engine/world/collision.h"

namespace vx {

class TQuake3BSP;
class TCamera;

// ---- class registry -----------------------------------------------------------------

using TEntitySpawn = void (*)(TBSPEntity& entity);

struct TEntityTypes {
  std::string Name;
  TEntitySpawn Spawn = nullptr;
};
struct TEVAR {
  TEntityTypes Types;
};
// The registered classes in registration order; searched linearly, the
// first exact (case-sensitive) match wins.
struct TEVARSYSTEM {
  std::vector<TEVAR> Items;
  int32_t Count = 0;
};
// The registered classes.
const TEVARSYSTEM& EntityTypes();

// Empties the registry (and the current level's name index).
void ClearEntityTypes();
// Appends a class; a name registered twice keeps both, the first is used.
void RegisterEntityType(const std::string& name, TEntitySpawn spawn);
// Registers the built-in classes in their fixed order: the 38 classes of
// the original design first, then the Quake III classes.
void RegisterEntityClasses();
// Number of built-in classes whose spawn gives the entity a behaviour (the
// rest are registered so that their order is fixed, and wait for their
// subsystem).
int32_t CountWorkingEntityClasses();
// Whether `className` is registered with a spawn that does something.
bool IsWorkingEntityClass(const std::string& className);

// ---- entity objects ---------------------------------------------------------------------

// One brush-model instance.
struct TEntityObject {
  Vec3 Position;      // offset added to the model's vertices
  Vec3 ParentOffset;  // the sum of the parents' movements
  Vec3 Origin;        // fixed reference point (doors: their origin at spawn)
  Vec3 Angles;  // rotation of rotated objects: x about the rotated y axis, y about x, z about z
  bool Visible = true;
  bool UseOrigin = false;  // visibility tests use Origin
  bool Rotated = false;
  int32_t Model = 0;
  std::vector<int32_t> Children;
  int32_t ChildCount = 0;
  int32_t State = 0;  // doors: 1 open or opening
};

// ---- name index -------------------------------------------------------------------------

struct TEntityIndexData {
  std::string Name;               // the target name as first met
  std::vector<int32_t> Entities;  // entity numbers in level order
  int32_t Count = 0;
};
struct TEntityIndex {
  std::vector<TEntityIndexData> Items;
  int32_t Count = 0;
  std::unordered_map<std::string, int32_t> Rows;  // lower-case name → row of Items
};

// ---- per-level state ---------------------------------------------------------------

// A jump pad's flight: the horizontal speed carried until the player lands.
struct TPlayerFlight {
  bool Active = false;
  Vec3 Velocity;          // horizontal part, units per second
  float TimeLeft = 0.0f;  // the flight ends at the latest after this
  float Airborne = 0.0f;  // seconds since the launch
};

// The volume around a Quake III door that opens it when the player comes
// near: the door's box grown by 120 units on its thinnest axis.
struct TDoorTrigger {
  int32_t Entity = -1;
  Vec3 Mins;
  Vec3 Maxs;
};

struct TLevelEntities {
  TQuake3BSP* Level = nullptr;
  TEntityIndex EntityIndex;
  std::vector<TEntityObject> EntityObjects;
  std::vector<TDoorTrigger> DoorTriggers;
  // Per entity number: 1 for a brush entity in the trigger list whose brushes
  // are none of them solid (a nodraw or clip-less func_static, say), which
  // therefore never blocks.
  std::vector<uint8_t> Passable;
  TPlayerFlight Flight;
  double FrameTime = 0.0;  // seconds of the frame being updated
  double Clock = 0.0;      // seconds of unpaused updates since the spawn
  int32_t FireDepth = 0;   // nesting of FireTargets, against target cycles
  int64_t FireCount = 0;   // entities fired since the outermost FireTargets began
  std::mt19937 Random{0x5eed};
};

// The state the entity operations act on; none outside a level.
TLevelEntities* CurrentEntities();
void SetCurrentEntities(TLevelEntities* entities);

// ---- level life ------------------------------------------------------------------------

// The name index of the level's entities (before level scripts load).
void BuildEntityIndex();
// Spawns every entity through the registry in level order, then links
// parents, places trains on their first corner and resolves script
// triggers. Logs one line with the count of spawned entities.
void SpawnEntities(TQuake3BSP& level);

// ---- per frame -------------------------------------------------------------------------

// The first touched trigger volume (in trigger-list order) at the player
// position `position` runs its touch.
void TouchTriggers(const Vec3& position);
// The use key: the reachable entity the view points at is used or touched.
void UseAction();
// Counts armed timers down by `frameSeconds` and runs those that ran out;
// also carries a player launched by a jump pad. Nothing while paused.
void UpdateEntityTimers(double frameSeconds, bool paused);

// Whether position `p` lies in a solid brush entity's box; that entity's
// touch runs. In Quake III levels the player's whole box must overlap the
// mover's (the design widens only by half the extents and asks whether the
// mover's centre can be seen, which a platform lowered into its pit fails).
bool SolidEntityAt(const Vec3& p);
// The boxes of the solid movers as they are now (collision's hook).
void CollectSolidBoxes(std::vector<TSolidBox>& out);
// The movers to draw this frame from `eye` (the world renderer's hook).
void CollectMoverDraws(const Vec3& eye, std::vector<TMoverDraw>& out);

// ---- operations entities use on each other ------------------------------------------

int32_t FindTargetRow(const std::string& name);
void FireTargets(int32_t row);
// Fires the entities named `name` of the level being played (nothing before
// they spawn): the level scripts' alertentity.
void FireEntitiesNamed(const std::string& name);
TBSPEntity* FindEntityByName(const std::string& name);
void TeamActivate(TBSPEntity& entity, const std::string& team);
bool IsTargetedByNonAIDoor(const std::string& name);
float EntityDelay(const TBSPEntity& entity);

// ---- entity objects ------------------------------------------------------------------

int32_t CreateEntityObject(int32_t model, bool visible, bool hasOrigin, const Vec3& origin);
void MoveEntityObject(int32_t object, const Vec3& delta);
void LinkParents();
void PlaceTrains();
void EO_Door_StartOpen(TBSPEntity& door);
// The box of an object in level coordinates: its model's bounds moved by
// Position + ParentOffset.
void EntityObjectBox(const TEntityObject& object, Vec3& mins, Vec3& maxs);
// Where an object's model is drawn: Position + ParentOffset.
Vec3 EntityObjectOffset(const TEntityObject& object);
// The column-major model matrix an object's faces are drawn with
// (translation by its offset, then its rotation).
void EntityObjectMatrix(const TEntityObject& object, float out[16]);

// ---- entity sounds ---------------------------------------------------------------------

void LoadEntitySound(const std::string& path, const std::string& name, bool looped,
                     TBSPEntity& entity);
void PlayEntitySound(const std::string& name, TBSPEntity& entity);
void StopEntitySound(const std::string& name, TBSPEntity& entity);
bool EntitySoundNeedsStart(const std::string& name, TBSPEntity& entity);

}  // namespace vx
