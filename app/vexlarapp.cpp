// vexlarapp: the engine program.
#include "engine/shell/application.h"

int main(int argc, char** argv) { return vx::RunApplication(argc, argv); }
