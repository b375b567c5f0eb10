// The loading progress values and their report (see loading_progress.h).
#include "engine/world/loading_progress.h"

#include "engine/world/world_host.h"

namespace vx {

namespace {

TLoadingProgress progress;

}  // namespace

const TLoadingProgress& LoadingProgress() { return progress; }

void SetLoadingMessage(const std::string& message) { progress.message = message; }

void ReportLoadingProgress(float percent) {
  progress.percent = percent;
  WorldHost().ShowLoadingProgress(percent);
}

}  // namespace vx
