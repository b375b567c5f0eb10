// The command table (see commands.h).
#include "engine/common/commands.h"

#include <algorithm>

#include "engine/common/text.h"

namespace vx {

// Keeps one table of console commands for the whole process, sorted by each name's place in a
// fixed list, and looks names up by scanning from the front. Registration does the sorting, so
// running and finding can stop at the first match. Usage texts are attached by name afterwards, so
// a command has to be registered before its usage is set.
TCCVARSYSTEM& Commands() {
  static TCCVARSYSTEM table;
  return table;
}

const std::vector<std::string_view> kCommandOrder = {
    "pos",          "help",       "cmdlist",      "clr",
    "quit",         "noclip",     "map",          "spmap",
    "collision",    "shaders",    "wireframe",    "musicvol",
    "fxvol",        "screenshot", "addparticles", "destroyparticles",
    "setmusic",     "music",      "add3ds",       "destroy3ds",
    "smallconsole", "addmd3",     "destroymd3",   "makeoverview",
    "game",         "cglist",     "time",         "playroq",
    "closemap",     "openmenu",   "closemenu",    "uiscript"};

namespace {

// The position of a name in the table order; names outside it come last.
size_t Rank(const std::string& name) {
  // The list is lower case, so the name is lowered first; a name not found gives the list's size,
  // 32, which no listed name reaches.
  const std::string lower = Lower(name);
  const auto it = std::find(kCommandOrder.begin(), kCommandOrder.end(), lower);
  return static_cast<size_t>(it - kCommandOrder.begin());
}

}  // namespace

std::string TCommandArgs::GetArgs() const {
  std::string joined;
  for (size_t i = 1; i < words.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += words[i];
  }
  return joined;
}

void TCCVARSYSTEM::ClearCommands() { entries_.clear(); }

void TCCVARSYSTEM::RegisterCommand(const std::string& name, const std::string& help,
                                   TCommandHandler handler) {
  // After every entry of the same or an earlier rank: registration order
  // decides between equals, so the first registered duplicate still wins.
  const size_t rank = Rank(name);
  // With clr (rank 3), quit (4) and an unlisted name (32) present, map (6) goes in after quit.
  const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const TCCVAR& entry) {
    return Rank(entry.command.name) > rank;
  });
  entries_.insert(at, TCCVAR{TConsoleCommand{name, help, handler, ""}});
}

bool TCCVARSYSTEM::RunCommand(const TCommandArgs& args) const {
  if (args.words.empty()) return false;
  const std::string wanted = Lower(args.words[0]);
  for (const TCCVAR& entry : entries_) {
    if (Lower(entry.command.name) != wanted) continue;
    // An entry without a handler still counts as found: the result is true though nothing ran.
    if (entry.command.handler) entry.command.handler(args);
    return true;
  }
  return false;
}

const TConsoleCommand* TCCVARSYSTEM::Find(const std::string& name) const {
  // The pointer leads into the vector, so it holds only until the next RegisterCommand or
  // ClearCommands.
  for (const TCCVAR& entry : entries_)
    if (SameText(entry.command.name, name)) return &entry.command;
  return nullptr;
}

void TCCVARSYSTEM::SetUsage(const std::string& name, const std::string& usage) {
  for (TCCVAR& entry : entries_)
    if (SameText(entry.command.name, name)) entry.command.usage = usage;
}

}  // namespace vx
