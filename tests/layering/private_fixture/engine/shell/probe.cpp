// Another folder's private header: the check must report this file.
#include "engine/world/probe_local.h"
