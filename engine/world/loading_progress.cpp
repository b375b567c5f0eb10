// The loading progress values and their report (see loading_progress.h).
#include "engine/world/loading_progress.h"

namespace vx {

TLoadingProgress LoadingProgress;

void ReportLoadingProgress(float percent) {
  LoadingProgress.percent = percent;
  if (LoadingProgress.draw) LoadingProgress.draw(percent);
}

}  // namespace vx
