// Level scripts: the text cleaning every game script shares, the block
// format of the ".ai" and ".script" files, the command table with the
// accumulator operations, and the interpreter that runs the active blocks a
// little every frame (see scripts.h).
//
// Index:
//   text         CleanScriptLines, ScriptWord, number conversion
//   format       ParseScriptBlocks, ParseScriptCommand
//   loading      LoadLevelScriptText, LoadLevelScripts
//   lookups      FindScriptBlock, StartEntityEvent, ResolveScriptTrigger
//   interpreter  ApplyAccum, RunCommand, RunScriptBlock, RunLevelScripts
#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"

namespace vx {

using scripts::ScriptLog;
using scripts::ScriptLogOnce;
using scripts::ScriptNumber;

namespace {

// The single instance behind Scripts() and EditScripts(). It holds the parsed level, the camera
// scripts, the random generator and the letterbox state, so a reset touches all of them together.
TScriptState ScriptState;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The search is a plain substring test, so the blank that ends a word is part of the match:
// "startcam " does not occur in "startcamblack intro", which therefore reaches its own entry
// further down.
struct TKeyword {
  const char* word;
  TScriptKind kind;
};
// Tested in this order; the first that occurs anywhere in the line wins.
constexpr TKeyword kKeywords[] = {
    {"wait ", kScriptWait},
    {"mu_start ", kScriptMuStart},
    {"mu_play ", kScriptMuPlay},
    {"mu_queue ", kScriptMuQueue},
    {"trigger ", kScriptTrigger},
    {"alertentity ", kScriptAlertEntity},
    {"playsound ", kScriptPlaySound},
    {"startcam ", kScriptStartCam},
    {"startcamblack ", kScriptStartCamBlack},
    {"accum ", kScriptAccum},
    {"changelevel ", kScriptChangeLevel},
    {"abort_if_loadgame", kScriptAbortIfLoadGame},
};

// All words of `text` joined by single blanks.
std::string JoinedWords(std::string_view text) {
  std::string joined;
  // `text` can be both source and rest because ScriptWord takes its source by value. An empty word
  // means only blanks and tabs are left, which ends the loop.
  for (std::string word = ScriptWord(text, text); !word.empty(); word = ScriptWord(text, text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

// A whole number as Delphi's StrToIntDef(text, 0) reads it.
int32_t IntegerOr0(const std::string& text) {
  int value = 0;
  // Text that ParseInteger refuses counts as 0 without a log line, unlike ScriptNumber, which
  // reports it.
  return ParseInteger(text, value) ? value : 0;
}

}  // namespace

// ---- text -------------------------------------------------------------------------------

std::vector<std::string> CleanScriptLines(std::string_view text, bool cutHash) {
  std::vector<std::string> lines;
  for (std::string_view raw : SplitLineViews(text)) {
    std::string line = CleanScriptLine(raw, cutHash);
    // Lines left empty by the cleaning are dropped here, so the one-line lookahead of
    // ParseScriptBlocks still finds the "{" when an empty line stands between it and its header.
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Cuts the first word off `text`. Leading blanks and tabs are skipped, but only a blank outside
// quotes ends the word, so a later tab stays in it. The quotes are kept: `"a b" c` gives `"a b"`
// and leaves ` c`. An unclosed quote runs to the end of the text.
std::string ScriptWord(std::string_view text, std::string_view& rest) {
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  size_t end = begin;
  bool quoted = false;
  while (end < text.size() && (quoted || text[end] != ' ')) {
    if (text[end] == '"') quoted = !quoted;
    ++end;
  }
  std::string word(text.substr(begin, end - begin));
  // The rest still begins with the separating blank. The next call skips it, but code that uses
  // the rest as a name has to strip it first.
  rest = text.substr(end);
  return word;
}

namespace scripts {

void ScriptLog(const std::string& line) { EngineLog(line); }
void ScriptLogOnce(const std::string& line) { PrintOnce("scripts", line); }

// Tries the text as written, then with commas turned into points, so "1,5" gets a second chance as
// "1.5". Text that fails both times is logged and counts as 0.
float ScriptNumber(const std::string& text) {
  float value = 0.0f;
  if (TryTextToNumber(text, value)) return value;
  std::string dotted = text;
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  if (TryTextToNumber(dotted, value)) return value;
  ScriptLog("Numerical Error: Cant convert " + text);
  return 0.0f;
}

}  // namespace scripts

// ---- format -----------------------------------------------------------------------------

TRTCWScriptSystem ParseScriptBlocks(const std::vector<std::string>& aiLines,
                                    const std::vector<std::string>& levelLines) {
  TRTCWScriptSystem system;
  const size_t total = aiLines.size() + levelLines.size();
  // Both lists are read as one sequence: brace depth carries over from the first to the second,
  // and the lookahead on the last AI line sees the first level line.
  auto lineAt = [&](size_t i) -> const std::string& {
    return i < aiLines.size() ? aiLines[i] : levelLines[i - aiLines.size()];
  };
  static const std::string kNone;
  int64_t depth = 0;
  for (size_t i = 0; i < total; ++i) {
    const std::string& line = lineAt(i);
    const std::string& next = i + 1 < total ? lineAt(i + 1) : kNone;
    // A header is known only by the line after it. Traced: "player" at depth 0 opens a record, "{"
    // makes depth 1, "spawn" opens a block, "{" makes depth 2, "wait 100" becomes a command, and
    // two "}" return to depth 0.
    const bool header = !line.empty() && line != "{" && Contains(next, "{");
    if (header && depth == 0) {
      TRTCWScripts record;
      record.Name = line;
      record.IsAI = i < aiLines.size();
      system.Items.push_back(std::move(record));
      continue;
    }
    if (header && depth == 1 && !system.Items.empty()) {
      TRTCWScript block;
      block.Name = line;
      system.Items.back().Blocks.push_back(std::move(block));
      // The count mirrors the vector's size and is what ActivateScriptBlock checks against, so it
      // has to be renewed whenever a block is added.
      system.Items.back().BlockCount = static_cast<int32_t>(system.Items.back().Blocks.size());
      continue;
    }
    // Braces before the first record are not counted, so stray ones cannot shift the depth at
    // which headers are recognised.
    if (system.Items.empty()) continue;
    // A line changes the depth by one at most, however many braces it holds, and an opening brace
    // takes precedence over a closing one.
    if (Contains(line, "{")) {
      ++depth;
    } else if (Contains(line, "}")) {
      --depth;
    } else if (depth >= 2 && !system.Items.back().Blocks.empty()) {
      // Lines nested deeper than 2 also land in the latest block; inner braces form no structure
      // of their own.
      TRTCWScript& block = system.Items.back().Blocks.back();
      TRTCWScriptCommand command;
      // Only the text is kept for now. LoadLevelScriptText splits it once the names of all blocks
      // are known.
      command.Text = line;
      block.Commands.push_back(std::move(command));
      block.CommandCount = static_cast<int32_t>(block.Commands.size());
    }
  }
  system.Count = static_cast<int32_t>(system.Items.size());
  return system;
}

// Splits one line into kind and words. "accum 3 set 5" gives the argument text "3 set 5", then
// "3", "set", "5" and an empty fourth word. Words past the fourth survive only in ArgText, which
// is why music and alert commands read that instead.
TRTCWScriptCommand ParseScriptCommand(const std::string& text) {
  TRTCWScriptCommand command;
  command.Text = text;
  for (const TKeyword& keyword : kKeywords) {
    const size_t at = text.find(keyword.word);
    if (at == std::string::npos) continue;
    command.Kind = keyword.kind;
    command.ArgText = text.substr(at + std::char_traits<char>::length(keyword.word));
    break;
  }
  // An unrecognised line keeps its text, which RunCommand logs if the block ever gets there.
  if (command.Kind == kScriptUnknown) return command;
  // The view points into command.ArgText, so that string must not change until the words are cut.
  std::string_view rest = command.ArgText;
  command.Arg1 = ScriptWord(rest, rest);
  command.Arg2 = ScriptWord(rest, rest);
  command.Arg3 = ScriptWord(rest, rest);
  command.Arg4 = ScriptWord(rest, rest);
  return command;
}

// ---- loading ----------------------------------------------------------------------------

void ClearLevelScripts() {
  EditScripts().Level = {};
  EditScripts().BudgetReported = false;
}

// Works in two passes: the blocks and their names first, then the commands. That order lets a
// trigger refer to a block that stands later in the text.
void LoadLevelScriptText(std::string_view aiText, std::string_view levelText) {
  ScriptLog("");
  ScriptLog("--- Level Script ---");
  EditScripts().Level = ParseScriptBlocks(CleanScriptLines(aiText), CleanScriptLines(levelText));
  EditScripts().Level.Loaded = true;
  EditScripts().BudgetReported = false;
  // Has to come before the command loop, which stores positions in the camera list as Index1.
  ResetCameraScripts();

  // Triggers are resolved through names indexed once (the first record of
  // a name, and in it the first block of a name, as FindScriptBlock finds
  // them): a script of many triggers loads in linear time.
  std::unordered_map<std::string, size_t> firstRecord;
  std::vector<std::unordered_map<std::string, size_t>> firstBlock(EditScripts().Level.Items.size());
  for (size_t r = 0; r < EditScripts().Level.Items.size(); ++r) {
    // try_emplace leaves an existing entry alone, so a repeated name keeps pointing at its first
    // record.
    firstRecord.try_emplace(Lower(EditScripts().Level.Items[r].Name), r);
    const std::vector<TRTCWScript>& list = EditScripts().Level.Items[r].Blocks;
    for (size_t b = 0; b < list.size(); ++b) firstBlock[r].try_emplace(Lower(list[b].Name), b);
  }
  // "player gate" looks for record "player" and in it the block "trigger gate", both in lower
  // case. Either part missing leaves both numbers at -1, which ActivateScriptBlock ignores. The
  // result has to match FindScriptBlock with its trigger prefix.
  const auto resolveTrigger = [&](const std::string& text, int32_t& record, int32_t& block) {
    record = block = -1;
    std::string_view rest;
    const std::string scriptName = ScriptWord(text, rest);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    const auto r = firstRecord.find(Lower(scriptName));
    if (r == firstRecord.end()) return;
    const auto b = firstBlock[r->second].find(Lower("trigger " + std::string(rest)));
    if (b == firstBlock[r->second].end()) return;
    record = static_cast<int32_t>(r->second);
    block = static_cast<int32_t>(b->second);
  };

  // Every startcam line gets a script of its own; the file is read and
  // parsed once, and its scripts share the points (a copy is the small
  // playback state).
  std::map<std::string, int32_t> cameraFiles;  // path -> first script loaded from it
  int32_t blocks = 0;
  for (TRTCWScripts& record : EditScripts().Level.Items) {
    blocks += record.BlockCount;
    for (TRTCWScript& block : record.Blocks) {
      for (TRTCWScriptCommand& command : block.Commands) {
        // Replaces the whole command, so the index fields may be filled in only after this line.
        command = ParseScriptCommand(command.Text);
        switch (command.Kind) {
          case kScriptTrigger:
            resolveTrigger(command.ArgText, command.Index1, command.Index2);
            break;
          case kScriptAlertEntity:
            command.Index1 = -1;  // fired by name: entities spawn after the scripts load
            break;
          case kScriptStartCam:
          case kScriptStartCamBlack: {
            // The found path, not the name in the script, is the key for sharing, so two spellings
            // that lead to the same path parse the file once.
            const std::string path = EntitiesHost().FindFile("cameras/" + command.Arg1 + ".camera");
            if (path.empty()) {
              // RunCommand skips a negative camera number, so a missing file costs the scene but
              // not the rest of the block.
              command.Index1 = -1;
              break;
            }
            const auto known = cameraFiles.find(path);
            if (known == cameraFiles.end()) {
              command.Index1 = GetCameraScript(path);
              cameraFiles.emplace(path, command.Index1);
            } else {
              EditScripts().Cameras.Items.push_back(
                  EditScripts().Cameras.Items[static_cast<size_t>(known->second)]);
              EditScripts().Cameras.Count =
                  static_cast<int32_t>(EditScripts().Cameras.Items.size());
              // The copy was appended last: with three scripts in the list its number is 2.
              command.Index1 = EditScripts().Cameras.Count - 1;
            }
            break;
          }
          default:
            break;
        }
      }
    }
  }
  ScriptLog("Script Types: " + std::to_string(EditScripts().Level.Count));
  ScriptLog("Scripts Loaded: " + std::to_string(blocks));
  ScriptLog("Camera Scripts Loaded: " + std::to_string(EditScripts().Cameras.Count));
}

bool LoadLevelScripts(const std::string& aiPath) {
  // Clearing first means a failed load leaves no blocks of the previous level behind.
  ClearLevelScripts();
  std::string aiText;
  const std::string aiFile = EntitiesHost().FindFile(aiPath);
  if (aiFile.empty() || !EntitiesHost().ReadFile(aiFile, aiText)) return false;
  std::string levelText;
  // Swaps the last three characters for the new ending, so "maps/a.ai" becomes "maps/a.script".
  // The old ending is not checked; a path shorter than three characters just gets the new one
  // appended.
  const std::string scriptName =
      (aiPath.size() >= 3 ? aiPath.substr(0, aiPath.size() - 3) : aiPath) + ".script";
  const std::string scriptFile = EntitiesHost().FindFile(scriptName);
  // The second file is optional: without it the text stays empty and the load still succeeds.
  if (!scriptFile.empty()) EntitiesHost().ReadFile(scriptFile, levelText);
  LoadLevelScriptText(aiText, levelText);
  return true;
}

// ---- lookups ----------------------------------------------------------------------------

void FindScriptBlock(const std::string& text, bool triggerPrefix, int32_t& record, int32_t& block) {
  record = -1;
  block = -1;
  std::string_view rest;
  const std::string scriptName = ScriptWord(text, rest);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  const std::string eventName = (triggerPrefix ? "trigger " : "") + std::string(rest);
  for (size_t r = 0; r < EditScripts().Level.Items.size(); ++r) {
    const TRTCWScripts& item = EditScripts().Level.Items[r];
    if (!SameText(item.Name, scriptName)) continue;
    for (size_t b = 0; b < item.Blocks.size(); ++b) {
      if (!SameText(item.Blocks[b].Name, eventName)) continue;
      record = static_cast<int32_t>(r);
      block = static_cast<int32_t>(b);
      return;
    }
    return;  // only the first record of that name counts
  }
}

// Out-of-range numbers are ignored, so callers pass unresolved -1 pairs without checking. Only
// Active is set: Current and Wait are kept, and a block that stopped midway goes on from there.
void ActivateScriptBlock(int32_t record, int32_t block) {
  if (record < 0 || block < 0 || record >= EditScripts().Level.Count) return;
  TRTCWScripts& item = EditScripts().Level.Items[static_cast<size_t>(record)];
  if (block >= item.BlockCount) return;
  item.Blocks[static_cast<size_t>(block)].Active = true;
}

// Tries the target as a full block name first, then with "trigger " in front. For "player" and
// "gate", a block "gate" wins over "trigger gate".
bool ResolveScriptTrigger(const std::string& aiName, const std::string& target, int32_t& record,
                          int32_t& block) {
  const std::string text = aiName + " " + target;
  FindScriptBlock(text, false, record, block);
  if (record < 0) FindScriptBlock(text, true, record, block);
  return record >= 0;
}

void StartEntityEvent(const std::string& scriptName, const std::string& eventName) {
  int32_t record = -1, block = -1;
  ResolveScriptTrigger(scriptName, eventName, record, block);
  ActivateScriptBlock(record, block);
}

// Unlike a lookup by name, this starts the spawn blocks of each record from the level list,
// including records that share a name. AI records are passed over.
void ActivateSpawnBlocks() {
  for (TRTCWScripts& record : EditScripts().Level.Items) {
    if (record.IsAI) continue;
    for (TRTCWScript& block : record.Blocks)
      if (SameText(block.Name, "spawn")) block.Active = true;
  }
}

void StartSpawnEvents(bool run) {
  // The player is started by name because the record may come from the AI list, which
  // ActivateSpawnBlocks skips.
  StartEntityEvent("player", "spawn");
  ActivateSpawnBlocks();
  // A frame of zero seconds runs the started blocks at once without shortening waits already under
  // way.
  if (run) RunLevelScripts(0.0f);
}

void StartPlayerStartEvent(bool run) {
  if (!EditScripts().Level.Loaded) return;
  StartEntityEvent("player", "playerstart");
  if (run) RunLevelScripts(0.0f);
}

// ---- interpreter ------------------------------------------------------------------------

namespace {

// Accumulator numbers and bit numbers outside 0-31 change and test nothing
// (one log line); they never abort the block.
bool InRange(int32_t n, int32_t count, const TRTCWScriptCommand& command) {
  if (n >= 0 && n < count) return true;
  ScriptLogOnce("SCRIPT> Accum number out of range: " + command.Text);
  return false;
}

// True when the command aborts the block.
bool ApplyAccum(TRTCWScripts& record, const TRTCWScriptCommand& command) {
  const int32_t a = IntegerOr0(command.Arg1);
  const std::string op = Lower(command.Arg2);
  const int32_t v = IntegerOr0(command.Arg3);
  static const char* const kOps[] = {"bitreset",
                                     "bitset",
                                     "set",
                                     "inc",
                                     "random",
                                     "abort_if_less_than",
                                     "abort_if_greater_than",
                                     "abort_if_equal",
                                     "abort_if_not_equal",
                                     "abort_if_bitset",
                                     "abort_if_not_bitset"};
  // The operation is checked before the numbers, so a misspelt one is reported as such and the
  // block carries on.
  if (std::find(std::begin(kOps), std::end(kOps), op) == std::end(kOps)) {
    ScriptLogOnce("SCRIPT> Unknown Accum Command: " + command.Arg2);
    return false;
  }
  if (!InRange(a, kAccumCount, command)) return false;
  // Accumulators belong to the record, so its blocks share them and can signal one another; other
  // records have their own.
  TRTCWAccum& accum = record.Accums[static_cast<size_t>(a)];
  const bool bitOp =
      op == "bitreset" || op == "bitset" || op == "abort_if_bitset" || op == "abort_if_not_bitset";
  if (bitOp && !InRange(v, kAccumBits, command)) return false;
  // For other operations `v` is an ordinary value that may be negative or large, so it must not
  // become an index; 0 merely fills the place.
  const auto bit = static_cast<size_t>(bitOp ? v : 0);
  // Worked values: "random 5" stores 0 to 4, and "inc 1" on 2147483647 gives -2147483648. The
  // abort tests return their comparison directly and change nothing.
  if (op == "bitreset")
    accum.Bits[bit] = 0;
  else if (op == "bitset")
    accum.Bits[bit] = 1;
  else if (op == "set")
    accum.Value = v;
  // Wraps like the 32-bit integer of the data instead of overflowing.
  else if (op == "inc")
    accum.Value =
        static_cast<int32_t>(static_cast<uint32_t>(accum.Value) + static_cast<uint32_t>(v));
  else if (op == "random")
    accum.Value =
        v > 0 ? std::uniform_int_distribution<int32_t>(0, v - 1)(EditScripts().Random) : 0;
  else if (op == "abort_if_less_than")
    return accum.Value < v;
  else if (op == "abort_if_greater_than")
    return accum.Value > v;
  else if (op == "abort_if_equal")
    return accum.Value == v;
  else if (op == "abort_if_not_equal")
    return accum.Value != v;
  else if (op == "abort_if_bitset")
    return accum.Bits[bit] != 0;
  else if (op == "abort_if_not_bitset")
    return accum.Bits[bit] == 0;
  return false;
}

// Whether the block goes on with its next command in this frame; `kStop`
// after the command moved `Current` itself, `kStopHere` leaves it on the command.
enum class TStep { kContinue, kStop, kStopHere };

// Runs one command and tells RunScriptBlock how to go on. Only a wait moves Current itself; for
// kContinue the caller does it.
TStep RunCommand(TRTCWScripts& record, TRTCWScript& block, const TRTCWScriptCommand& command) {
  switch (command.Kind) {
    case kScriptWait:
      block.Wait = Lower(command.Arg1) == "forever" ? 0.0f : ScriptNumber(command.Arg1) / 1000.0f;
      if (!command.Arg2.empty()) ScriptLog(command.Arg1 + " " + command.Arg2);
      // Steps past the wait now, since the caller does not advance on kStop; otherwise the same
      // wait would start over each time it ran out.
      ++block.Current;
      return TStep::kStop;
    case kScriptMuStart:
    case kScriptMuPlay:
    case kScriptMuQueue:
      EntitiesHost().PlayMusic(JoinedWords(command.ArgText));
      return TStep::kContinue;
    case kScriptTrigger:
      // A target further on in the walk of RunLevelScripts still runs in this frame; one already
      // passed starts on the next.
      ActivateScriptBlock(command.Index1, command.Index2);
      return TStep::kContinue;
    case kScriptAlertEntity:
      EntitiesHost().AlertEntity(JoinedWords(command.ArgText));
      return TStep::kContinue;
    case kScriptPlaySound:
      EntitiesHost().PlayScriptSound(SoundScriptLookup(command.Arg1));
      return TStep::kContinue;
    case kScriptStartCam:
    case kScriptStartCamBlack:
      if (command.Index1 >= 0)
        StartCameraScript(command.Index1, command.Kind == kScriptStartCamBlack);
      return TStep::kContinue;
    case kScriptAccum:
      if (ApplyAccum(record, command)) {
        block.Active = false;  // Current stays: the next activation tests again
        return TStep::kStopHere;
      }
      return TStep::kContinue;
    case kScriptChangeLevel: {
      const std::string option = Lower(command.Arg2);
      // The block stays active on this command, so the test repeats each frame until the sound has
      // ended.
      if (option == "silent" && EntitiesHost().ScriptSoundPlaying()) return TStep::kStopHere;
      // The delay in milliseconds moves one word along when an option is present: "changelevel a
      // persistent 2000" and "changelevel a 2000" both give 2 seconds.
      const std::string delay =
          option == "silent" || option == "persistent" ? command.Arg3 : command.Arg2;
      const float seconds = delay.empty() ? 0.0f : ScriptNumber(delay) / 1000.0f;
      EntitiesHost().RequestScriptLevelChange(command.Arg1, seconds);
      return TStep::kContinue;
    }
    case kScriptAbortIfLoadGame:
      // While LevelLoaded() is false the block stays active here and asks again on the next frame.
      return EntitiesHost().LevelLoaded() ? TStep::kContinue : TStep::kStopHere;
    default:
      ScriptLogOnce("SCRIPT> Unknown Command: " + command.Text);
      return TStep::kContinue;
  }
}

// One frame of a block; `budget` counts the commands the frame may still run.
void RunScriptBlock(TRTCWScripts& record, TRTCWScript& block, float frameSeconds, int64_t& budget) {
  if (block.CommandCount == 0) return;
  if (block.Wait > 0.0f) {
    // A wait of 0.5 s with frames of 0.2 s goes to 0.3, 0.1 and about -0.1, so the block resumes
    // on the third frame. The overshoot is not credited to the next wait.
    block.Wait -= frameSeconds;
    if (block.Wait > 0.0f) return;
  }
  while (block.Current >= 0 && block.Current < block.CommandCount) {
    // Current still names the command that did not run, so the block picks up exactly there next
    // frame.
    if (budget <= 0) return;
    --budget;
    const TStep step =
        RunCommand(record, block, block.Commands[static_cast<size_t>(block.Current)]);
    if (step != TStep::kContinue) return;
    ++block.Current;
  }
  // Reached only past the last command. Rewinding lets the next activation begin at the first
  // command again.
  block.Current = 0;
  block.Active = false;
}

}  // namespace

void RunLevelScripts(float frameSeconds) {
  if (!EditScripts().Level.Loaded) return;
  // One allowance is shared by the blocks of all records, so triggers that keep starting each
  // other cannot hold up the frame. Earlier blocks draw on it first.
  int64_t budget = kMaxScriptSteps;
  for (TRTCWScripts& record : EditScripts().Level.Items) {
    for (TRTCWScript& block : record.Blocks) {
      if (budget <= 0) break;
      if (block.Active) RunScriptBlock(record, block, frameSeconds, budget);
    }
  }
  // Reported once per load: the flag is cleared when scripts are cleared or loaded.
  if (budget <= 0 && !EditScripts().BudgetReported) {
    ScriptLog("SCRIPT> More than " + std::to_string(kMaxScriptSteps) +
              " commands in one frame; the rest run on the next frames");
    EditScripts().BudgetReported = true;
  }
}

const TScriptState& Scripts() { return ScriptState; }
TScriptState& EditScripts() { return ScriptState; }
// Assigns in place, so references handed out by Scripts() stay valid, but references to records or
// blocks inside do not.
void ResetScripts() { ScriptState = {}; }

bool StepScriptLetterbox(int32_t cutsceneMs, float frameSeconds, float windowHeight,
                         float& barHeight, float& alpha) {
  return StepLetterbox(ScriptState.Letterbox, cutsceneMs, frameSeconds, windowHeight, barHeight,
                       alpha);
}

}  // namespace vx
