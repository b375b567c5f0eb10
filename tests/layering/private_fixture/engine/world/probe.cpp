// Same folder: allowed.
#include "engine/world/probe_local.h"
