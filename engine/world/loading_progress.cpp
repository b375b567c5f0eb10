// The loading progress values (see loading_progress.h). Their consumer,
// ReportLoadingProgress, is the loading screen of the level change.
#include "engine/world/loading_progress.h"

namespace vx {

std::string LoadingMessage;
float LoadingPercent = 0.0f;

}  // namespace vx
