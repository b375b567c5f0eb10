// The frame timer on the platform's performance counter.
#include "engine/platform/hires_timer.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "engine/platform/platform.h"

namespace vx {

namespace {

// Holds the one engine timer and turns the difference between two counter readings into the
// seconds a frame took. Tick must run first in each frame, because FramesPerSecond only reads the
// frameTime that the last Tick left.
std::unique_ptr<THiResTimer> gTimer;

}  // namespace

THiResTimer* Timer() { return gTimer.get(); }
void StartTimer() { gTimer = std::make_unique<THiResTimer>(); }
void StopTimer() { gTimer.reset(); }

std::unique_ptr<THiResTimer> ReplaceTimer(std::unique_ptr<THiResTimer> timer) {
  gTimer.swap(timer);
  return timer;
}

THiResTimer::THiResTimer()
    : frequency(platform::PerformanceFrequency()), lastCount(platform::PerformanceCounter()) {}

int32_t THiResTimer::Tick() {
  const int64_t now = platform::PerformanceCounter();
  if (fixedStep > 0.0) {
    frameTime = fixedStep;
  } else {
    frameTime =
        frequency > 0 ? static_cast<double>(now - lastCount) / static_cast<double>(frequency) : 0.0;
  }
  elapsed += frameTime;
  // Stored in fixed-step mode too, so a later switch to measured time does not count the whole
  // fixed stretch as one frame.
  lastCount = now;
  return ++frames;
}

int32_t THiResTimer::FramesPerSecond() const {
  if (!(frameTime > 0.0)) return 0;
  const double fps = 1.0 / frameTime;
  // Checked before the cast, as converting a double outside int32_t is undefined.
  if (fps >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(std::nearbyint(fps));  // default rounding: half to even
}

}  // namespace vx
