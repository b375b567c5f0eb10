// Level, camera and sound scripts on small texts written from their
// formats: the grammar's corners, the command table, blocks run over frames
// with waits, the accumulators, triggers (including hostile ones), level
// changes, the sound-script lookup, camera flights with their letterbox and
// fade. A recording host stands in for the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/common/common_host.h"
#include "engine/common/log.h"
#include "engine/entities/entities_host.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"
#include "engine/world/camera.h"

namespace {

using vx::Vec3;

// The scripts' log lines go to the current host's list.
std::vector<std::string>* scriptLog = nullptr;

// Files by game-relative name, and everything the scripts asked for.
struct RecordingHost final : vx::TEntitiesHost {
  // Keys carry no folder: FindFile answers "game/" plus the key and ReadFile cuts that prefix off
  // again, so both sides of a test agree on one spelling.
  std::map<std::string, std::string> files;
  // Mutable because ReadFile is const in the interface. A read is counted before the lookup, so a
  // failed read counts too.
  mutable std::map<std::string, int> reads;  // by full path
  std::vector<std::string> log;
  std::vector<std::string> music, sounds, alerts;
  // Map name and delay in seconds: a script's "2500" is recorded here as 2.5.
  std::vector<std::pair<std::string, float>> changes;
  // Stands for a script sound still running. While it is true, a silent level change holds its
  // block.
  bool soundPlaying = false;
  // True by default, so abort_if_loadgame lets a block through unless a test clears this first.
  bool levelLoaded = true;
  // Stays 0 until a script sets it, so an expected 60 or 90 proves that the call was made.
  int32_t fov = 0;

  void PlayMusic(const std::string& name) override { music.push_back(name); }
  void PlayScriptSound(const std::string& name) override { sounds.push_back(name); }
  bool ScriptSoundPlaying() const override { return soundPlaying; }
  void RequestScriptLevelChange(const std::string& map, float delay) override {
    changes.emplace_back(map, delay);
  }
  bool LevelLoaded() const override { return levelLoaded; }
  void AlertEntity(const std::string& name) override { alerts.push_back(name); }
  void SetFieldOfView(int32_t degrees) override { fov = degrees; }
  // The value a finished camera script has to restore. It differs from the flight's 60, so the two
  // calls can be told apart.
  int32_t PlayerFieldOfView() const override { return 90; }
  std::string FindFile(const std::string& name) const override {
    return files.count(name) ? "game/" + name : std::string();
  }
  // The five characters dropped are "game/". The path has to come from FindFile, because substr
  // throws on a path shorter than the prefix.
  bool ReadFile(const std::string& path, std::string& text) const override {
    ++reads[path];
    const auto found = files.find(path.substr(5));
    if (found == files.end()) return false;
    text = found->second;
    return true;
  }
  // Compares whole lines, not parts of them, so an expected text has to match the log to the last
  // character.
  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

// The scripts' log lines (untagged or tagged "scripts"), as the host's log
// would have had them.
struct ScriptLogObserver : vx::TCommonHost {
  // Lines with another tag are dropped, and so is everything while scriptLog is null, which is the
  // case outside a running test.
  void Observe(vx::LogLevel, std::string_view tag, const std::string& text) override {
    if (scriptLog && (tag.empty() || tag == "scripts")) scriptLog->push_back(text);
  }
};

// The scripts, the camera and both hosts are global state shared by the whole test program. The
// fixture therefore resets them before each test and again after it, so no test sees records,
// accumulators or a fade left by another.
class Scripts : public ::testing::Test {
 protected:
  // The camera has to exist before a camera script is stepped, since the tests read the flight's
  // results from vx::Camera(). The log list is set before the observer that writes to it is
  // installed.
  void SetUp() override {
    vx::EditScripts() = {};
    vx::CreateCamera({0, 0, 10}, 90, 100, 2000, 1000);
    vx::SetEntitiesHost(&host);
    scriptLog = &host.log;
    vx::SetCommonHost(&logObserver);
  }
  // Undoes SetUp with the log observer first. The host and the observer are members of the fixture
  // and die after this, so no global may still point at them.
  void TearDown() override {
    vx::SetCommonHost(nullptr);
    scriptLog = nullptr;
    vx::SetEntitiesHost(nullptr);
    vx::FreeCamera();
    vx::EditScripts() = {};
  }

  // Loads `level` as the AI script (the level script file stays empty).
  void Load(const std::string& ai, const std::string& level = "") {
    vx::LoadLevelScriptText(ai, level);
  }
  // Records are numbered across both texts, AI script first. Both at() calls throw on a wrong
  // index, so a misparsed script fails the test instead of reading past the list.
  vx::TRTCWScript& Block(int record, int block) {
    return vx::EditScripts().Level.Items.at(record).Blocks.at(block);
  }
  // Runs the given number of frames of equal length. Only level scripts advance here; camera
  // scripts need their own UpdateCameraScript calls.
  void Frames(int count, float seconds = 0.1f) {
    for (int i = 0; i < count; ++i) vx::RunLevelScripts(seconds);
  }

