// The loading progress values and their report (see loading_progress.h).
#include "engine/world/loading_progress.h"

namespace vx {

namespace {

TLoadingProgress progress;

}  // namespace

const TLoadingProgress& LoadingProgress() { return progress; }

void SetLoadingMessage(const std::string& message) { progress.message = message; }

void SetLoadingScreen(void (*draw)(float percent)) { progress.draw = draw; }

void ReportLoadingProgress(float percent) {
  progress.percent = percent;
  if (progress.draw) progress.draw(percent);
}

}  // namespace vx
