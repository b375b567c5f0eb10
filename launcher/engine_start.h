// Starting the engine from the launcher.
//
// The engine gets an argument vector, never a command line for a shell, so
// a game or level named with blanks, quotes, ';', "$()" or a leading '-'
// reaches it as one argument and runs nothing. It starts in the launcher's
// folder with standard input closed (the launcher's terminal, if any, stays
// the launcher's). The launcher does not wait for it; `ReapChildren`, called
// from the launcher's loop, collects engines that have ended so none is left
// a zombie.
#pragma once

#include <string>
#include <vector>

namespace vx::launcher {

struct StartResult {
  bool ok = false;
  int pid = -1;
  std::string error;  // "Launch error #<errno>: <reason>" when not ok
};

// The arguments after the program name: "-game" game, and "-map" level when
// a level is chosen.
std::vector<std::string> EngineArguments(const std::string& game, const std::string& level);

// Starts `folder`/`program` with `arguments` in `workingFolder` (empty: in
// `folder`).
StartResult LaunchEngine(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::string& workingFolder = {});

// The reason shown for a start that failed with `errorNumber`.
std::string StartErrorText(int errorNumber, const std::string& program);

// Collects every started engine that has ended; returns how many did.
int ReapChildren();

}  // namespace vx::launcher
