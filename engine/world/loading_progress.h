// What the level loader tells the loading screen while it works.
//
// The loader publishes a stage text in `LoadingMessage` and then calls
// `ReportLoadingProgress` with the share of the level read so far, at every
// stage and now and then inside long stages; the last call has 100 and the
// message "Finished". `ReportLoadingProgress` is defined by the level
// change (engine/shell/level_change.cpp): it keeps the percentage and, while
// its loading screen is up, draws the progress bar and the message and swaps
// the buffers; a load without a screen (tests, tools) only stores them.
#pragma once

#include <string>

namespace vx {

extern std::string LoadingMessage;  // the current stage, e.g. "Loading Faces"
extern float LoadingPercent;        // 0..100, the value last reported

// Called on the main thread during a load; `percent` is in 0..100.
void ReportLoadingProgress(float percent);

}  // namespace vx
