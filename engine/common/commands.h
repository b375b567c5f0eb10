// The console command table.
//
// The first word of a console line is looked up here, ignoring letter
// case; the first entry of that name runs its handler with the line's words
// (word 0 is the command). Handlers write through the log (log.h) and
// report their own errors, leaving the engine unchanged on a bad argument.
//
// Each subsystem registers the commands it serves from its own registration
// function (ARCHITECTURE.md). Whatever the order of registration, the table
// keeps the engine's 32 commands in the order the "help" listing shows
// (`kCommandOrder`); other names follow in registration order. The shell
// fills the table at engine initialisation and empties it at shut-down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The words of the line being executed.
struct TCommandArgs {
  std::vector<std::string> words;

  bool HasArgument() const { return words.size() > 1; }
  const std::string& Word1() const { return words[1]; }
  // Words 1..n joined with single blanks.
  std::string GetArgs() const;
};

using TCommandHandler = void (*)(const TCommandArgs& args);

struct TConsoleCommand {
  std::string name;
  std::string help;
  TCommandHandler handler = nullptr;
  std::string usage;  // "map <level>": the arguments, for "help <command>"
};

struct TCCVAR {
  TConsoleCommand command;
};

// The engine's commands in table order (lower case).
extern const std::vector<std::string_view> kCommandOrder;

class TCCVARSYSTEM {
 public:
  void ClearCommands();
  // Duplicates are allowed; the first one wins at lookup.
  void RegisterCommand(const std::string& name, const std::string& help, TCommandHandler handler);
  // Runs the first command named `args.words[0]` (letter case ignored);
  // false when there is none.
  bool RunCommand(const TCommandArgs& args) const;
  // The first command of that name (letter case ignored); null when none.
  const TConsoleCommand* Find(const std::string& name) const;
  // Sets the usage line of every command of that name.
  void SetUsage(const std::string& name, const std::string& usage);

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const TCCVAR& At(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  std::vector<TCCVAR> entries_;
};

// The command table, filled by each subsystem's Register*Commands.
TCCVARSYSTEM& Commands();

}  // namespace vx