  RecordingHost host;
  ScriptLogObserver logObserver;
};

// ---- format --------------------------------------------------------------------------

TEST_F(Scripts, GrammarCornersOfTheBlockFormat) {
  // Each oddity in this text has its own expectation below: comments at the end of a line, a block
  // nested inside a block, text after a closing brace, and a header that shares its line with the
  // brace.
  const std::string ai =
      "// a comment line\n"
      "player\n"
      "{\n"
      "\tspawn   # the spawn event\n"
      "  {\n"
      "    mu_start sound/music/intro   // trailing comment\n"
      "    {\n"
      "      wait 10\n"  // nested deeper: still the last block's
      "    }\n"
      "  }\n"
      "  trigger open\n"
      "  {\n"
      "    alertentity door1\n"
      "  } lost\n"
      "  header { \n"  // "{" on the header's line: only a brace
      "    lost command\n"
      "  }\n"
      "}\n";
  // The second argument is the level script. Its record is appended after the AI records and
  // differs from them by IsAI being false.
  Load(ai, "guard\n{\n spawn\n {\n wait 5\n }\n}\n");
  ASSERT_EQ(vx::EditScripts().Level.Count, 2);
  const vx::TRTCWScripts& player = vx::EditScripts().Level.Items[0];
  EXPECT_EQ(player.Name, "player");
  EXPECT_TRUE(player.IsAI);
  EXPECT_FALSE(vx::EditScripts().Level.Items[1].IsAI);
  // Two blocks, not three: "header {" opens no block of its own, so only "spawn" and "trigger
  // open" count.
  ASSERT_EQ(player.BlockCount, 2);
  EXPECT_EQ(player.Blocks[0].Name, "spawn");
  ASSERT_EQ(player.Blocks[0].CommandCount, 2);
  EXPECT_EQ(player.Blocks[0].Commands[0].Text, "mu_start sound/music/intro");
  EXPECT_EQ(player.Blocks[0].Commands[1].Text, "wait 10");
  // The name keeps its "trigger " prefix. That prefix is what separates a trigger block from a
  // plain block "open" when a script trigger looks for its target.
  EXPECT_EQ(player.Blocks[1].Name, "trigger open");
  // The line after the brace-with-text header lands in the last block.
  ASSERT_EQ(player.Blocks[1].CommandCount, 2);
  EXPECT_EQ(player.Blocks[1].Commands[1].Text, "lost command");
  EXPECT_TRUE(host.Logged("--- Level Script ---"));
  EXPECT_TRUE(host.Logged("Script Types: 2"));
  // Counts blocks rather than records: two from player and one from guard.
  EXPECT_TRUE(host.Logged("Scripts Loaded: 3"));
  EXPECT_TRUE(host.Logged("Camera Scripts Loaded: 0"));
}

TEST_F(Scripts, CommandLinesGiveKindAndArguments) {
  struct Case {
    std::string line;
    int32_t kind;
    std::string arg1, arg2, arg3, arg4;
  };
  const Case cases[] = {
      {"wait 1000", vx::kScriptWait, "1000", "", "", ""},
      {"wait 500 \"hello there\" extra more words", vx::kScriptWait, "500", "\"hello there\"",
       "extra", "more"},
      {"mu_start  sound/music/a.wav 200", vx::kScriptMuStart, "sound/music/a.wav", "200", "", ""},
      {"mu_play x", vx::kScriptMuPlay, "x", "", "", ""},
      {"mu_queue y", vx::kScriptMuQueue, "y", "", "", ""},
      {"trigger player open", vx::kScriptTrigger, "player", "open", "", ""},
      {"alertentity door 1", vx::kScriptAlertEntity, "door", "1", "", ""},
      {"playsound sound/a.wav", vx::kScriptPlaySound, "sound/a.wav", "", "", ""},
      {"startcam intro", vx::kScriptStartCam, "intro", "", "", ""},
      {"startcamblack intro", vx::kScriptStartCamBlack, "intro", "", "", ""},
      {"accum 3 inc 1", vx::kScriptAccum, "3", "inc", "1", ""},
      {"changelevel escape2 silent 500", vx::kScriptChangeLevel, "escape2", "silent", "500", ""},
      {"abort_if_loadgame", vx::kScriptAbortIfLoadGame, "", "", "", ""},
      {"Wait 10", vx::kScriptUnknown, "", "", "", ""},  // keywords are case-sensitive
      {"dance now", vx::kScriptUnknown, "", "", "", ""},
      // The first keyword of the table wins wherever it stands.
      {"accum 1 wait 5", vx::kScriptWait, "5", "", "", ""},
  };
  for (const Case& c : cases) {
    // The arguments are the words after the keyword, at most four. Quoted text is one argument and
    // keeps its quotes, so in the second case "words" is the fifth and is dropped. In "accum 1
    // wait 5" the keyword found is wait, so the first argument is 5. An unknown command gets no
    // arguments at all.
    const vx::TRTCWScriptCommand command = vx::ParseScriptCommand(c.line);
    EXPECT_EQ(command.Kind, c.kind) << c.line;
    EXPECT_EQ(command.Arg1, c.arg1) << c.line;
    EXPECT_EQ(command.Arg2, c.arg2) << c.line;
    EXPECT_EQ(command.Arg3, c.arg3) << c.line;
    EXPECT_EQ(command.Arg4, c.arg4) << c.line;
  }
}

// ---- running ----------------------------------------------------------------------------

TEST_F(Scripts, WaitsHoldABlockAndTheRestRunsInOneFrame) {
  Load(
      "player\n{\nspawn\n{\nwait 1000\nmu_play a\nmu_play b\nwait forever\nmu_play c\n"
      "wait 437,5\nmu_play d\n}\n}\n");
  // With false the spawn blocks are only made active and the next frame runs them. Tests that pass
  // true see the results straight after this call.
  vx::StartSpawnEvents(false);
  // An eighth of a second is exact in binary, so eight frames add up to exactly 1 s and the frame
  // on which a wait ends does not depend on rounding.
  const float frame = 0.125f;
  // The wait starts counting on the frame that reaches it, and that frame's own time is not
  // credited. The 1000 ms therefore end on the ninth frame, not on the eighth.
  Frames(1, frame);  // reaches the wait
  EXPECT_TRUE(host.music.empty());
  Frames(7, frame);  // 0.875 s
  EXPECT_TRUE(host.music.empty());
  Frames(1, frame);  // 1 s: both commands in the same frame, then "forever": one frame
  EXPECT_EQ(host.music, (std::vector<std::string>{"a", "b"}));
  Frames(1, frame);
  EXPECT_EQ(host.music.size(), 3u);  // c, then a wait of 0.4375 s
  // Three frames are 0.375 s, short of the 0.4375 s wait; the fourth makes 0.5 s and lets d run.
  // The script writes the wait as "437,5", so a decimal comma is accepted.
  Frames(3, frame);
  EXPECT_EQ(host.music.size(), 3u);
  Frames(1, frame);
  EXPECT_EQ(host.music.back(), "d");
  // After its last command a block switches itself off and rewinds to its first command, ready to
  // be triggered again from the start.
  EXPECT_FALSE(Block(0, 0).Active);
  EXPECT_EQ(Block(0, 0).Current, 0);
}

TEST_F(Scripts, NegativeHugeAndBadWaitsNeverStallAFrame) {
  Load(
      "player\n{\nspawn\n{\nwait -5000\nmu_play a\nwait 1e30\nmu_play never\n}\n"
      "trigger bad\n{\nwait soon\nmu_play b\n}\n}\n");
  vx::StartSpawnEvents(false);
  // The event name "bad" finds the block "trigger bad", so entity events reach trigger blocks as
  // well as plain ones.
  vx::StartEntityEvent("player", "bad");
  // Two frames are enough for both blocks: the negative wait and the unreadable one each let their
  // block go on almost at once.
  Frames(2);
  EXPECT_EQ(host.music, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(host.Logged("Numerical Error: Cant convert soon"));
  // This adds 100,000 s, or 1e8 ms, which is still nothing beside 1e30 ms. The block has to stay
  // active and must not wrap round into an early end.
  Frames(100, 1000.0f);
  EXPECT_EQ(host.music.size(), 2u);
  EXPECT_TRUE(Block(0, 0).Active);
}

TEST_F(Scripts, TriggersReachOnlyTriggerBlocksOfTheFirstRecord) {
  Load(
      "player\n{\nspawn\n{\ntrigger door open\ntrigger nobody open\n}\n}\n"
      "door\n{\nopen\n{\nmu_play wrong\n}\ntrigger open\n{\nmu_play right\n}\n}\n"
      "door\n{\ntrigger open\n{\nmu_play second\n}\n}\n");
  vx::StartSpawnEvents(false);
  Frames(1);  // the trigger block comes later in order: same frame
  EXPECT_EQ(host.music, (std::vector<std::string>{"right"}));
  int32_t record = 0, block = 0;
  // The result indices start at 0 and must be overwritten with -1 on a miss; otherwise a failed
  // search would look like a hit on the first block.
  vx::FindScriptBlock("nobody open", true, record, block);
  EXPECT_EQ(record, -1);
  EXPECT_EQ(block, -1);
  // Entity triggers: the plain block first, then the "trigger " one.
  ASSERT_TRUE(vx::ResolveScriptTrigger("DOOR", "open", record, block));
  // "DOOR" finds the record "door", so entity names ignore case here. The first of the two door
  // records is taken, and in it block 0, the plain "open", comes before block 1, "trigger open".
  EXPECT_EQ(record, 1);
  EXPECT_EQ(block, 0);
}

TEST_F(Scripts, SelfAndMutualTriggersRunOncePerFrame) {
  Load("",
       "a\n{\nspawn\n{\nmu_play a\ntrigger a self\ntrigger b ping\n}\n"
       "trigger self\n{\nmu_play self\ntrigger a self\n}\n}\n"
       "b\n{\ntrigger ping\n{\nmu_play ping\ntrigger b pong\n}\n"
       "trigger pong\n{\nmu_play pong\ntrigger b ping\n}\n}\n");
  // Blocks run in record and block order within a frame. A block started by an earlier one still
  // gets its turn in the same frame, while a block whose turn is over waits for the next frame.
  vx::StartSpawnEvents(false);
  Frames(1);
  // a, self (after spawn in order), ping; pong comes later and runs too.
  EXPECT_EQ(host.music, (std::vector<std::string>{"a", "self", "ping", "pong"}));
  // Cleared so that the second frame is judged alone, without the four names of the first.
  host.music.clear();
  Frames(1);
  // "self" re-activated itself while running and ended; ping was started by
  // pong after its turn: one run each per frame from now on.
  EXPECT_EQ(host.music, (std::vector<std::string>{"ping", "pong"}));
}

TEST_F(Scripts, AFrameRunsABoundedNumberOfCommands) {
  // A block with 50 commands more than one frame may run, none of which waits, so only the step
  // limit can interrupt it.
  std::string ai = "player\n{\nspawn\n{\n";
  for (int64_t i = 0; i < vx::kMaxScriptSteps + 50; ++i) ai += "alertentity x\n";
  ai += "}\n}\n";
  Load(ai);
  vx::StartSpawnEvents(false);
  Frames(1);
  EXPECT_EQ(host.alerts.size(), static_cast<size_t>(vx::kMaxScriptSteps));
  // The limit is reported once for the frame that hit it, not once for each command left over.
  EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                          [](const std::string& l) { return l.find("SCRIPT> More than") == 0; }),
            1);
  // The next frame goes on where the limit cut the block off: the remaining 50 commands run, none
  // is repeated or lost, and the block then ends normally.
  Frames(1);
  EXPECT_EQ(host.alerts.size(), static_cast<size_t>(vx::kMaxScriptSteps + 50));
  EXPECT_FALSE(Block(0, 0).Active);
}

TEST_F(Scripts, AccumulatorOperations) {
  struct Case {
    std::string setup;  // accum lines run first
    std::string test;   // the abort test
    bool aborts;
  };
  // Worked values: 5 plus -2 is 3, below 4, so the block aborts; 5 plus 2 is 7, above 6, so it
  // aborts; 5 is not greater than 5, so it goes on. Bit 31 is the highest usable one. A random
  // range of 0 or less gives 0, and an index or bit out of range changes nothing and tests
  // nothing.
  const Case cases[] = {
      {"accum 0 set 5", "accum 0 abort_if_equal 5", true},
      {"accum 0 set 5", "accum 0 abort_if_not_equal 5", false},
      {"accum 0 set 5\naccum 0 inc -2", "accum 0 abort_if_less_than 4", true},
      {"accum 0 set 5\naccum 0 inc 2", "accum 0 abort_if_greater_than 6", true},
      {"accum 0 set 5", "accum 0 abort_if_greater_than 5", false},
      {"accum 31 bitset 31", "accum 31 abort_if_bitset 31", true},
      {"accum 31 bitset 31\naccum 31 bitreset 31", "accum 31 abort_if_bitset 31", false},
      {"accum 2 bitset 4", "accum 2 abort_if_not_bitset 3", true},
      {"accum 0 random 0", "accum 0 abort_if_not_equal 0", false},
      {"accum 0 random -4", "accum 0 abort_if_not_equal 0", false},
      {"accum 40 set 7", "accum 40 abort_if_equal 0", false},  // out of range: nothing
      {"accum 0 bitset 99", "accum 0 abort_if_bitset 99", false},
      {"accum 0 set 1", "accum 0 SET_IF 1", false},  // unknown operation
  };
  for (const Case& c : cases) {
    // Each case starts with fresh scripts and an empty music list, so neither an accumulator nor
    // an "end" from the case before can decide the result.
    vx::EditScripts() = {};
    host.music.clear();
    // The final mu_play is the probe: it is reached only if the test line did not abort, so an
    // empty music list means that the block was stopped.
    Load("", "e\n{\nspawn\n{\n" + c.setup + "\n" + c.test + "\nmu_play end\n}\n}\n");
    vx::StartSpawnEvents(true);
    EXPECT_EQ(host.music.empty(), c.aborts) << c.setup << " / " << c.test;
  }
  EXPECT_TRUE(host.Logged("SCRIPT> Unknown Accum Command: SET_IF"));
}

TEST_F(Scripts, AnAbortedBlockResumesAtTheSameAccumWhenTriggeredAgain) {
  Load(
      "gate\n{\ntrigger try\n{\nmu_play before\naccum 1 abort_if_not_bitset 2\nmu_play through\n}\n"
      "trigger unlock\n{\naccum 1 bitset 2\n}\n}\n");
  vx::StartEntityEvent("gate", "try");
  Frames(1);
  EXPECT_EQ(host.music, (std::vector<std::string>{"before"}));
  EXPECT_FALSE(Block(0, 0).Active);
  // Current stays on the accum line, which is command 1, instead of going back to 0. The next
  // trigger therefore repeats the test but not the mu_play before it.
  EXPECT_EQ(Block(0, 0).Current, 1);
  vx::StartEntityEvent("gate", "try");
  Frames(2);
  EXPECT_EQ(host.music.size(), 1u);  // aborted again, "before" not repeated
  // The unlock block sets the bit that the try block tests. This works because accumulators belong
  // to the record, so both blocks of "gate" share them.
  vx::StartEntityEvent("gate", "unlock");
  Frames(1);
  vx::StartEntityEvent("gate", "try");
  Frames(1);
  EXPECT_EQ(host.music, (std::vector<std::string>{"before", "through"}));
  EXPECT_EQ(Block(0, 0).Current, 0);
}

TEST_F(Scripts, RandomAccumCoversItsRange) {
  Load("e\n{\ntrigger roll\n{\naccum 0 random 3\n}\n}\n");
  std::set<int32_t> seen;
  // With three equally likely values, 200 rolls miss one of them with a chance of about 1 in
  // 10^34, so the test does not fail by bad luck.
  for (int i = 0; i < 200; ++i) {
    vx::StartEntityEvent("e", "roll");
    Frames(1);
    seen.insert(vx::EditScripts().Level.Items[0].Accums[0].Value);
  }
  // The upper bound is excluded: "random 3" gives 0, 1 or 2.
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2}));
}

