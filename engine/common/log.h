// The engine's one way to write a log line.
//
// Every subsystem logs through these functions; none of them knows the
// console. The console attaches itself as the log's store when it is
// created (`TLogSinks::print`, `printOnce`) and detaches when it is freed;
// the shell attaches the mirrors (console window, terminal) at start-up.
// Until a store is attached a line goes to the mirrors only, and without
// mirrors to standard output, so tools and tests that call a loader
// directly still see what it says.
//
// A line keeps its text exactly; the level and the subsystem tag travel
// with it to the sinks (for filtering and tests) and are not printed.
#pragma once

#include <string>
#include <string_view>

namespace vx {

enum class LogLevel : unsigned char { kInfo, kWarning, kError };

struct TLogSinks {
  // The console's log: stores "   " + text and mirrors it itself.
  void (*print)(const std::string& text) = nullptr;
  // The console's print-once form for per-frame errors.
  void (*printOnce)(const std::string& text) = nullptr;
  // The mirrors of a line ("   " + text) while no console is attached.
  void (*mirror)(const std::string& line) = nullptr;
  // Sees every line with its level and tag before it is stored (tests).
  void (*observer)(LogLevel level, std::string_view tag, const std::string& text) = nullptr;
};

// The sinks, owned by the log. A test resets them with `LogSinks() = {}`.
TLogSinks& LogSinks();

// True while the console is attached (per-frame errors are dropped before).
bool LogHasConsole();

void Log(LogLevel level, std::string_view tag, const std::string& text);
// An untagged informational line.
inline void EngineLog(const std::string& text) { Log(LogLevel::kInfo, {}, text); }
// A per-frame error: stored unless the newest console line equals it
// (letter case ignored); dropped while no console is attached.
void PrintOnce(std::string_view tag, const std::string& text);

}  // namespace vx
