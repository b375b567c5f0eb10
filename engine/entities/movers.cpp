// Movers: entity objects (brush-model instances), pushing and blocking the
// player, and the machines that move them: doors, rotating doors, buttons
// and trains of the original design, and the Quake III platforms, bobbing,
// rotating and pendulum movers.
//
// Index of this file:
//   entity objects       create, move, parents, boxes, the draw matrix
//   pushing and blocking
//   move geometry and the move step (a player in the way, Quake III levels)
//   Quake III mover sounds
//   doors, buttons, trains
//   Quake III movers     func_plat, func_bobbing, func_rotating, func_pendulum
//
// Every mover is driven by its entity's timer: a timer armed with 0 runs on
// the next update, so a moving mover steps once per frame and freezes
// while the game is paused.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/entities/entities.h"
#include "engine/entities/entities_local.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/camera.h"
#include "engine/world/world_render.h"

namespace vx {

using namespace entities;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Feet of a player carried on a mover's top stay this far above it, so the
// top holds the player without counting as being inside the mover.
constexpr float kRideClearance = 0.125f;
// A player whose feet are within this of a mover's top rides on it.
constexpr float kRideReach = 2.0f;
// How far in front of a Quake III door the player opens it.
constexpr float kDoorReach = 120.0f;

TEntityObject* ObjectOf(const TBSPEntity& entity) {
  std::vector<TEntityObject>& objects = State().EntityObjects;
  if (entity.EoId < 0 || static_cast<size_t>(entity.EoId) >= objects.size()) return nullptr;
  return &objects[static_cast<size_t>(entity.EoId)];
}

// Whether the player's box (centre p, half-extents e) overlaps the box
// mins..maxs; touching faces do not count.
bool PlayerOverlaps(const Vec3& p, const Vec3& e, const Vec3& mins, const Vec3& maxs) {
  return p.x + e.x > mins.x && p.x - e.x < maxs.x && p.y + e.y > mins.y && p.y - e.y < maxs.y &&
         p.z + e.z > mins.z && p.z - e.z < maxs.z;
}

// Whether some integer point of the interval [lo, hi] (both cut to their
// whole parts) lies strictly between a and b.
bool IntegerStrictlyInside(float lo, float hi, float a, float b) {
  const double first = std::max<double>(std::trunc(lo), std::floor(a) + 1.0);
  const double last = std::min<double>(std::trunc(hi), std::ceil(b) - 1.0);
  return first <= last;
}

}  // namespace

// ---- entity objects ---------------------------------------------------------------------

void EntityObjectBox(const TEntityObject& object, Vec3& mins, Vec3& maxs) {
  const TQuake3BSP& level = LevelOf();
  const Vec3 offset = EntityObjectOffset(object);
  if (object.Model < 0 || static_cast<size_t>(object.Model) >= level.models.size()) {
    mins = maxs = offset;
    return;
  }
  const TBSPModel& model = level.models[static_cast<size_t>(object.Model)];
  mins = model.mins + offset;
  maxs = model.maxs + offset;
}

Vec3 EntityObjectOffset(const TEntityObject& object) {
  return object.Position + object.ParentOffset;
}

void EntityObjectMatrix(const TEntityObject& object, float out[16]) {
  // Columns: R = Rx(Angles.y) . Rn(Angles.x) . Rz(Angles.z), where Rn turns
  // about the y axis as Rx has turned it; then the translation.
  Matrix4 r = kIdentityMatrix;
  if (object.Rotated) {
    const Matrix4 rx = RotationMatrix({1.0f, 0.0f, 0.0f}, DegToRad(object.Angles.y));
    // Row vectors: the rotated y axis is y x rx.
    Vec3 n;
    TransformPoint({0.0f, 1.0f, 0.0f}, rx, n);
    const Matrix4 rn = RotationMatrix(n, DegToRad(object.Angles.x));
    const Matrix4 rz = RotationMatrix({0.0f, 0.0f, 1.0f}, DegToRad(object.Angles.z));
    // With row vectors the column product Rx . Rn . Rz is rz x rn x rx.
    Matrix4 t;
    MatrixMultiply(rz, rn, t);
    MatrixMultiply(t, rx, r);
  }
  const Vec3 at = EntityObjectOffset(object);
  // A row-major matrix for row vectors is the column-major one OpenGL reads.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[row * 4 + col] = r[row][col];
  out[3] = out[7] = out[11] = 0.0f;
  out[12] = at.x;
  out[13] = at.y;
  out[14] = at.z;
  out[15] = 1.0f;
}

int32_t CreateEntityObject(int32_t model, bool visible, bool hasOrigin, const Vec3& origin) {
  TQuake3BSP& level = LevelOf();
  std::vector<TEntityObject>& objects = State().EntityObjects;
  const int32_t number = static_cast<int32_t>(objects.size());
  TEntityObject object;
  object.Model = model;
  object.Visible = visible;
  if (model < 0 || static_cast<size_t>(model) >= level.models.size()) {
    objects.push_back(object);
    return number;
  }
  TBSPModel& m = level.models[static_cast<size_t>(model)];
  if (hasOrigin) {
    object.Position = origin;
  } else {
    // The geometry becomes relative to the model's centre.
    Vec3 centre;
    Vec3Midpoint(m.mins, m.maxs, centre);
    object.Position = centre;
    m.mins = m.mins - centre;
    m.maxs = m.maxs - centre;
    std::vector<int32_t> moved;
    for (int32_t f = m.firstFace; f < m.firstFace + m.faceCount; ++f) {
      const TBSPFace& face = level.faces[static_cast<size_t>(f)];
      for (int32_t v = face.firstVertex; v < face.firstVertex + face.vertexCount; ++v)
        moved.push_back(v);
      if (static_cast<size_t>(f) < level.faceCentres.size())
        level.faceCentres[static_cast<size_t>(f)] =
            level.faceCentres[static_cast<size_t>(f)] - centre;
    }
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (const int32_t v : moved)
      if (v >= 0 && static_cast<size_t>(v) < level.vertices.size())
        level.vertices[static_cast<size_t>(v)].position =
            level.vertices[static_cast<size_t>(v)].position - centre;
  }
  for (int32_t f = m.firstFace; f < m.firstFace + m.faceCount; ++f)
    if (static_cast<size_t>(f) < level.faceEntityObject.size())
      level.faceEntityObject[static_cast<size_t>(f)] = number;
  objects.push_back(object);
  return number;
}