TEST_F(Scripts, LevelChangesMusicSoundsAndUnknownCommands) {
  host.files["sound/scripts/filelist.txt"] = "level.sounds\n";
  // Only "alarm" has an entry, so "playsound alarm" plays the listed file while "playsound other"
  // hands its own name through unchanged.
  host.files["sound/scripts/level.sounds"] = "alarm\n{\nsound sound/alarm1.wav\n}\n";
  vx::LoadSoundScripts();
  Load(
      "player\n{\nspawn\n{\nmu_start music/intro  song 2\nplaysound alarm\nplaysound other\n"
      "dance now\nabort_if_loadgame\nchangelevel next\nchangelevel later persistent 2500\n"
      "changelevel quiet silent 1000\nchangelevel missing 0,5x\n}\n}\n");
  // Both gates are closed at the start: the running sound will hold the silent change, and the
  // unloaded level holds the block at abort_if_loadgame.
  host.soundPlaying = true;
  host.levelLoaded = false;
  vx::StartSpawnEvents(true);
  // The words after mu_start are joined again with single spaces, so the double space in the
  // script disappears.
  EXPECT_EQ(host.music, (std::vector<std::string>{"music/intro song 2"}));
  EXPECT_EQ(host.sounds, (std::vector<std::string>{"sound/alarm1.wav", "other"}));
  EXPECT_TRUE(host.Logged("SCRIPT> Unknown Command: dance now"));
  EXPECT_TRUE(host.changes.empty());  // held by abort_if_loadgame
  host.levelLoaded = true;
  // Once the level counts as loaded the block goes on through "next" and "later". It then stops at
  // "quiet", however many frames pass, while the sound plays.
  Frames(3);
  // The silent change waits for the script sound.
  ASSERT_EQ(host.changes.size(), 2u);
  EXPECT_EQ(host.changes[0], (std::pair<std::string, float>{"next", 0.0f}));
  EXPECT_EQ(host.changes[1], (std::pair<std::string, float>{"later", 2.5f}));
  host.soundPlaying = false;
  // The end of the sound frees the silent change and the command after it in the same frame. The
  // delay "0,5x" is no number, so it is reported and counts as 0.
  Frames(1);
  ASSERT_EQ(host.changes.size(), 4u);
  EXPECT_EQ(host.changes[2], (std::pair<std::string, float>{"quiet", 1.0f}));
  EXPECT_EQ(host.changes[3], (std::pair<std::string, float>{"missing", 0.0f}));
  EXPECT_TRUE(host.Logged("Numerical Error: Cant convert 0,5x"));
}

