// The world layer's host (see world_host.h).
#include "engine/world/world_host.h"

namespace vx {

namespace {

TWorldHost gNeutral;
TWorldHost* gHost = &gNeutral;

}  // namespace

TWorldHost& WorldHost() { return *gHost; }

void SetWorldHost(TWorldHost* host) { gHost = host ? host : &gNeutral; }

}  // namespace vx