namespace {

void PushPlayer(const TEntityObject& object, const Vec3& delta, const Vec3& oldMins,
                const Vec3& oldMaxs);

void MoveChildObject(int32_t number, const Vec3& delta, int32_t depth) {
  std::vector<TEntityObject>& objects = State().EntityObjects;
  if (number < 0 || static_cast<size_t>(number) >= objects.size() || depth > 64) return;
  Vec3 oldMins, oldMaxs;
  EntityObjectBox(objects[static_cast<size_t>(number)], oldMins, oldMaxs);
  objects[static_cast<size_t>(number)].ParentOffset =
      objects[static_cast<size_t>(number)].ParentOffset + delta;
  PushPlayer(objects[static_cast<size_t>(number)], delta, oldMins, oldMaxs);
  const std::vector<int32_t> children = objects[static_cast<size_t>(number)].Children;
  for (const int32_t child : children) MoveChildObject(child, delta, depth + 1);
}

}  // namespace

void MoveEntityObject(int32_t number, const Vec3& delta) {
  std::vector<TEntityObject>& objects = State().EntityObjects;
  if (number < 0 || static_cast<size_t>(number) >= objects.size()) return;
  Vec3 oldMins, oldMaxs;
  EntityObjectBox(objects[static_cast<size_t>(number)], oldMins, oldMaxs);
  objects[static_cast<size_t>(number)].Position =
      objects[static_cast<size_t>(number)].Position + delta;
  PushPlayer(objects[static_cast<size_t>(number)], delta, oldMins, oldMaxs);
  const std::vector<int32_t> children = objects[static_cast<size_t>(number)].Children;
  for (const int32_t child : children) MoveChildObject(child, delta, 1);
}

void CollectMoverDraws(const Vec3& eye, std::vector<TMoverDraw>& out) {
  if (!CurrentEntities() || !State().Level) return;
  const TQuake3BSP& level = LevelOf();
  for (const TEntityObject& object : State().EntityObjects) {
    if (!object.Visible || object.Model <= 0 ||
        static_cast<size_t>(object.Model) >= level.models.size())
      continue;
    const Vec3 reference = object.UseOrigin ? object.Origin : EntityObjectOffset(object);
    if (!IsPointVisible(reference, eye)) continue;
    const TBSPModel& model = level.models[static_cast<size_t>(object.Model)];
    TMoverDraw draw;
    draw.firstFace = model.firstFace;
    draw.faceCount = model.faceCount;
    EntityObjectMatrix(object, draw.matrix);
    out.push_back(draw);
  }
}

void LinkParents() {
  std::vector<TBSPEntity>& list = LevelOf().entities;
  // The first entity of a name (in level order, letter case aside) is the
  // parent; looked up by name, so that many children link in linear time.
  const auto folded = [](std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  std::unordered_map<std::string, size_t> firstOfName;
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].TargetName.empty()) firstOfName.try_emplace(folded(list[i].TargetName), i);
  for (TBSPEntity& child : list) {
    if (!ObjectOf(child) || child.Parent.empty()) continue;
    const auto found = firstOfName.find(folded(child.Parent));
    if (found == firstOfName.end()) continue;
    TBSPEntity& parent = list[found->second];
    // A parent chain that comes back to the child would move it forever.
    if (TEntityObject* object = ObjectOf(parent); object && &parent != &child) {
      object->Children.push_back(child.EoId);
      object->ChildCount = static_cast<int32_t>(object->Children.size());
    }
  }
}

void PlaceTrains() {
  for (TBSPEntity& entity : LevelOf().entities)
    if (entity.ClassName == "func_train") TrainSetup(entity);
}

// ---- pushing and blocking ------------------------------------------------------------------

namespace {

void PushPlayer(const TEntityObject& object, const Vec3& delta, const Vec3& oldMins,
                const Vec3& oldMaxs) {
  TEntitiesHost& host = EntitiesHost();
  if (TCamera::VerticalMovementFree()) return;
  const Vec3 p = host.PlayerPosition();
  const Vec3 e = PlayerExtents();
  Vec3 mins, maxs;
  EntityObjectBox(object, mins, maxs);
  // Quake III levels: the player's box overlaps the mover's new box; the
  // design: an integer point of the box below the eye lies inside it.
  const bool quake3 = Quake3Rules();
  const bool inside = quake3 ? PlayerOverlaps(p, e, mins, maxs)
                             : IntegerStrictlyInside(p.x - e.x, p.x + e.x, mins.x, maxs.x) &&
                                   IntegerStrictlyInside(p.z - e.z, p.z + e.z, mins.z, maxs.z) &&
                                   IntegerStrictlyInside(p.y - e.y, p.y, mins.y, maxs.y);
  // A player standing on the mover's top rides along, also when it moves
  // down or sideways; one it lifts is put on its top instead of inside it.
  const float feet = p.y - e.y;
  const float wx = quake3 ? e.x : e.x / 2, wz = quake3 ? e.z : e.z / 2;
  const bool over = oldMins.x - wx <= p.x && p.x <= oldMaxs.x + wx && oldMins.z - wz <= p.z &&
                    p.z <= oldMaxs.z + wz;
  const bool riding = over && std::fabs(feet - oldMaxs.y) <= kRideReach;
  const bool lifted =
      over && delta.y > 0.0f && feet > oldMaxs.y - delta.y - kRideReach && feet < maxs.y;
  if (!inside && !riding) return;
  Vec3 moved = p + delta;
  if (riding || lifted) moved.y = maxs.y + kRideClearance + e.y;
  host.SetPlayerPosition(moved);
}

}  // namespace