TEST_F(Scripts, SpawnEventsActivateOnlyLevelScriptRecords) {
  Load(
      "player\n{\nspawn\n{\nmu_play ai_player\n}\nplayerstart\n{\nmu_play start\n}\n}\n"
      "guard\n{\nspawn\n{\nmu_play ai_guard\n}\n}\n",
      "door\n{\nspawn\n{\nmu_play door\n}\n}\n");
  vx::StartSpawnEvents(true);
  // The guard's spawn block is left out although it has the same shape: among the AI records only
  // player gets the spawn event here, while door gets it as a level script record.
  EXPECT_EQ(host.music, (std::vector<std::string>{"ai_player", "door"}));
  // A separate event with its own block name. It runs the player's "playerstart" block and leaves
  // the spawn blocks alone.
  vx::StartPlayerStartEvent(true);
  EXPECT_EQ(host.music.back(), "start");
}

TEST_F(Scripts, LevelScriptFilesBesideTheLevel) {
  EXPECT_FALSE(vx::LoadLevelScripts("maps/none.ai"));
  EXPECT_FALSE(vx::EditScripts().Level.Loaded);
  host.files["maps/castle.ai"] = "player\n{\nspawn\n{\nmu_play a\n}\n}\n";
  // The caller names only the .ai file; the .script file of the same base name is found beside it
  // and adds the second record.
  host.files["maps/castle.script"] = "door\n{\nspawn\n{\nmu_play b\n}\n}\n";
  ASSERT_TRUE(vx::LoadLevelScripts("maps/castle.ai"));
  EXPECT_EQ(vx::EditScripts().Level.Count, 2);
  // Only the level script: nothing runs.
  host.files.erase("maps/castle.ai");
  // The AI file is required. Without it the load fails and also empties the records of the earlier
  // load, so no old level's scripts stay active.
  EXPECT_FALSE(vx::LoadLevelScripts("maps/castle.ai"));
  EXPECT_EQ(vx::EditScripts().Level.Count, 0);
}

