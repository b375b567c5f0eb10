// The engine's one way to write a log line.
//
// Every subsystem logs through these functions; none of them knows the
// console. Where a line goes is the common layer's host's (common_host.h):
// the shell's stores it in the console while one exists and else mirrors it
// (console window, terminal); the neutral host writes it to standard output,
// so tools and tests that call a loader directly still see what it says.
//
// A line keeps its text exactly; the level and the subsystem tag travel
// with it to the host (for filtering and tests) and are not printed.
#pragma once

#include <string>
#include <string_view>

namespace vx {

enum class LogLevel : unsigned char { kInfo, kWarning, kError };

// True while the console is attached (per-frame errors are dropped before).
bool LogHasConsole();

void Log(LogLevel level, std::string_view tag, const std::string& text);
// An untagged informational line.
inline void EngineLog(const std::string& text) { Log(LogLevel::kInfo, {}, text); }
// A per-frame error: stored unless the newest console line equals it
// (letter case ignored); dropped while no console is attached.
void PrintOnce(std::string_view tag, const std::string& text);

}  // namespace vx