bool SolidEntityAt(const Vec3& p) {
  if (!CurrentEntities() || !State().Level) return false;
  const Vec3 extents = PlayerExtents();
  const bool quake3 = Quake3Rules();
  for (const int32_t number : LevelOf().TriggerList) {
    TBSPEntity* entity = EntityAt(number);
    if (!entity || entity->IsTrigger || IsPassable(number)) continue;
    Vec3 mins, maxs;
    if (!EntityBox(*entity, true, mins, maxs)) continue;
    if (quake3) {
      if (!PlayerOverlaps(p, extents, mins, maxs)) continue;
    } else {
      if (!TouchesBox(p, mins, maxs, extents)) continue;
      Vec3 centre;
      Vec3Midpoint(mins, maxs, centre);
      if (!IsPointVisible(p, centre)) continue;
    }
    if (entity->Touchable && entity->OnTouch) entity->OnTouch(*entity, nullptr);
    return true;
  }
  return false;
}

void CollectSolidBoxes(std::vector<TSolidBox>& out) {
  if (!CurrentEntities() || !State().Level) return;
  for (const int32_t number : LevelOf().TriggerList) {
    const TBSPEntity* entity = EntityAt(number);
    if (!entity || entity->IsTrigger || IsPassable(number)) continue;
    TSolidBox box;
    if (EntityBox(*entity, true, box.mins, box.maxs)) out.push_back(box);
  }
}

// ---- move geometry and the move step ------------------------------------------------------