// ---- sound scripts ----------------------------------------------------------------------

TEST_F(Scripts, SoundScriptLookup) {
  // The list names a file that does not exist. It is passed over, and the load still succeeds with
  // the two others.
  host.files["sound/scripts/filelist.txt"] = "a.sounds\nmissing.sounds\nb.sounds\n";
  host.files["sound/scripts/a.sounds"] =
      "// voices\nGuard_Alert\n{\n  sound sound/guard/alert1.wav\n  sound sound/guard/alert2.wav\n"
      "  sound sound/guard/alert3.wav   # three of them\n  volume 200\n  nested\n  {\n"
      "    sound sound/never.wav\n  }\n}\n";
  host.files["sound/scripts/b.sounds"] = "door\n{\n\tsound sound/door.wav\n}\nempty\n{\n}\n";
  ASSERT_TRUE(vx::LoadSoundScripts());
  EXPECT_TRUE(host.Logged("--- Sound Script ---"));
  EXPECT_TRUE(host.Logged("Sound Scripts: 3"));
  // Three sounds of the guard and one of the door. The one in the nested block is not counted and
  // must never be drawn.
  EXPECT_TRUE(host.Logged("Sounds Listed: 4"));
  std::set<std::string> seen;
  // The lookup picks one of the listed sounds at random. A hundred draws miss one of three with a
  // chance below 1 in 10^16, so the set can be compared exactly.
  for (int i = 0; i < 100; ++i) seen.insert(vx::SoundScriptLookup("guard_alert"));
  EXPECT_EQ(seen, (std::set<std::string>{"sound/guard/alert1.wav", "sound/guard/alert2.wav",
                                         "sound/guard/alert3.wav"}));
  EXPECT_EQ(vx::SoundScriptLookup("DOOR"), "sound/door.wav");
  // An entry without sounds behaves like an unknown name: the lookup returns what it was asked
  // for.
  EXPECT_EQ(vx::SoundScriptLookup("empty"), "empty");
  EXPECT_EQ(vx::SoundScriptLookup("sound/x.wav"), "sound/x.wav");

  // A failed load also drops the old entries, so "door" now comes back as itself instead of its
  // former file.
  host.files.erase("sound/scripts/filelist.txt");
  EXPECT_FALSE(vx::LoadSoundScripts());
  EXPECT_EQ(vx::SoundScriptLookup("door"), "door");
}

