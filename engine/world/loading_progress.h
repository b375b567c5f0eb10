// What the level loader tells the loading screen while it works.
//
// The loader publishes a stage text with `SetLoadingMessage` and then calls
// `ReportLoadingProgress` with the share of the level read so far, at every
// stage and now and then inside long stages; the last call has 100 and the
// message "Finished". `ReportLoadingProgress` keeps the percentage and
// hands it to the world's host (`TWorldHost::ShowLoadingProgress`): while the
// shell's level change shows its loading screen, that draws the progress bar
// and the message; a load without a screen (tests, tools) only stores them.
#pragma once

#include <string>

namespace vx {

struct TLoadingProgress {
  std::string message;   // the current stage, e.g. "Loading Faces"
  float percent = 0.0f;  // 0..100, the value last reported
};

const TLoadingProgress& LoadingProgress();

void SetLoadingMessage(const std::string& message);

void ReportLoadingProgress(float percent);

}  // namespace vx
