// A probe of the layering (CMakeLists.txt, "Layering.*" tests): built in
// the world layer's include scope, it must fail to compile with the shell
// header and compile without it.
#include "engine/common/vec_math.h"
#include "engine/world/bsp_loader.h"
#ifndef VEXLAR_LAYERING_CONTROL
#include "engine/shell/frame.h"
#endif

int LayeringProbe() { return vx::Level() ? 1 : 0; }