// A list naming one script thousands of times reads it once; a later entry
// of a name wins over an earlier one, and an entry without sounds is none.
TEST_F(Scripts, SoundScriptsListedAgainAreReadOnceAndTheLastEntryWins) {
  std::string list;
  for (int i = 0; i < 2000; ++i) list += "big.sounds\nlate.sounds\n";
  host.files["sound/scripts/filelist.txt"] = list;
  host.files["sound/scripts/big.sounds"] =
      "door\n{\n sound sound/first.wav\n}\nquiet\n{\n sound q.wav\n}\n";
  host.files["sound/scripts/late.sounds"] = "DOOR\n{\n sound sound/later.wav\n}\nquiet\n{\n}\n";
  ASSERT_TRUE(vx::LoadSoundScripts());
  // Two entries from each of the two files, although each file is listed 2000 times.
  EXPECT_TRUE(host.Logged("Sound Scripts: 4"));
  EXPECT_EQ(vx::SoundScriptLookup("door"), "sound/later.wav");
  // The later "quiet" is empty and does not hide the earlier one, whereas the later "DOOR"
  // replaces "door" because names ignore case.
  EXPECT_EQ(vx::SoundScriptLookup("quiet"), "q.wav");
}

// ---- camera scripts ---------------------------------------------------------------------

// Points in the file's axes: (a, b, c) is engine (a, c, -b).
const char* const kFlight =
    "// an intro flight\n"
    "{\n"
    "  time 3\n"
    "  camera_spline\n"
    "  {\n"
    "    BaseVelocity 100\n"
    "    name \"flight\"\n"
    "    {\n"
    "      ( 0 0 0 )\n"
    "      ( 100 0 0 )\n"
    "      ( 100 -50 0 )   # the last point\n"
    "    }\n"
    "  }\n"
    "  target_fixed\n"
    "  {\n"
    "    startpos ( 0 -1000 0 )\n"
    "    endpos ( 0 -1000 0 )\n"
    "  }\n"
    "  fov\n"
    "  {\n"
    "    fov 60,5\n"
    "  }\n"
    "}\n";