namespace {

// Starts a move of the entity's object along D (or -D) over its box size
// minus `Lip`, stepping with `step`.
void StartMove(TBSPEntity& entity, float sign, TEntityTimer step) {
  TEntityObject* object = ObjectOf(entity);
  if (!object) return;
  entity.MoveStart = object->Position;
  const Vec3 h{(entity.Maxs[0] - entity.Mins[0]) / 2, (entity.Maxs[1] - entity.Mins[1]) / 2,
               (entity.Maxs[2] - entity.Mins[2]) / 2};
  const Vec3 d = AnglesToDirection(entity.Angle, entity.Angles.x, 1.0f) * sign;
  const float l = Vec3Length({h.x * d.x, h.y * d.y, h.z * d.z});
  entity.MoveEnd = entity.MoveStart + d * (2.0f * l - entity.Lip);
  entity.MoveDir = d;
  ArmTimer(entity, step, 0.0f);
}

// Quake III levels: whether moving the object by `delta` would shove the
// player into the level (or another mover): the player is in the way of the
// mover's new box and cannot be carried along. A rider lifted into a
// ceiling blocks too.
bool PlayerBlocksMove(const TEntityObject& object, const Vec3& delta) {
  if (!Quake3Rules()) return false;
  TEntitiesHost& host = EntitiesHost();
  if (TCamera::VerticalMovementFree()) return false;
  const Vec3 p = host.PlayerPosition();
  const Vec3 e = PlayerExtents();
  Vec3 mins, maxs;
  EntityObjectBox(object, mins, maxs);
  const Vec3 newMins = mins + delta, newMaxs = maxs + delta;
  if (!PlayerOverlaps(p, e, newMins, newMaxs)) return false;
  Vec3 target = p + delta;
  const bool over =
      mins.x - e.x <= p.x && p.x <= maxs.x + e.x && mins.z - e.z <= p.z && p.z <= maxs.z + e.z;
  if (over && p.y - e.y >= maxs.y - kRideReach) target.y = newMaxs.y + kRideClearance + e.y;
  return TraceBox(p, target, e).Fraction < 1.0f;
}

// One frame of a move at `speed`; true when it arrived (the object then
// sits exactly on MoveEnd). A move the player blocks (Quake III levels)
// does not happen this frame: `onBlocked` runs, or without one the mover
// tries again next frame.
bool MoveStep(TBSPEntity& entity, float speed, TEntityTimer onBlocked = nullptr) {
  TEntityObject* object = ObjectOf(entity);
  if (!object) return true;
  const float total = Vec3Distance(entity.MoveStart, entity.MoveEnd);
  const float left = Vec3Distance(object->Position, entity.MoveEnd);
  const Vec3 v = entity.MoveDir * (speed * static_cast<float>(State().FrameTime));
  const float after = Vec3Distance(entity.MoveStart, object->Position + v);
  const bool arrives = !(after <= total && left != 0.0f);
  const Vec3 delta = arrives ? entity.MoveEnd - object->Position : v;
  if (PlayerBlocksMove(*object, delta)) {
    const TEntityTimer step = entity.OnTimer;
    ArmTimer(entity, step, 0.0f);
    if (onBlocked) onBlocked(entity);
    return false;
  }
  MoveEntityObject(entity.EoId, delta);
  if (!arrives) {
    ArmTimer(entity, entity.OnTimer, 0.0f);
    return false;
  }
  return true;
}

// ---- Quake III mover sounds ----------------------------------------------------------

// Quake III movers name no sound files: each class has its start and end
// sounds (a "sounds" key above 0 picks another numbered set where the data
// has one), and a "noise" key is the loop played while it moves. Each is
// loaded with the entity sounds under these names.
constexpr const char* kStartSound = "Q3START";
constexpr const char* kEndSound = "Q3END";
constexpr const char* kLoopSound = "Q3LOOP";

// Loads `folder`/`prefix`N`suffix` for the entity's "sounds" set N, else
// set `fallback`.
void LoadNumberedSound(TBSPEntity& entity, const std::string& base, const std::string& suffix,
                       int32_t fallback, const char* name) {
  const int32_t set = std::atoi(ExtraValue(entity, "sounds").c_str());
  if (set > 0 && !FindGameFile(base + std::to_string(set) + suffix).empty()) {
    LoadEntitySound(base + std::to_string(set) + suffix, name, false, entity);
    return;
  }
  LoadEntitySound(base + std::to_string(fallback) + suffix, name, false, entity);
}

void LoadLoopNoise(TBSPEntity& entity) {
  if (!entity.Noise.empty()) LoadEntitySound(entity.Noise, kLoopSound, true, entity);
}

// Plays a sound of the entity where its object is now.
void PlayAtMover(const char* name, TBSPEntity& entity) {
  if (entity.Sounds.Items.empty()) return;
  if (TEntityObject* object = ObjectOf(entity)) {
    Vec3 mins, maxs, centre;
    EntityObjectBox(*object, mins, maxs);
    Vec3Midpoint(mins, maxs, centre);
    for (const TEntitySound& sound : entity.Sounds.Items)
      if (sound.Channel >= 0 && sound.Name == name && SoundEngine())
        SoundEngine()->SetChannelPosition(sound.Channel, centre);
  }
  PlayEntitySound(name, entity);
}

// A Quake III mover starts (start sound, the loop) or arrives (end sound).
void MoverStarts(TBSPEntity& entity) {
  PlayAtMover(kStartSound, entity);
  PlayAtMover(kLoopSound, entity);
}
void MoverArrives(TBSPEntity& entity) {
  StopEntitySound(kLoopSound, entity);
  PlayAtMover(kEndSound, entity);
}
// The loop follows a moving mover.
void MoverSoundsFollow(TBSPEntity& entity) {
  for (const TEntitySound& sound : entity.Sounds.Items)
    if (sound.Playing && sound.Channel >= 0) {
      TEntityObject* object = ObjectOf(entity);
      if (!object) return;
      Vec3 mins, maxs, centre;
      EntityObjectBox(*object, mins, maxs);
      Vec3Midpoint(mins, maxs, centre);
      if (SoundEngine()) SoundEngine()->SetChannelPosition(sound.Channel, centre);
    }
}

// ---- doors -------------------------------------------------------------------------------

struct TDoorSound {
  const char* name;
  const char* suffix;
  bool looped;
};
constexpr TDoorSound kDoorSounds[] = {
    {"CLOSE", "_close.wav", false},   {"CLOSELOOP", "_loopc.wav", true},
    {"CLOSEEND", "_endc.wav", false}, {"OPEN", "_open.wav", false},
    {"OPENLOOP", "_loopo.wav", true}, {"OPENEND", "_endo.wav", false},
    {"LOOP", "_loop.wav", true},      {"LOCKED", "_locked.wav", false}};

void DoorClose(TBSPEntity& door);
void DoorOpen(TBSPEntity& door, TBSPEntity* other);

// Quake III's START_OPEN door: it spawns open, closes when activated and
// opens again after its wait.
bool ReversedDoor(const TBSPEntity& door) { return Quake3Rules() && (door.SpawnFlags & 1); }
// Quake III's CRUSHER door waits for a player in its way instead of going back.
bool CrusherDoor(const TBSPEntity& door) { return Quake3Rules() && (door.SpawnFlags & 4); }

void DoorOpeningStep(TBSPEntity& door);

// A closing Quake III door the player is in the way of opens again.
void DoorBlocked(TBSPEntity& door) {
  TEntityObject* object = ObjectOf(door);
  if (!object || CrusherDoor(door) || object->State != 0) return;
  object->State = 1;
  const Vec3 open = door.MoveStart;
  door.MoveStart = object->Position;
  door.MoveEnd = open;
  door.MoveDir = door.MoveDir * -1.0f;
  ArmTimer(door, DoorOpeningStep, 0.0f);
  MoverStarts(door);
}

void DoorReopen(TBSPEntity& door) { DoorOpen(door, nullptr); }

void DoorOpeningStep(TBSPEntity& door) {
  if (EntitySoundNeedsStart("OPENLOOP", door)) PlayEntitySound("OPENLOOP", door);
  if (!MoveStep(door, door.Speed)) {
    MoverSoundsFollow(door);
    return;
  }
  StopEntitySound("OPENLOOP", door);
  StopEntitySound("OPEN", door);
  PlayEntitySound("OPENEND", door);
  MoverArrives(door);
  door.TimerArmed = false;
  if (door.StayOpen || ReversedDoor(door)) {
    door.Busy = false;
  } else if (door.Wait > -1.0f) {
    ArmTimer(door, DoorClose, EntityDelay(door));
  } else {
    door.Touchable = false;
    door.Usable = false;
    door.Busy = false;
  }
}

void DoorClosingStep(TBSPEntity& door) {
  if (EntitySoundNeedsStart("CLOSELOOP", door)) PlayEntitySound("CLOSELOOP", door);
  if (!MoveStep(door, door.CloseSpeed > 0.0f ? door.CloseSpeed : door.Speed, DoorBlocked)) {
    MoverSoundsFollow(door);
    return;
  }
  door.TimerArmed = false;
  door.Busy = false;
  StopEntitySound("CLOSELOOP", door);
  StopEntitySound("CLOSE", door);
  PlayEntitySound("CLOSEEND", door);
  MoverArrives(door);
  if (ReversedDoor(door) && door.Wait > -1.0f) {
    door.Busy = true;
    ArmTimer(door, DoorReopen, EntityDelay(door));
  }
}

void DoorOpen(TBSPEntity& door, TBSPEntity* other) {
  TEntityObject* object = ObjectOf(door);
  if (!object) return;
  object->State = 1;
  door.Busy = true;
  StartMove(door, 1.0f, DoorOpeningStep);
  if (!other) TeamActivate(door, door.Team);
  StopEntitySound("CLOSEEND", door);
  PlayEntitySound("OPEN", door);
  MoverStarts(door);
}

void DoorClose(TBSPEntity& door) {
  TEntityObject* object = ObjectOf(door);
  if (!object) return;
  object->State = 0;
  StartMove(door, -1.0f, DoorClosingStep);
  StopEntitySound("OPENEND", door);
  PlayEntitySound("CLOSE", door);
  MoverStarts(door);
}

void DoorActivate(TBSPEntity& door, TBSPEntity* other) {
  TEntityObject* object = ObjectOf(door);
  if (door.Busy || !object) return;
  door.Busy = true;
  if (object->State != 1) {
    DoorOpen(door, other);
  } else {
    DoorClose(door);
    if (!other) TeamActivate(door, door.Team);
  }
}

void DoorUse(TBSPEntity& door) { DoorActivate(door, nullptr); }

// The spawn common to both door kinds up to the object; false when the
// door has no model.
bool SpawnDoorCommon(TBSPEntity& door, bool rotating) {
  if (door.Model.empty()) return false;
  const int32_t model = ReadModelBox(door);
  if (model < 0) return false;
  if (!rotating) {
    AddToTriggerList(door, false);
    door.Origin = {(door.Mins[0] + door.Maxs[0]) / 2, (door.Mins[1] + door.Maxs[1]) / 2,
                   (door.Mins[2] + door.Maxs[2]) / 2};
  }
  door.Touchable = true;
  door.OnTouch = DoorActivate;
  door.Usable = true;
  door.OnUse = DoorUse;
  door.UseReach = true;
  const bool quake3 = Quake3Rules();
  // Quake III's defaults: 400 units a second, 2 seconds open, 8 units lip.
  if (door.Speed < 1.0f) door.Speed = quake3 ? 400.0f : 50.0f;
  if (door.Wait == 0.0f) door.Wait = quake3 ? 2.0f : 1.0f;
  if (quake3 && door.Lip == 0.0f) door.Lip = 8.0f;
  // "angle" -1 and -2 are the level editors' up and down.
  if (door.Angle == -1.0f) door.Angles.x = -90.0f;
  if (door.Angle == -2.0f) door.Angles.x = 90.0f;
  door.Angle = MapAngleToYaw(door.Angle);
  if (IsTargetedByNonAIDoor(door.TargetName)) {
    door.UseReach = false;
    door.Touchable = false;
  }
  if (!door.DoorType.empty())
    for (const TDoorSound& sound : kDoorSounds)
      LoadEntitySound("sound/movers/doors/door" + door.DoorType + sound.suffix, sound.name,
                      sound.looped, door);
  if (quake3) {
    LoadNumberedSound(door, "sound/movers/doors/dr", "_strt.wav", 1, kStartSound);
    LoadNumberedSound(door, "sound/movers/doors/dr", "_end.wav", 1, kEndSound);
    LoadLoopNoise(door);
  }
  door.EoId = CreateEntityObject(model, true, door.HasOrigin, door.Origin);
  TEntityObject& object = *ObjectOf(door);
  object.UseOrigin = true;
  object.Origin = door.Origin;
  if (rotating) {
    object.Rotated = true;
    object.Angles = {door.Angle, 0.0f, 0.0f};
  }
  // Quake III's flag 1 opens the door at the start and reverses it (it
  // closes when activated and opens again); its flag 2 means nothing.
  if (door.SpawnFlags & 1) {
    EO_Door_StartOpen(door);
    door.StayOpen = !quake3;
  }
  if ((door.SpawnFlags & 2) && !quake3) door.StayOpen = true;
  // Quake III levels (46) open every door that is walked into; Wolfenstein
  // levels only those with flag 8.
  const bool touchOpens = quake3 || (door.SpawnFlags & 8) != 0;
  if (!touchOpens) door.Touchable = false;
  // As in Quake III, a door that nothing fires opens when the player comes
  // near it, not only when walked into; one with health was meant to be
  // shot open, and here opens when walked into or used.
  const bool shootable = std::atof(ExtraValue(door, "health").c_str()) > 0.0;
  if (quake3 && door.Touchable && door.TargetName.empty() && !shootable) {
    TDoorTrigger trigger;
    trigger.Entity = EntityNumber(door);
    EntityObjectBox(object, trigger.Mins, trigger.Maxs);
    float* mins[3] = {&trigger.Mins.x, &trigger.Mins.y, &trigger.Mins.z};
    float* maxs[3] = {&trigger.Maxs.x, &trigger.Maxs.y, &trigger.Maxs.z};
    int thinnest = 0;
    for (int axis = 1; axis < 3; ++axis)
      if (*maxs[axis] - *mins[axis] < *maxs[thinnest] - *mins[thinnest]) thinnest = axis;
    *mins[thinnest] -= kDoorReach;
    *maxs[thinnest] += kDoorReach;
    State().DoorTriggers.push_back(trigger);
  }
  if (rotating) door.UseReach = false;
  return true;
}

// ---- buttons -------------------------------------------------------------------------------

void ButtonReturnStep(TBSPEntity& button) {
  if (!MoveStep(button, button.Speed)) return;
  button.TimerArmed = false;
  button.Busy = false;
}

void ButtonReturn(TBSPEntity& button) { StartMove(button, -1.0f, ButtonReturnStep); }

void ButtonPressStep(TBSPEntity& button) {
  if (!MoveStep(button, button.Speed)) return;
  button.TimerArmed = false;
  if (button.Wait > -1.0f) {
    ArmTimer(button, ButtonReturn, EntityDelay(button));
    FireTargets(button.TargetRow);
  } else {
    button.Touchable = false;
    button.Usable = false;
  }
}

void ButtonPress(TBSPEntity& button, TBSPEntity* other) {
  if (button.Busy) return;
  button.Busy = true;
  if ((button.SpawnFlags & 1) && !Quake3Rules()) {
    FireTargets(button.TargetRow);
    return;
  }
  StartMove(button, 1.0f, ButtonPressStep);
  PlayAtMover(kStartSound, button);
  if (!other) TeamActivate(button, button.Team);
}

void ButtonUse(TBSPEntity& button) { ButtonPress(button, nullptr); }

// ---- trains --------------------------------------------------------------------------------

void TrainStep(TBSPEntity& train);

// Starts the leg towards corner `corner`.
void TrainLeg(TBSPEntity& train, const TBSPEntity& corner) {
  TEntityObject* object = ObjectOf(train);
  if (!object) return;
  train.MoveStart = object->Position;
  Vec3Normalized(corner.Origin - object->Position, train.MoveDir);
  train.MoveEnd = corner.Origin;
  train.AIName = train.Target;
  train.Target = corner.Target;
  ArmTimer(train, TrainStep, 0.0f);
  train.Usable = false;
  PlayAtMover(kLoopSound, train);
}

void TrainStart(TBSPEntity& train) {
  train.Usable = true;
  if (train.Target.empty()) return;
  const TBSPEntity* corner = FindEntityByName(train.Target);
  if (corner) TrainLeg(train, *corner);
}

void TrainStep(TBSPEntity& train) {
  if (!MoveStep(train, train.Speed)) {
    MoverSoundsFollow(train);
    return;
  }
  train.Usable = true;
  StopEntitySound(kLoopSound, train);
  const TBSPEntity* reached = FindEntityByName(train.AIName);
  if (!reached || (reached->SpawnFlags & 1) || train.Target.empty()) return;
  const TBSPEntity* next = FindEntityByName(train.Target);
  if (next) TrainLeg(train, *next);
}

void TrainUse(TBSPEntity& train) {
  train.Usable = false;
  TrainStart(train);
}

// ---- Quake III movers -------------------------------------------------------------------

float ExtraNumber(const TBSPEntity& entity, const std::string& key, float fallback) {
  const std::string text = ExtraValue(entity, key);
  if (text.empty()) return fallback;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  return end == text.c_str() ? fallback : value;
}

// A platform: rests lowered by its height, rises when stepped on or fired,
// waits on top while the player stays on it, and goes down again. Mover
// state: MoveStart is the bottom, MoveEnd the top position of the object;
// State 0 down, 1 going up or up, 2 going down.
void PlatGo(TBSPEntity& plat, int32_t state, TEntityTimer step) {
  TEntityObject* object = ObjectOf(plat);
  if (!object) return;
  object->State = state;
  plat.Busy = true;
  ArmTimer(plat, step, 0.0f);
  MoverStarts(plat);
}

void PlatStep(TBSPEntity& plat);

// Whether the player stands on the platform's top.
bool PlayerOnTop(const TBSPEntity& plat) {
  const TEntityObject* object = ObjectOf(plat);
  if (!object) return false;
  Vec3 mins, maxs;
  EntityObjectBox(*object, mins, maxs);
  const Vec3 p = EntitiesHost().PlayerPosition();
  const Vec3 e = PlayerExtents();
  return p.x + e.x > mins.x && p.x - e.x < maxs.x && p.z + e.z > mins.z && p.z - e.z < maxs.z &&
         std::fabs(p.y - e.y - maxs.y) <= kRideReach;
}

void PlatLower(TBSPEntity& plat) {
  if (PlayerOnTop(plat)) {
    ArmTimer(plat, PlatLower, plat.Wait);
    return;
  }
  PlatGo(plat, 2, PlatStep);
}

void PlatStep(TBSPEntity& plat) {
  TEntityObject* object = ObjectOf(plat);
  if (!object) return;
  const Vec3 target = object->State == 1 ? plat.MoveEnd : plat.MoveStart;
  const Vec3 way = target - object->Position;
  const float distance = Vec3Length(way);
  const float step = plat.Speed * static_cast<float>(State().FrameTime);
  const bool arrives = distance <= step || distance == 0.0f;
  const Vec3 delta = arrives ? way : way * (step / distance);
  if (PlayerBlocksMove(*object, delta)) {
    // In the player's way (there is no health to crush): back where it came from.
    object->State = object->State == 1 ? 2 : 1;
    ArmTimer(plat, PlatStep, 0.0f);
    return;
  }
  MoveEntityObject(plat.EoId, delta);
  if (!arrives) {
    MoverSoundsFollow(plat);
    ArmTimer(plat, PlatStep, 0.0f);
    return;
  }
  MoverArrives(plat);
  if (object->State == 1) {
    ArmTimer(plat, PlatLower, plat.Wait);
  } else {
    object->State = 0;
    plat.Busy = false;
  }
}

void PlatTouch(TBSPEntity& plat, TBSPEntity* other) {
  if (plat.Busy) return;
  // Quake III's platform rises for a player on it, not for one bumping
  // into its side.
  if (Quake3Rules() && !PlayerOnTop(plat)) return;
  PlatGo(plat, 1, PlatStep);
}

void PlatUse(TBSPEntity& plat) {
  if (plat.Busy) return;
  PlatGo(plat, 1, PlatStep);
}

// Continuous movers keep their start position and phase in MoveStart and
// MoveDir and are stepped every frame from the level clock.
void BobbingStep(TBSPEntity& entity) {
  TEntityObject* object = ObjectOf(entity);
  if (!object) return;
  const double period = entity.Speed;
  const double phase = entity.MoveDir.y;
  const double s = std::sin((State().Clock / period + phase) * 2.0 * kPi);
  const Vec3 target = entity.MoveStart + entity.MoveEnd * static_cast<float>(s);
  MoveEntityObject(entity.EoId, target - object->Position);
  ArmTimer(entity, BobbingStep, 0.0f);
}

void RotatingStep(TBSPEntity& entity) {
  TEntityObject* object = ObjectOf(entity);
  if (!object) return;
  const float turn = static_cast<float>(std::fmod(State().Clock * entity.Speed, 360.0));
  object->Angles = {entity.MoveEnd.x * turn, entity.MoveEnd.y * turn, entity.MoveEnd.z * turn};
  ArmTimer(entity, RotatingStep, 0.0f);
}

void PendulumStep(TBSPEntity& entity) {
  TEntityObject* object = ObjectOf(entity);
  if (!object) return;
  const double frequency = entity.MoveDir.x;
  const double phase = entity.MoveDir.y;
  const float swing =
      static_cast<float>(entity.Speed * std::sin((State().Clock * frequency + phase) * 2.0 * kPi));
  object->Angles = {entity.MoveEnd.x * swing, entity.MoveEnd.y * swing, entity.MoveEnd.z * swing};
  ArmTimer(entity, PendulumStep, 0.0f);
}

// Spawns a brush model as a rotated object with an axis mask from the
// Quake III axis flags (4: the level's x axis, 8: its y axis, else up).
bool SpawnTurning(TBSPEntity& entity, Vec3& axis) {
  if (entity.Model.empty()) return false;
  const int32_t model = ReadModelBox(entity);
  if (model < 0) return false;
  entity.EoId = CreateEntityObject(model, true, entity.HasOrigin, entity.Origin);
  TEntityObject& object = *ObjectOf(entity);
  object.Rotated = true;
  object.UseOrigin = true;
  object.Origin = object.Position;
  // Object angles: x turns about y (up), y about x, z about z (the level's -y).
  if (entity.SpawnFlags & 4)
    axis = {0.0f, 1.0f, 0.0f};
  else if (entity.SpawnFlags & 8)
    axis = {0.0f, 0.0f, 1.0f};
  else
    axis = {1.0f, 0.0f, 0.0f};
  return true;
}

}  // namespace

