// Return to Castle Wolfenstein-style scripts: level scripts (the ".ai" and
// ".script" files beside a level), camera scripts ("cameras/<name>.camera",
// the cut-scenes level scripts start) and sound scripts
// ("sound/scripts/filelist.txt" and the files it names), plus the screen
// fade and letterbox bars the cut-scenes drive.
//
// Index:
//   level       TRTCWScript* records, parsing, the interpreter
//   camera      TRTCWCameraScript*, parsing, playback
//   sound       TRTCWSound*, parsing, lookup
//   cutscene    the screen fade and the letterbox state
//   state       TScriptState: all of the above, one instance (`Scripts()`)
//
// What the scripts need from the engine (files, music, the camera, level
// changes) is reached through the entities' host (entities_host.h).
//
// Every parser works on text already in memory and checks every bound:
// bad input gives log lines and neutral values, never a crash. The
// interpreter runs a bounded amount of work per frame (`kMaxScriptSteps`).
// Units: seconds, level units with y up (camera files are converted from
// the file's axes), degrees. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/common/vec_math.h"
#include "engine/entities/screen_fade.h"

namespace vx {

class TCamera;

// ---- level scripts ---------------------------------------------------------------------

// Command kinds, in the order their keywords are tested.
enum TScriptKind : int32_t {
  kScriptUnknown = 0,
  kScriptWait = 1,
  kScriptMuStart = 2,
  kScriptMuPlay = 3,
  kScriptMuQueue = 4,
  kScriptTrigger = 5,
  kScriptAlertEntity = 6,
  kScriptPlaySound = 7,
  kScriptStartCam = 8,
  kScriptStartCamBlack = 9,
  kScriptAccum = 10,
  kScriptChangeLevel = 11,
  kScriptAbortIfLoadGame = 12,
};

struct TRTCWScriptCommand {
  std::string Text;  // the whole cleaned line
  int32_t Kind = kScriptUnknown;
  std::string Arg1, Arg2, Arg3, Arg4;  // the first four words after the keyword
  std::string ArgText;                 // everything after the keyword
  int32_t Index1 = 0, Index2 = 0;      // resolved references, -1 when unresolved
};

struct TRTCWScript {
  std::string Name;  // the event line ("spawn", "trigger open")
  std::vector<TRTCWScriptCommand> Commands;
  int32_t CommandCount = 0;
  float Wait = 0.0f;    // seconds still to wait
  int32_t Current = 0;  // the next command to run
  bool Active = false;
};

inline constexpr int32_t kAccumCount = 32;
inline constexpr int32_t kAccumBits = 32;

struct TRTCWAccum {
  std::array<uint8_t, kAccumBits> Bits{};
  int32_t Value = 0;
};

struct TRTCWScripts {
  std::string Name;  // the script name of the entity
  bool IsAI = false;
  std::array<TRTCWAccum, kAccumCount> Accums{};
  std::vector<TRTCWScript> Blocks;
  int32_t BlockCount = 0;
};

struct TRTCWScriptSystem {
  bool Loaded = false;
  std::vector<TRTCWScripts> Items;
  int32_t Count = 0;
};

// The most commands all blocks together run in one frame; the rest of the
// frame's blocks run on the next frame (one log line says so). Scripts never
// come near it; it keeps a hostile file from stalling a frame.
inline constexpr int64_t kMaxScriptSteps = 100000;

// A script text cleaned the way every game script is read: each line
// trimmed, tabs to blanks, cut before "//" (and before "#" when `cutHash`),
// trimmed again; empty lines dropped.
std::vector<std::string> CleanScriptLines(std::string_view text, bool cutHash = true);

// The first word of `text` after leading blanks and tabs, ending at the
// first blank outside double quotes (quotes stay in the word); `rest` gets
// what follows it.
std::string ScriptWord(std::string_view text, std::string_view& rest);

// Builds the records and blocks from the cleaned lines of the AI script and
// of the level script (appended after them), without parsing commands.
TRTCWScriptSystem ParseScriptBlocks(const std::vector<std::string>& aiLines,
                                    const std::vector<std::string>& levelLines);
// Kind and arguments of one command line; references are left unresolved.
TRTCWScriptCommand ParseScriptCommand(const std::string& text);

// The whole load of a level's scripts from the text of both files: blocks,
// camera scripts reset, then every command parsed and resolved (camera
// scripts loaded through the host). Logs the three counts.
void LoadLevelScriptText(std::string_view aiText, std::string_view levelText);
// Loads the level's scripts from the AI script path (game-relative, the
// level's path with ".ai") and its ".script" beside it. False, silently,
// when the AI script does not exist.
bool LoadLevelScripts(const std::string& aiPath);
void ClearLevelScripts();

// -1, -1 when not found.
void FindScriptBlock(const std::string& text, bool triggerPrefix, int32_t& record, int32_t& block);
void ActivateScriptBlock(int32_t record, int32_t block);
void StartEntityEvent(const std::string& scriptName, const std::string& eventName);
bool ResolveScriptTrigger(const std::string& aiName, const std::string& target, int32_t& record,
                          int32_t& block);
void ActivateSpawnBlocks();
// One frame of every active block, records in order, blocks in order.
void RunLevelScripts(float frameSeconds);

// The level load's two events: after the files loaded, the player's spawn
// event and every spawn block (and one step with `run`); before spawning,
// the player's playerstart event (and one step with `run`).
void StartSpawnEvents(bool run);
void StartPlayerStartEvent(bool run);

// ---- camera scripts --------------------------------------------------------------------

// A path's points. The parsed points are read-only and shared by every
// script loaded from the same file; `Count` is this script's own: a
// playback that uses the path up sets it to 0, the points stay for the
// other scripts.
struct TRTCWCPosList {
  std::shared_ptr<const std::vector<Vec3>> Items;
  int32_t Count = 0;
  const Vec3& operator[](size_t i) const { return (*Items)[i]; }
};

struct TRTCWCameraScriptData {
  float Time = 0.0f;
  float BaseVelocity = 0.0f;  // units per second
  TRTCWCPosList Points;
  Vec3 Start, End;  // fixed ends, then the current segment's ends
  bool Fixed = false;
  int32_t Type = 0;
  std::string Name;
  Vec3 Velocity;
  Vec3 Position;  // the moving target point (target path only)
  int32_t Segment = -1;
};

struct TRTCWCameraScript {
  TRTCWCameraScriptData Camera, Target;
  float Time = 0.0f;  // seconds the script plays
  float Fov = 45.0f;
  float Remaining = 0.0f;
};

struct TRTCWCameraScriptSystem {
  bool Loaded = false;
  bool Started = false;
  int32_t Current = -1;
  std::vector<TRTCWCameraScript> Items;
  int32_t Count = 0;
};

// A camera file's text as a script (defaults where the text says nothing).
TRTCWCameraScript ParseCameraScript(std::string_view text);
void ResetCameraScripts();
// Appends a script loaded from `path` (a full path from the file lookup);
// -1 for an empty path.
int32_t GetCameraScript(const std::string& path);
void StartCameraScript(int32_t number, bool fromBlack);
// One frame of the playing script.
void UpdateCameraScript(float frameSeconds);
// Stops a playing script at once: fade off, camera unlocked, letterbox
// cleared, the player's field of view back.
void StopCameraScript();

// ---- sound scripts ---------------------------------------------------------------------

struct TRTCWSound {
  std::string Name;
  std::vector<std::string> Sounds;
  int32_t Count = 0;
};

struct TRTCWSoundSystem {
  bool Loaded = false;
  std::vector<TRTCWSound> Items;
  int32_t Count = 0;
  // Lower-case name → the last entry of that name with sounds (the one the
  // lookup takes).
  std::unordered_map<std::string, size_t> Index;
};

// Entries from the cleaned, combined lines of the script files.
std::vector<TRTCWSound> ParseSoundScripts(const std::vector<std::string>& lines);
// Reads "sound/scripts/filelist.txt" and the files it names through the
// host; true when the list existed and had a line.
bool LoadSoundScripts();
// The file to play for `name`: one of its sounds, at random when several;
// `name` itself when no entry has sounds for it.
std::string SoundScriptLookup(const std::string& name);

// ---- cutscene ----------------------------------------------------------------------------

enum TLetterboxState : int32_t {
  kLetterboxNone = 0,
  kLetterboxShown = 1,
  kLetterboxSlidingIn = 2,
  kLetterboxSlidingOut = 3,
};

struct TLetterbox {
  float Size = 0.0f;  // milliseconds of the slide elapsed
  int32_t State = kLetterboxNone;
};

// Advances the letterbox by one frame and gives the bars' height in pixels
// and their opacity for a window `windowHeight` high; false when nothing is
// to be drawn. `cutsceneMs` is the slide time (Cg_CutsceneTime).
bool StepLetterbox(TLetterbox& box, int32_t cutsceneMs, float frameSeconds, float windowHeight,
                   float& barHeight, float& alpha);

// ---- state -----------------------------------------------------------------------------

struct TScriptState {
  TRTCWScriptSystem Level;
  TRTCWCameraScriptSystem Cameras;
  TRTCWSoundSystem Sounds;
  TLetterbox Letterbox;
  std::mt19937 Random{0x5c41};
  bool BudgetReported = false;  // the step-cap line is logged once per level
};

// The scripts now (the level's, the cameras', the sounds', the letterbox).
const TScriptState& Scripts();
// Empties every script (start-up, shut-down).
void ResetScripts();
// Advances the cut-scenes' letterbox by one frame (see `StepLetterbox`).
bool StepScriptLetterbox(int32_t cutsceneMs, float frameSeconds, float windowHeight,
                         float& barHeight, float& alpha);

}  // namespace vx