TEST_F(Scripts, CameraFileWithFixedAndSplinePaths) {
  const vx::TRTCWCameraScript script = vx::ParseCameraScript(kFlight);
  EXPECT_FLOAT_EQ(script.Time, 3.0f);
  EXPECT_FLOAT_EQ(script.Fov, 60.5f);
  EXPECT_FLOAT_EQ(script.Camera.BaseVelocity, 100.0f);
  EXPECT_EQ(script.Camera.Name, "\"flight\"");
  ASSERT_EQ(script.Camera.Points.Count, 3);
  // Worked example of the axis change: the file's (100, -50, 0) becomes (100, 0, 50), so its third
  // number is the height and its second one is negated.
  EXPECT_EQ(script.Camera.Points[2], (Vec3{100.0f, 0.0f, 50.0f}));
  EXPECT_FALSE(script.Camera.Fixed);
  EXPECT_TRUE(script.Target.Fixed);
  EXPECT_EQ(script.Target.Start, (Vec3{0.0f, 0.0f, 1000.0f}));
  // "endpos" also counts as "pos": its point is the list's only one.
  ASSERT_EQ(script.Target.Points.Count, 1);
}

TEST_F(Scripts, CameraFlightLetterboxFadeAndFieldOfView) {
  host.files["cameras/intro.camera"] = kFlight;
  Load("player\n{\nspawn\n{\nstartcamblack intro\n}\n}\n");
  // The camera file is read while the level text loads, because a command names it, and not when
  // the command runs.
  ASSERT_EQ(vx::EditScripts().Cameras.Count, 1);
  vx::StartSpawnEvents(true);
  EXPECT_TRUE(vx::ScreenFade().On);
  // The screen is fully black as soon as the command has run, before the first camera update.
  EXPECT_FLOAT_EQ(vx::ScreenFade().Alpha, 1.0f);

  vx::UpdateCameraScript(0.0f);  // starts
  EXPECT_TRUE(vx::Camera()->Scripted);
  // The script's 60.5 degrees reach the host as a whole number, with the fraction dropped.
  EXPECT_EQ(host.fov, 60);
  EXPECT_EQ(vx::EditScripts().Letterbox.State, vx::kLetterboxShown);
  // The path's first point has height 0, so the camera sits 0.95 below its path. The helper below
  // compares only x and z for that reason.
  EXPECT_NEAR(vx::Camera()->ScriptPosition.y, -0.95f, 1e-5f);

  auto at = [&](float x, float z) {
    EXPECT_NEAR(vx::Camera()->ScriptPosition.x, x, 0.01f);
    EXPECT_NEAR(vx::Camera()->ScriptPosition.z, z, 0.01f);
  };
  for (int i = 0; i < 5; ++i) vx::UpdateCameraScript(0.1f);  // 0.5 s at 100 units/s
  at(50.0f, 0.0f);
  // The black fades over the script's whole time: after 0.5 of 3 s a sixth is gone and about 0.83
  // is left.
  EXPECT_NEAR(vx::ScreenFade().Alpha, 1.0f - 0.5f / 3.0f, 0.01f);
  for (int i = 0; i < 5; ++i) vx::UpdateCameraScript(0.1f);
  at(100.0f, 0.0f);
  vx::UpdateCameraScript(0.1f);  // the corner: the next segment begins
  for (int i = 0; i < 5; ++i) vx::UpdateCameraScript(0.1f);
  at(100.0f, 50.0f);
  // By now 2.6 s have passed, less than the script's 3 s, so the camera rests on the last point
  // but is still under script control. The 15 steps after this bring the total to 4.1 s and end
  // it.
  for (int i = 0; i < 10; ++i) vx::UpdateCameraScript(0.1f);  // the path ended: still
  at(100.0f, 50.0f);
  EXPECT_TRUE(vx::Camera()->Scripted);
  for (int i = 0; i < 15; ++i) vx::UpdateCameraScript(0.1f);  // 3 s are over
  EXPECT_FALSE(vx::Camera()->Scripted);
  EXPECT_FALSE(vx::ScreenFade().On);
  // Ending releases everything the script took: no current script, no fade, the bars on their way
  // out, and the field of view back at the host's 90.
  EXPECT_EQ(vx::EditScripts().Cameras.Current, -1);
  EXPECT_EQ(vx::EditScripts().Letterbox.State, vx::kLetterboxSlidingOut);
  EXPECT_EQ(host.fov, 90);
}

