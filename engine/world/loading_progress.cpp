// The loading progress values and their report (see loading_progress.h).
#include "engine/world/loading_progress.h"

#include "engine/world/world_host.h"

namespace vx {

TLoadingProgress LoadingProgress;

void ReportLoadingProgress(float percent) {
  LoadingProgress.percent = percent;
  WorldHost().ShowLoadingProgress(percent);
}

}  // namespace vx
