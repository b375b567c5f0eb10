// The console layer's host (see console_host.h).
#include "engine/console/console_host.h"

namespace vx {

namespace {

TConsoleHost gNeutral;
TConsoleHost* gHost = &gNeutral;

}  // namespace

TConsoleHost& ConsoleHost() { return *gHost; }

void SetConsoleHost(TConsoleHost* host) { gHost = host ? host : &gNeutral; }

}  // namespace vx
