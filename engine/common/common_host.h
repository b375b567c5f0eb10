// What the common layer needs from the layers above it: where a log line
// goes. The shell supplies it (shell/common_host_impl.cpp, set by FormCreate);
// every call has a neutral default, so a test host overrides only what it
// watches.
#pragma once

#include <string>
#include <string_view>

#include "engine/common/log.h"

namespace vx {

class TCommonHost {
 public:
  virtual ~TCommonHost() = default;
  // Sees every line with its level and tag before it is stored (tests).
  virtual void Observe(LogLevel level, std::string_view tag, const std::string& text) {}
  // True while a console stores the log (per-frame errors are dropped before).
  virtual bool ConsoleAttached() { return false; }
  // The console's log: stores "   " + text and mirrors it itself. Called
  // only while ConsoleAttached().
  virtual void Print(const std::string& text) {}
  // The console's print-once form for per-frame errors; only while
  // ConsoleAttached().
  virtual void PrintOnce(const std::string& text) {}
  // The mirrors of a line ("   " + text) while no console stores it; the
  // neutral host writes it to standard output, so tools and tests that call
  // a loader directly still see what it says.
  virtual void Mirror(const std::string& line);
};

// The host now: the one set by `SetCommonHost`, else a neutral one (never null).
TCommonHost& CommonHost();
// Sets the host (nullptr: the neutral one). The host is not owned.
void SetCommonHost(TCommonHost* host);

}  // namespace vx