// Many startcam lines of one big file: it is read and parsed once, every
// script shares its points, and each still plays on its own: a path one
// playback used up is whole for the next script.
TEST_F(Scripts, CameraFileStartedManyTimesIsParsedOnceAndSharesItsPoints) {
  std::string big = "{\n time 1\n camera_spline\n {\n  basevelocity 100\n  {\n";
  for (int i = 0; i < 20000; ++i) big += "   ( " + std::to_string(i * 10) + " 0 0 )\n";
  big += "  }\n }\n target_fixed\n {\n  startpos ( 0 -1000 0 )\n  endpos ( 0 -1000 0 )\n }\n}\n";
  host.files["cameras/long.camera"] = big;
  host.files["cameras/intro.camera"] = kFlight;
  std::string ai = "player\n{\nspawn\n{\nstartcam intro\nstartcam intro\n";
  for (int i = 0; i < 300; ++i) ai += "startcam long\n";
  Load(ai + "}\n}\n");
  ASSERT_EQ(vx::EditScripts().Cameras.Count, 302);
  EXPECT_EQ(host.reads["game/cameras/long.camera"], 1);
  // Holds the address of each script's point buffer. Scripts that share points show the same
  // address, so 302 scripts collapse into two entries.
  std::set<const std::vector<Vec3>*> buffers;
  for (const vx::TRTCWCameraScript& script : vx::EditScripts().Cameras.Items)
    buffers.insert(script.Camera.Points.Items.get());
  EXPECT_EQ(buffers.size(), 2u);  // intro's and long's
  EXPECT_EQ(vx::EditScripts().Cameras.Items[301].Camera.Points.Count, 20000);

  // intro twice: the first plays to its end and uses its camera path up.
  vx::StartCameraScript(0, false);
  vx::UpdateCameraScript(0.0f);
  // Four seconds, past the 3 s of the intro flight, so the first script has finished.
  for (int i = 0; i < 40; ++i) vx::UpdateCameraScript(0.1f);
  ASSERT_EQ(vx::EditScripts().Cameras.Current, -1);
  // Playing uses up the script's own count, not the shared buffer: this count is 0, yet the buffer
  // still holds its three points at the end of the test.
  EXPECT_EQ(vx::EditScripts().Cameras.Items[0].Camera.Points.Count, 0);
  EXPECT_NEAR(vx::Camera()->ScriptPosition.z, 50.0f, 0.01f);
  vx::StartCameraScript(1, false);
  vx::UpdateCameraScript(0.0f);
  // The second script starts at the first point again, which would fail if the first playback had
  // removed points from the shared buffer.
  EXPECT_NEAR(vx::Camera()->ScriptPosition.x, 0.0f, 0.01f);
  for (int i = 0; i < 5; ++i) vx::UpdateCameraScript(0.1f);
  EXPECT_NEAR(vx::Camera()->ScriptPosition.x, 50.0f, 0.01f);
  EXPECT_EQ(vx::EditScripts().Cameras.Items[1].Camera.Points.Count, 3);
  ASSERT_EQ(vx::EditScripts().Cameras.Items[0].Camera.Points.Items->size(), 3u);
}

TEST_F(Scripts, CameraWithoutPointsOrTargetEndsQuietly) {
  host.files["cameras/empty.camera"] = "{\n time 0,2\n camera_spline\n {\n }\n}\n";
  Load("player\n{\nspawn\n{\nstartcam empty\nstartcam absent\n}\n}\n");
  ASSERT_EQ(vx::EditScripts().Cameras.Count, 1);
  // A camera file that is not found adds no script, and its command keeps the index -1 as a mark
  // that there is nothing to start.
  EXPECT_EQ(Block(0, 0).Commands[1].Index1, -1);
  vx::StartSpawnEvents(true);
  vx::UpdateCameraScript(0.0f);
  EXPECT_TRUE(host.Logged("Error: No Target"));
  // These 0.4 s exceed the script's 0.2 s, so it has to end even though it never had a path to
  // follow.
  for (int i = 0; i < 4; ++i) vx::UpdateCameraScript(0.1f);
  EXPECT_FALSE(vx::Camera()->Scripted);
  // With no target there is no direction to look in, and the pitch computed from that must still
  // be a number.
  EXPECT_FALSE(std::isnan(vx::Camera()->ScriptPitch));
}

TEST_F(Scripts, LetterboxSlidesInAndOut) {
  vx::TLetterbox box;
  box.State = vx::kLetterboxSlidingIn;
  float bar = 0.0f, alpha = 0.0f;
  // The slide lasts 1500 ms and the step is 0.75 s, so it is half done: alpha 0.5 and a bar of 30,
  // half of the full 60, which is an eighth of the 480 high screen.
  ASSERT_TRUE(vx::StepLetterbox(box, 1500, 0.75f, 480.0f, bar, alpha));
  EXPECT_FLOAT_EQ(alpha, 0.5f);
  EXPECT_FLOAT_EQ(bar, 30.0f);
  ASSERT_TRUE(vx::StepLetterbox(box, 1500, 0.75f, 480.0f, bar, alpha));
  EXPECT_EQ(box.State, vx::kLetterboxShown);
  EXPECT_FLOAT_EQ(bar, 60.0f);
  box.State = vx::kLetterboxSlidingOut;
  // The slide out starts its own clock: 1.0 s is still within 1.5 s, and only the second step, at
  // 2.0 s, ends it. Time left over from the slide in would have ended it here already.
  ASSERT_TRUE(vx::StepLetterbox(box, 1500, 1.0f, 480.0f, bar, alpha));
  EXPECT_FALSE(vx::StepLetterbox(box, 1500, 1.0f, 480.0f, bar, alpha));
  EXPECT_EQ(box.State, vx::kLetterboxNone);
}

}  // namespace
