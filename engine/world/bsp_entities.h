// The entity text of a level: key/value blocks parsed into `TBSPEntity`
// records, and the player start points.
//
// The entity lump is plain text, a sequence of blocks in braces, each line
// a double-quoted key, a blank and a double-quoted value. Two passes read
// it: one over the raw bytes collects the player starts (classes
// "info_player_deathmatch" and "info_player_start"), one over the lines
// fills one `TBSPEntity` per block. Positions are converted to the
// engine's y-up axes: a file's (x, y, z) is stored as (x, z, -y).
//
// Keys are matched without regard to case; values are lower-cased except
// "message". Numbers use the engine's tolerant conversion (TextToNumber),
// integers that do not convert read 0. A value that runs over several
// lines keeps only the part on the key's line (the rest of the block is
// read line by line as usual).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/vec_math.h"
#include "engine/common/text.h"

namespace vx {

// A key of a block that has no field of its own, both lower-cased.
struct TEntityStorage {
  std::string Key;
  std::string Value;
};

// A sound a mover plays (filled by the movers, emptied by the parser).
struct TEntitySound {
  std::string Name;  // at most 10 characters
  int32_t Channel = 0;
  bool Playing = false;
  bool LoopSeen = false;
};
struct TSoundList {
  std::vector<TEntitySound> Items;
  int32_t Count = 0;
};

struct TBSPEntity;
using TEntityUse = void (*)(TBSPEntity& entity);
using TEntityTimer = void (*)(TBSPEntity& entity);
using TEntityTouch = void (*)(TBSPEntity& entity, TBSPEntity* other);

// One entity block. The parsed keys come first; the run-time fields after
// `ParticleType` belong to entity spawning, which fills them (the parser
// leaves them zero, with `EoId` -1).
struct TBSPEntity {
  // ---- parsed --------------------------------------------------------------
  std::string ClassName;  // "classname"
  std::string Noise;
  std::string TargetName;
  std::string Target;
  std::string Music;
  std::string Message;  // case kept
  std::string Team;
  std::string Model;
  std::string Model2;
  std::string FileName;
  std::string MoveTo;
  std::string EndTarget;
  std::string Parent;
  std::string DoorType;  // "type"
  Vec3 Origin;           // y-up
  Vec3 Color;            // "_color", as written
  Vec3 Color2;           // "_color2"
  Vec3 Angles;           // pitch, yaw, roll in degrees
  float Angle = 0.0f;
  float Roll = 0.0f;
  float Speed = 0.0f;
  float CloseSpeed = 0.0f;
  float MinLight = 0.0f;  // "_minlight"
  float Lip = 0.0f;
  float Wait = 0.0f;
  float Random = 0.0f;
  int32_t Light = 0;
  int32_t SpawnFlags = 0;
  int32_t NoBots = 0;
  int32_t ParticleType = 0;

  // ---- run time (entity spawning) --------------------------------------------
  int32_t Handle = 0;
  int32_t SystemIndex = 0;
  int32_t ManagerStep = 0;
  int32_t ExtraCount = 0;  // entries of `Extra`
  int32_t EoId = -1;       // entity object drawing this entity's model; -1 none
  int32_t TargetRow = 0;
  int32_t BlockIndex = 0;
  bool Positional = false;
  bool Looped = false;
  bool Touchable = false;
  bool Usable = false;
  bool TimerArmed = false;
  bool IsTrigger = false;
  bool Busy = false;
  bool UseReach = false;
  bool StayOpen = false;
  bool HasOrigin = false;  // set by the parser when "origin" was read
  TEntityUse OnUse = nullptr;
  TEntityTimer OnTimer = nullptr;
  TEntityTouch OnTouch = nullptr;
  float TimerLeft = 0.0f;
  float Mins[3] = {0.0f, 0.0f, 0.0f};
  float Maxs[3] = {0.0f, 0.0f, 0.0f};
  Vec3 MoveEnd;
  Vec3 MoveStart;
  Vec3 MoveDir;

  // ---- parsed, at the end of the record -------------------------------------------
  std::vector<TEntityStorage> Extra;
  std::string AIName;  // "ainame"
  TSoundList Sounds;
};

// A player start: origin (y-up) and the file's "angle" in degrees.
struct TBSPSpawnPoint {
  Vec3 origin;
  float angle = 0.0f;
};

// Everything the entity text gives a level.
struct TEntityText {
  std::vector<std::string> lines;  // the text split at line breaks
  std::vector<TBSPEntity> entities;
  std::vector<TBSPSpawnPoint> spawnPoints;
  // The start used first: the last player start with a "spawnflags" key,
  // else 0.
  int32_t currentSpawnPoint = 0;
};

// Parses the entity lump. The text ends at its first zero byte (the lump is
// usually zero terminated). Never fails: unreadable lines change nothing.
TEntityText ParseEntities(std::string_view lump);

// Parses one block (the lines from the one holding '{' to the one holding
// '}') into a new entity.
TBSPEntity ParseEntityBlock(const std::vector<std::string>& lines, size_t first, size_t last);

}  // namespace vx
