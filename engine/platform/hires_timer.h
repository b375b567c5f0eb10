// The frame timer.
//
// `THiResTimer` measures the time between ticks with the high-resolution
// counter. `frameTime` (seconds) scales every movement and animation step;
// `elapsed` (seconds since creation) drives periodic shader effects.
#pragma once

#include <cstdint>
#include <memory>

namespace vx {

class THiResTimer {
 public:
  THiResTimer();

  // Advances by the time since the previous tick; returns the frame count.
  int32_t Tick();
  // 1 / frame time rounded half to even; 0 while no time has passed.
  int32_t FramesPerSecond() const;

  int32_t frames = 0;
  int64_t frequency = 0;
  int64_t lastCount = 0;
  double elapsed = 0.0;
  double frameTime = 0.0;
  // When above zero, every tick advances by exactly this many seconds
  // instead of the measured time: pictures that must not depend on speed.
  double fixedStep = 0.0;
};

// The engine's frame timer; nullptr before StartTimer and after StopTimer.
THiResTimer* Timer();
void StartTimer();
void StopTimer();
// Puts `timer` in the engine timer's place and returns the one it replaces
// (a test that steps its own timer).
std::unique_ptr<THiResTimer> ReplaceTimer(std::unique_ptr<THiResTimer> timer);

}  // namespace vx
