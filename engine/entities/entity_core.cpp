// The entity machinery: the class registry, the current level's state, the
// name index and firing, spawning, the per-frame touch, use and timer
// steps, and the mover sounds (see entities.h).
//
// Index of this file:
//   state and shared helpers
//   registry
//   name index and firing
//   spawning
//   per frame
//   entity sounds
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/entities/entities.h"
#include "engine/entities/entities_local.h"
#include "engine/common/log.h"
#include "engine/entities/scripts.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/player_motion.h"
#include "engine/world/world_render.h"

namespace vx {

namespace {

// Runs the entities of the level that `current` points to. Class names and spawn operations are
// collected in `Classes`; SpawnEntities matches them to the level's entities, and the spawn
// operations install the use, touch and timer callbacks. From then on the touch, use and timer
// steps call those callbacks, which may pass control on through FireTargets and the name index.
// Entities refer to each other by position in the level's entity list or by row of the index, so
// the index has to be built before spawning, and neither may be reordered while a level runs.
TEVARSYSTEM Classes;

// Firing deeper than this is a target cycle (A fires B fires A): the chain
// is cut there instead of recursing until the stack runs out.
constexpr int32_t kMaxFireDepth = 32;
// Entities one outermost firing may use: two relays firing each other's
// name fan out (2^32 uses within the depth limit); a level's real chains
// use a few dozen.
constexpr int64_t kMaxFiringsPerChain = 10000;

// Null while no level is set. This code doesn't delete what it points to. State() and LevelOf()
// dereference it unchecked, so a function that may run outside a level has to test it first.
TLevelEntities* current = nullptr;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

TLevelEntities* CurrentEntities() { return current; }
void SetCurrentEntities(TLevelEntities* entities) { current = entities; }

namespace entities {

Vec3 PlayerExtents() {
  const Vec4& size = PlayerMotion().size;
  return {size.x, size.y, size.z};
}

TLevelEntities& State() { return *current; }
TQuake3BSP& LevelOf() { return *current->Level; }

void EntityLog(const std::string& line) { Log(LogLevel::kInfo, "entities", line); }
void EntityLogOnce(const std::string& line) { PrintOnce("entities", line); }

// The number is the distance from the start of the entity list, so the argument must be the list's
// own element. A copy of an entity gives a meaningless result.
int32_t EntityNumber(const TBSPEntity& entity) {
  return static_cast<int32_t>(&entity - LevelOf().entities.data());
}

TBSPEntity* EntityAt(int32_t number) {
  std::vector<TBSPEntity>& list = LevelOf().entities;
  if (number < 0 || static_cast<size_t>(number) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(number)];
}

// Works once per entity, because success strips the '*' that the first check requires. "*12"
// returns 12 and leaves "12" in `Model`, the form AddToTriggerList parses later.
int32_t ReadModelBox(TBSPEntity& entity) {
  const TQuake3BSP& level = LevelOf();
  std::string_view text = entity.Model;
  if (text.empty() || text.front() != '*') {
    EntityLog("Entity " + entity.ClassName + ": model \"" + entity.Model + "\" is no brush model");
    return -1;
  }
  text.remove_prefix(1);
  int32_t model = -1;
  // At most nine digits pass, so the largest number is 999999999. That fits an int32_t, and
  // std::stoi can't throw.
  bool digits = !text.empty() && text.size() < 10;
  for (const char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) model = std::stoi(std::string(text));
  if (model < 0 || static_cast<size_t>(model) >= level.models.size()) {
    EntityLog("Entity " + entity.ClassName + ": model \"" + entity.Model +
              "\" is not in the level");
    return -1;
  }
  // `text` is a view into this string, so the erase has to come after its last use.
  entity.Model.erase(0, 1);
  const TBSPModel& m = level.models[static_cast<size_t>(model)];
  // Each axis is sorted, since the model's two corners may come in either order: z values of 64
  // and -64 give Mins[2] = -64 and Maxs[2] = 64.
  entity.Mins[0] = std::min(m.mins.x, m.maxs.x);
  entity.Mins[1] = std::min(m.mins.y, m.maxs.y);
  entity.Mins[2] = std::min(m.mins.z, m.maxs.z);
  entity.Maxs[0] = std::max(m.mins.x, m.maxs.x);
  entity.Maxs[1] = std::max(m.mins.y, m.maxs.y);
  entity.Maxs[2] = std::max(m.mins.z, m.maxs.z);
  return model;
}

void AddToTriggerList(TBSPEntity& entity, bool asTrigger) {
  TQuake3BSP& level = LevelOf();
  const int32_t number = EntityNumber(entity);
  level.TriggerList.push_back(number);
  if (asTrigger) {
    entity.IsTrigger = true;
    return;
  }
  // A solid entry whose brushes are all non-solid by their contents (nodraw
  // or detail without clip) is drawn but passed through. `Model` holds the
  // model number once ReadModelBox has read it.
  char* end = nullptr;
  // ReadModelBox must have run before this. With an empty `Model`, or one still starting with '*',
  // strtol consumes nothing, and the entity stays in the list as an ordinary blocking entry.
  const long model = std::strtol(entity.Model.c_str(), &end, 10);
  if (end == entity.Model.c_str() || model < 0 || static_cast<size_t>(model) >= level.models.size())
    return;
  const TBSPModel& m = level.models[static_cast<size_t>(model)];
  bool solid = false;
  // One solid brush is enough to make the whole model block, so the scan stops at the first. A
  // brush whose texture index is out of range counts as non-solid.
  for (int32_t b = m.firstBrush; b < m.firstBrush + m.brushCount && !solid; ++b) {
    if (b < 0 || static_cast<size_t>(b) >= level.brushes.size()) break;
    const int32_t texture = level.brushes[static_cast<size_t>(b)].texture;
    solid = texture >= 0 && static_cast<size_t>(texture) < level.textures.size() &&
            (level.textures[static_cast<size_t>(texture)].contentFlags & kPlayerSolidMask) != 0;
  }
  // Text maps and generated levels may give a model no brushes: it blocks
  // as the design has it.
  if (solid || m.brushCount <= 0) return;
  // The table grows to the highest marked number. IsPassable reads a number beyond its end as
  // blocking, so unmarked entities need no entry.
  std::vector<uint8_t>& passable = State().Passable;
  if (passable.size() <= static_cast<size_t>(number))
    passable.resize(static_cast<size_t>(number) + 1, 0);
  passable[static_cast<size_t>(number)] = 1;
}

bool IsPassable(int32_t number) {
  const std::vector<uint8_t>& passable = State().Passable;
  return number >= 0 && static_cast<size_t>(number) < passable.size() &&
         passable[static_cast<size_t>(number)] != 0;
}

bool EntityBox(const TBSPEntity& entity, bool skipHidden, Vec3& mins, Vec3& maxs) {
  const std::vector<TEntityObject>& objects = State().EntityObjects;
  if (entity.EoId < 0 || static_cast<size_t>(entity.EoId) >= objects.size()) {
    mins = {entity.Mins[0], entity.Mins[1], entity.Mins[2]};
    maxs = {entity.Maxs[0], entity.Maxs[1], entity.Maxs[2]};
    return true;
  }
  const TEntityObject& object = objects[static_cast<size_t>(entity.EoId)];
  // On this path `mins` and `maxs` are left unwritten, so a caller passing `skipHidden` must check
  // the result before using them.
  if (skipHidden && !object.Visible) return false;
  EntityObjectBox(object, mins, maxs);
  return true;
}

bool TouchesBox(const Vec3& p, const Vec3& mins, const Vec3& maxs, const Vec3& e) {
  // The edges count as inside. With extents {32, 56, 32}, a box from 0 to 100 on x accepts -16 to
  // 116, and one from 0 to 10 on y accepts -56 to 66.
  return mins.x - e.x / 2 <= p.x && p.x <= maxs.x + e.x / 2 && mins.z - e.z / 2 <= p.z &&
         p.z <= maxs.z + e.z / 2 && mins.y - e.y <= p.y && p.y <= maxs.y + e.y;
}

std::string ExtraValue(const TBSPEntity& entity, const std::string& key) {
  // When a key occurs twice, the first pair wins. An absent key and a key with an empty value give
  // the same answer.
  for (const TEntityStorage& pair : entity.Extra)
    if (pair.Key == key) return pair.Value;
  return {};
}

// Replaces a timer already running, since an entity has one timer. Zero or negative seconds fire
// the next time UpdateEntityTimers reaches the entity.
void ArmTimer(TBSPEntity& entity, TEntityTimer operation, float seconds) {
  entity.OnTimer = operation;
  entity.TimerLeft = seconds;
  entity.TimerArmed = true;
}

}  // namespace entities

using namespace entities;

// ---- registry ---------------------------------------------------------------------------

const TEVARSYSTEM& EntityTypes() { return Classes; }

// Empties the current level's name index as well. Rows that entities still hold then fail the
// range check in FireTargets, because the count is 0.
void ClearEntityTypes() {
  Classes.Items.clear();
  Classes.Count = 0;
  if (current) {
    current->EntityIndex.Items.clear();
    current->EntityIndex.Rows.clear();
    current->EntityIndex.Count = 0;
  }
}

// Duplicates are appended, not rejected. SpawnEntities takes the first match, so the earlier
// registration of a name decides.
void RegisterEntityType(const std::string& name, TEntitySpawn spawn) {
  Classes.Items.push_back({{name, spawn}});
  Classes.Count = static_cast<int32_t>(Classes.Items.size());
}

// ---- name index and firing -------------------------------------------------------------

void BuildEntityIndex() {
  TEntityIndex& index = State().EntityIndex;
  index.Items.clear();
  const std::vector<TBSPEntity>& list = LevelOf().entities;
  index.Rows.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& name = list[i].TargetName;
    if (name.empty()) continue;
    // Names differing just in case share a row, which keeps the first spelling. Entities named
    // "Door", "", "door" and "lift" give row 0 with members 0 and 2, and row 1 with member 3. A
    // row is a position in `Items`, so rebuilding the index can invalidate rows that entities
    // stored at spawn.
    const auto [at, added] =
        index.Rows.try_emplace(AsciiLower(name), static_cast<int32_t>(index.Items.size()));
    if (added) index.Items.push_back({name, {}, 0});
    TEntityIndexData& row = index.Items[static_cast<size_t>(at->second)];
    row.Entities.push_back(static_cast<int32_t>(i));
    row.Count = static_cast<int32_t>(row.Entities.size());
  }
  index.Count = static_cast<int32_t>(index.Items.size());
}

// An empty or unknown name gives -1, which FireTargets ignores, so callers can store and fire the
// result without testing it.
int32_t FindTargetRow(const std::string& name) {
  if (name.empty() || !current) return -1;
  const auto it = current->EntityIndex.Rows.find(AsciiLower(name));
  return it == current->EntityIndex.Rows.end() ? -1 : it->second;
}

void FireTargets(int32_t row) {
  if (!current || row < 0 || row >= current->EntityIndex.Count) return;
  if (current->FireDepth >= kMaxFireDepth) {
    EntityLogOnce("FireTargets: target loop through \"" +
                  current->EntityIndex.Items[static_cast<size_t>(row)].Name + "\" cut");
    return;
  }
  // Only the outermost call resets the count, so nested firings share one budget. Calls at depths
  // 0 to 31 run, and the next nested one is cut.
  if (current->FireDepth == 0) current->FireCount = 0;
  ++current->FireDepth;
  // Copied: a use operation never changes the index, but the row is read
  // after calls that may.
  const std::vector<int32_t> members =
      current->EntityIndex.Items[static_cast<size_t>(row)].Entities;
  for (const int32_t number : members) {
    TBSPEntity* entity = EntityAt(number);
    if (!entity || !entity->Usable || !entity->OnUse) continue;
    if (++current->FireCount > kMaxFiringsPerChain) {
      EntityLogOnce("FireTargets: more than " + std::to_string(kMaxFiringsPerChain) +
                    " entities fired through \"" +
                    current->EntityIndex.Items[static_cast<size_t>(row)].Name + "\", cut");
      // Breaking out instead of returning keeps the depth decrement below. The count stays over
      // the limit, so each enclosing call also stops at its next usable member and the whole chain
      // unwinds.
      break;
    }
    entity->OnUse(*entity);
  }
  --current->FireDepth;
}

void FireEntitiesNamed(const std::string& name) {
  // The entities belong to the level object being played (a load replaces it).
  if (current && Level() && current->Level == Level()) FireTargets(FindTargetRow(name));
}

// Compares case exactly, unlike FindTargetRow. When several entities share the name, each call
// draws one at random, so repeated lookups may differ; a caller needing one consistent entity must
// keep the pointer.
TBSPEntity* FindEntityByName(const std::string& name) {
  if (!current || name.empty()) return nullptr;
  std::vector<TBSPEntity*> matches;
  for (TBSPEntity& entity : LevelOf().entities)
    if (entity.TargetName == name) matches.push_back(&entity);
  if (matches.empty()) return nullptr;
  if (matches.size() == 1) return matches.front();
  std::uniform_int_distribution<size_t> pick(0, matches.size() - 1);
  return matches[pick(current->Random)];
}

// Calls the members' touch operations without checking `Touchable`. The second argument tells a
// handler how it was reached: another entity here, null from TouchTriggers, and the entity itself
// from UseAction.
void TeamActivate(TBSPEntity& entity, const std::string& team) {
  if (team.empty()) return;
  for (TBSPEntity& member : LevelOf().entities)
    if (&member != &entity && member.Team == team && member.OnTouch)
      member.OnTouch(member, &entity);
}

bool IsTargetedByNonAIDoor(const std::string& name) {
  if (name.empty()) return false;
  for (const TBSPEntity& entity : LevelOf().entities) {
    std::string className = entity.ClassName;
    for (char& c : className) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (className != "trigger_aidoor" && EqualNoCase(entity.Target, name)) return true;
  }
  return false;
}

// Returns `Wait` plus `Random` times a normally distributed value, made with the polar method.
// Points outside the unit circle are redrawn, and so is s = 0, which would break the logarithm and
// the division. With Wait 2, Random 0.5 and u = v = 0.5, s is 0.5, the root is about 1.665 and the
// delay about 2.42. The spread has no fixed bound, so a result can be negative.
float EntityDelay(const TBSPEntity& entity) {
  if (entity.Wait == -1.0f || entity.Random < 0.1f) return entity.Wait;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  static std::mt19937 spare{1};  // only used outside a level
  std::mt19937& random = current ? current->Random : spare;
  double u = 0.0, v = 0.0, s = 0.0;
  do {
    u = unit(random);
    v = unit(random);
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  return static_cast<float>(entity.Wait + entity.Random * u * std::sqrt(-2.0 * std::log(s) / s));
}

// ---- spawning ---------------------------------------------------------------------------

void SpawnEntities(TQuake3BSP& level) {
  // `level` must be the current level, since spawn operations reach it through LevelOf(). They
  // must not add to or remove from the entity list, which is being iterated here.
  int32_t spawned = 0;
  for (TBSPEntity& entity : level.entities) {
    for (const TEVAR& type : Classes.Items) {
      if (type.Types.Name != entity.ClassName) continue;
      if (type.Types.Spawn) type.Types.Spawn(entity);
      ++spawned;
      break;
    }
  }
  LinkParents();
  PlaceTrains();
  // Script triggers find their block once every entity exists.
  for (TBSPEntity& entity : level.entities) {
    if (entity.ClassName != "ai_trigger" && entity.ClassName != "target_script_trigger") continue;
    int32_t record = -1, block = -1;
    // Two spellings of the block name are tried: AIName "guard" with Target "wake" looks for
    // "guard wake", then "guard trigger wake". If neither exists, both fields keep the -1 set at
    // spawn and the trigger does nothing. For these two classes `TargetRow` holds a script record,
    // not a row of the name index.
    FindScriptBlock(entity.AIName + " " + entity.Target, false, record, block);
    if (record < 0)
      FindScriptBlock(entity.AIName + " trigger " + entity.Target, false, record, block);
    if (record >= 0) {
      entity.TargetRow = record;
      entity.BlockIndex = block;
    }
  }
  EntityLog("Spawned " + std::to_string(spawned) + " of " + std::to_string(level.entities.size()) +
            " entities, " + std::to_string(State().EntityObjects.size()) + " entity objects");
}

// ---- per frame ---------------------------------------------------------------------------

void TouchTriggers(const Vec3& position) {
  if (!current || !current->Level) return;
  const Vec3 extents = PlayerExtents();
  TQuake3BSP& level = LevelOf();
  for (const int32_t number : level.TriggerList) {
    TBSPEntity* entity = EntityAt(number);
    if (!entity || !entity->IsTrigger || !entity->Touchable) continue;
    Vec3 mins, maxs;
    if (!EntityBox(*entity, true, mins, maxs)) continue;
    // The box test first: it is far cheaper than the visibility walk.
    if (!TouchesBox(position, mins, maxs, extents)) continue;
    Vec3 centre;
    Vec3Midpoint(mins, maxs, centre);
    if (!IsPointVisible(position, centre)) continue;
    // One touch per call: the earliest matching volume in the list wins, and later volumes and the
    // door triggers wait. Handlers that clear `Touchable` let the next overlapping one have its
    // turn on a later call. Returning at once also means the list isn't walked further after a
    // handler ran.
    if (entity->OnTouch) entity->OnTouch(*entity, nullptr);
    return;
  }
  // Quake III doors open when the player comes near a closed one.
  for (const TDoorTrigger& trigger : current->DoorTriggers) {
    TBSPEntity* door = EntityAt(trigger.Entity);
    if (!door || door->Busy || !door->Touchable || !door->OnTouch) continue;
    const TEntityObject* object =
        door->EoId >= 0 && static_cast<size_t>(door->EoId) < current->EntityObjects.size()
            ? &current->EntityObjects[static_cast<size_t>(door->EoId)]
            : nullptr;
    // A door without an object, or whose object has left state 0, is skipped, so standing near a
    // moving door doesn't touch it again.
    if (!object || object->State != 0) continue;
    if (!TouchesBox(position, trigger.Mins, trigger.Maxs, extents)) continue;
    door->OnTouch(*door, nullptr);
    return;
  }
}

void UseAction() {
  if (!current || !current->Level) return;
  const Vec3 start = EntitiesHost().EyePosition();
  const Vec3 end = start + EntitiesHost().ViewForward(100.0f);
  TBSPEntity* best = nullptr;
  float bestDistance = 99999.0f;
  for (const int32_t number : LevelOf().TriggerList) {
    TBSPEntity* entity = EntityAt(number);
    if (!entity || !entity->UseReach) continue;
    Vec3 mins, maxs;
    // With `skipHidden` false the result is always true, so the box is filled even for a hidden
    // object and the return value can be ignored.
    EntityBox(*entity, false, mins, maxs);
    if (!SegmentTouchesBox(mins, maxs, start, end)) continue;
    Vec3 centre;
    Vec3Midpoint(mins, maxs, centre);
    const float distance = Vec3Distance(centre, start);
    // Nearest is judged by the box's centre, not by where the view line enters it: a centre 80
    // units away beats one at 90, even if the second box is hit first.
    if (!best || distance < bestDistance) {
      best = entity;
      bestDistance = std::min(distance, bestDistance);
    }
  }
  if (!best) return;
  // `Usable` takes precedence: a usable entity without a use operation does nothing and does not
  // fall back to its touch operation.
  if (best->Usable) {
    if (best->OnUse) best->OnUse(*best);
  } else if (best->Touchable && best->OnTouch) {
    best->OnTouch(*best, best);
  }
}

namespace {

// A jump pad's flight: the horizontal speed is carried until the player
// lands (or the flight's time is over).
void CarryFlight(TLevelEntities& state) {
  // For a pad whose target is 150 units up and 200 away, PushTouch computes a rise of 1 second, so
  // the flight starts with 200 units per second and 5 seconds left. A frame of 0.02 seconds then
  // carries the player 4 units.
  TPlayerFlight& flight = state.Flight;
  if (!flight.Active) return;
  const float dt = static_cast<float>(state.FrameTime);
  flight.TimeLeft -= dt;
  flight.Airborne += dt;
  // Standing on the pad itself during the first frames does not end it.
  if (flight.TimeLeft <= 0.0f || (flight.Airborne > 0.1f && PlayerOnGround())) {
    flight.Active = false;
    return;
  }
  EntitiesHost().CarryPlayer(flight.Velocity * dt);
}

}  // namespace

void UpdateEntityTimers(double frameSeconds, bool paused) {
  if (!current || !current->Level || paused) return;
  // Set before the operations run, because the camera flight and CarryFlight read the frame time
  // from the state.
  current->FrameTime = frameSeconds;
  current->Clock += frameSeconds;
  std::vector<TBSPEntity>& list = LevelOf().entities;
  for (TBSPEntity& entity : list) {
    if (!entity.TimerArmed) continue;
    // A timer fires on the pass after it ran out: 0.25 seconds at 0.125 per frame counts down on
    // two frames and fires on the third. Even a tiny positive delay therefore waits one frame.
    if (entity.TimerLeft > 0.0f) {
      entity.TimerLeft -= static_cast<float>(frameSeconds);
    } else {
      // Disarmed before the call, so that an operation can arm the timer again; clearing it
      // afterwards would stop repeating timers.
      entity.TimerArmed = false;
      if (entity.OnTimer) entity.OnTimer(entity);
    }
  }
  CarryFlight(*current);
}

// ---- entity sounds ------------------------------------------------------------------------

namespace {

TEntitySound* FindSound(const std::string& name, TBSPEntity& entity) {
  for (TEntitySound& sound : entity.Sounds.Items)
    if (EqualNoCase(sound.Name, name)) return &sound;
  return nullptr;
}

// A mover's sound gets a sample and a channel of its own at spawn, silent
// until the mover restarts it; without sound the answer is -1 and the mover
// runs silently.
int32_t LoadMoverSound(const std::string& path, bool looped, const Vec3& at) {
  if (!SoundEngine()) return -1;
  const int32_t sample = SoundEngine()->SharedSample(path, looped, true);
  if (sample < 0) return -1;
  const int32_t channel = SoundEngine()->Play(-1, sample, at, true);
  if (channel >= 0) SoundEngine()->Stop(channel);
  return channel;
}

}  // namespace

// A missing file adds no entry, and playing or stopping that name later does nothing. A file that
// gets no channel still adds an entry, with channel -1, so its playing state is tracked although
// nothing is heard.
void LoadEntitySound(const std::string& path, const std::string& name, bool looped,
                     TBSPEntity& entity) {
  const std::string file = FindGameFile(path);
  if (file.empty()) return;
  TEntitySound sound;
  sound.Name = name.substr(0, 10);
  sound.Channel = LoadMoverSound(file, looped, entity.Origin);
  entity.Sounds.Items.push_back(sound);
  entity.Sounds.Count = static_cast<int32_t>(entity.Sounds.Items.size());
}

void PlayEntitySound(const std::string& name, TBSPEntity& entity) {
  TEntitySound* sound = FindSound(name, entity);
  if (!sound) return;
  if (sound->Channel >= 0 && SoundEngine()) SoundEngine()->Restart(sound->Channel);
  sound->Playing = true;
  sound->LoopSeen = false;
}

void StopEntitySound(const std::string& name, TBSPEntity& entity) {
  TEntitySound* sound = FindSound(name, entity);
  if (!sound) return;
  if (sound->Channel >= 0 && SoundEngine()) SoundEngine()->Stop(sound->Channel);
  sound->Playing = false;
  sound->LoopSeen = false;
}

// Tells a mover to restart its sound once it has run out. The first zero position after a restart
// is forgiven, as the channel may not have advanced yet: positions 0, 512, 0 answer false, false,
// true, and 0, 0 answer false, true. An entry without a channel counts as still playing until
// StopEntitySound, while an unknown name answers true.
bool EntitySoundNeedsStart(const std::string& name, TBSPEntity& entity) {
  TEntitySound* sound = FindSound(name, entity);
  if (!sound || !sound->Playing) return true;
  // Frames played of the channel; 0 once it has run out (or without sound).
  int64_t position = 1;
  if (sound->Channel >= 0)
    position = SoundEngine() ? SoundEngine()->PlayPosition(sound->Channel) : 0;
  if (position != 0) {
    sound->LoopSeen = true;
    return false;
  }
  if (!sound->LoopSeen) {
    sound->LoopSeen = true;
    return false;
  }
  return true;
}

}  // namespace vx
