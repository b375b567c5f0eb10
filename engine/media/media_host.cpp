// The media layer's host (see media_host.h).
#include "engine/media/media_host.h"

namespace vx {

namespace {

TMediaHost gNeutral;
TMediaHost* gHost = &gNeutral;

}  // namespace

TMediaHost& MediaHost() { return *gHost; }

void SetMediaHost(TMediaHost* host) { gHost = host ? host : &gNeutral; }

}  // namespace vx