void EO_Door_StartOpen(TBSPEntity& door) {
  TEntityObject* object = ObjectOf(door);
  if (!object) {
    EntityLog("EO_Door_StartOpen: EoId = -1 in " + door.ClassName + " " + door.TargetName);
    return;
  }
  object->State = 1;
  const TEntityTimer timer = door.OnTimer;
  const bool armed = door.TimerArmed;
  StartMove(door, 1.0f, nullptr);
  door.OnTimer = timer;
  door.TimerArmed = armed;
  MoveEntityObject(door.EoId, door.MoveEnd - object->Position);
}

namespace entities {

void SpawnDoor(TBSPEntity& entity) { SpawnDoorCommon(entity, false); }
void SpawnRotatingDoor(TBSPEntity& entity) { SpawnDoorCommon(entity, true); }

void SpawnButton(TBSPEntity& button) {
  if (button.Model.empty()) return;
  const int32_t model = ReadModelBox(button);
  if (model < 0) return;
  button.TargetRow = FindTargetRow(button.Target);
  AddToTriggerList(button, false);
  button.Usable = true;
  button.OnUse = ButtonUse;
  button.UseReach = true;
  if (Quake3Rules()) {
    // Quake III: 40 units a second, back after 1 second, 4 units lip; pressed
    // by touch (walked into or stepped on) unless it was meant to be shot,
    // and then by the use key only.
    if (button.Speed < 1.0f) button.Speed = 40.0f;
    if (button.Wait == 0.0f) button.Wait = 1.0f;
    if (button.Lip == 0.0f) button.Lip = 4.0f;
    if (std::atof(ExtraValue(button, "health").c_str()) <= 0.0) {
      button.Touchable = true;
      button.OnTouch = ButtonPress;
    }
    LoadEntitySound("sound/movers/switches/butn2.wav", kStartSound, false, button);
  } else {
    if (button.Speed < 1.0f) button.Speed = 50.0f;
    if (button.Wait == 0.0f) button.Wait = 1.0f;
    const int32_t type = GameInfo().gameType;
    if ((type == 0 && (button.SpawnFlags & 256)) || (type == 1 && (button.SpawnFlags & 8))) {
      button.Touchable = true;
      button.OnTouch = ButtonPress;
    }
    if (type == 1 && (button.SpawnFlags & 64)) button.Wait = -1.0f;
  }
  button.Angle = MapAngleToYaw(button.Angle);
  button.EoId = CreateEntityObject(model, true, button.HasOrigin, button.Origin);
}

void SpawnTrain(TBSPEntity& train) {
  if (train.Model.empty()) return;
  const int32_t model = ReadModelBox(train);
  if (model < 0) return;
  AddToTriggerList(train, false);
  train.EoId = CreateEntityObject(model, true, train.HasOrigin, train.Origin);
  train.Usable = true;
  train.OnUse = TrainUse;
  if (Quake3Rules()) {
    if (train.Speed <= 0.0f) train.Speed = 100.0f;  // Quake III's default
    LoadLoopNoise(train);
  }
}

void TrainSetup(TBSPEntity& train) {
  train.Usable = true;
  TEntityObject* object = ObjectOf(train);
  if (!object || train.Target.empty()) return;
  const TBSPEntity* corner = FindEntityByName(train.Target);
  if (!corner) return;
  train.MoveStart = object->Position;
  train.MoveEnd = corner->Origin;
  train.Target = corner->Target;
  MoveEntityObject(train.EoId, train.MoveEnd - train.MoveStart);
  // Quake III trains run from the start, from their first corner on; a
  // named one waits to be fired.
  if (Quake3Rules() && train.TargetName.empty()) TrainStart(train);
}

void SpawnPlat(TBSPEntity& plat) {
  if (plat.Model.empty()) return;
  const int32_t model = ReadModelBox(plat);
  if (model < 0) return;
  AddToTriggerList(plat, false);
  // Quake III's defaults; "dmg" would crush, but without health a blocked
  // platform goes back instead.
  if (plat.Speed <= 0.0f) plat.Speed = 200.0f;
  if (plat.Wait <= 0.0f) plat.Wait = 1.0f;
  if (plat.Lip == 0.0f) plat.Lip = 8.0f;
  LoadNumberedSound(plat, "sound/movers/plats/pt", "_strt.wav", 1, kStartSound);
  LoadNumberedSound(plat, "sound/movers/plats/pt", "_end.wav", 1, kEndSound);
  LoadLoopNoise(plat);
  float height = ExtraNumber(plat, "height", 0.0f);
  if (height <= 0.0f) height = (plat.Maxs[1] - plat.Mins[1]) - plat.Lip;
  if (height < 0.0f) height = 0.0f;
  plat.EoId = CreateEntityObject(model, true, plat.HasOrigin, plat.Origin);
  TEntityObject& object = *ObjectOf(plat);
  plat.MoveEnd = object.Position;
  plat.MoveStart = object.Position - Vec3{0.0f, height, 0.0f};
  MoveEntityObject(plat.EoId, plat.MoveStart - object.Position);
  plat.Touchable = true;
  plat.OnTouch = PlatTouch;
  plat.Usable = true;
  plat.OnUse = PlatUse;
}

void SpawnBobbing(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  const int32_t model = ReadModelBox(entity);
  if (model < 0) return;
  AddToTriggerList(entity, false);
  if (entity.Speed <= 0.0f) entity.Speed = 4.0f;  // seconds per cycle
  const float height = ExtraNumber(entity, "height", 32.0f);
  entity.EoId = CreateEntityObject(model, true, entity.HasOrigin, entity.Origin);
  entity.MoveStart = ObjectOf(entity)->Position;
  // Flags 1 and 2: along the level's x or y axis instead of up.
  if (entity.SpawnFlags & 1)
    entity.MoveEnd = {height, 0.0f, 0.0f};
  else if (entity.SpawnFlags & 2)
    entity.MoveEnd = {0.0f, 0.0f, -height};
  else
    entity.MoveEnd = {0.0f, height, 0.0f};
  entity.MoveDir = {0.0f, ExtraNumber(entity, "phase", 0.0f), 0.0f};
  ArmTimer(entity, BobbingStep, 0.0f);
  LoadLoopNoise(entity);
  PlayAtMover(kLoopSound, entity);
}

void SpawnRotating(TBSPEntity& entity) {
  Vec3 axis;
  if (!SpawnTurning(entity, axis)) return;
  if (entity.Speed == 0.0f) entity.Speed = 100.0f;  // degrees per second
  entity.MoveEnd = axis;
  ArmTimer(entity, RotatingStep, 0.0f);
  LoadLoopNoise(entity);
  PlayAtMover(kLoopSound, entity);
}

void SpawnPendulum(TBSPEntity& entity) {
  const float angle = entity.Angle;
  Vec3 axis;
  if (!SpawnTurning(entity, axis)) return;
  if (entity.Speed == 0.0f) entity.Speed = 30.0f;  // degrees each way
  // It swings across its facing: about the level's x axis when it faces
  // along y (angle 90 or 270), else about the level's y axis.
  const bool facesY = std::fabs(std::sin(angle * kDegToRad)) > 0.7;
  entity.MoveEnd = facesY ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
  // The period of a rod of this length swinging under Quake III's gravity.
  const float length = std::max(1.0f, std::fabs(entity.Mins[1] - entity.Maxs[1]));
  const double frequency = 1.0 / (2.0 * kPi * std::sqrt(length / (3.0 * 800.0)));
  entity.MoveDir = {static_cast<float>(frequency), ExtraNumber(entity, "phase", 0.0f), 0.0f};
  ArmTimer(entity, PendulumStep, 0.0f);
  LoadLoopNoise(entity);
  PlayAtMover(kLoopSound, entity);
}

}  // namespace entities

}  // namespace vx
