// The console command table.
//
// The first word of a console line is looked up here, ignoring letter
// case; the first entry of that name runs its handler with the console,
// which holds the line's words (word 0 is the command). Handlers report
// their own errors through the console and leave the engine unchanged on a
// bad argument. The table is filled once at engine initialisation, in the
// order the "help" listing shows, and emptied at shut-down.
#pragma once

#include <string>
#include <vector>

namespace vx {

class TConsole;

using TCommandHandler = void (*)(TConsole& console);

struct TConsoleCommand {
  std::string name;
  std::string help;
  TCommandHandler handler = nullptr;
};

struct TCCVAR {
  TConsoleCommand command;
};

class TCCVARSYSTEM {
 public:
  void ClearCommands();
  // Duplicates are allowed; the first one wins at lookup.
  void RegisterCommand(const std::string& name, const std::string& help, TCommandHandler handler);
  // Runs the first command named `word` (letter case ignored); false when
  // there is none.
  bool RunCommand(const std::string& word, TConsole& console) const;
  void RegisterEngineCommands();

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const TCCVAR& At(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  std::vector<TCCVAR> entries_;
};

extern TCCVARSYSTEM Commands;

}  // namespace vx
