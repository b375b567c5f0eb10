// The effects commands (see effects_commands.h).
#include "engine/effects/effects_commands.h"

#include <string>

#include "engine/common/commands.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"

namespace vx {

namespace {

void CmdAddParticles(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("   Usage: AddParticles <Name>");
    return;
  }
  if (FindFirstGameFile(
          {args.GetArgs() + ".particles", "/scripts/particles/" + args.Word1() + ".particles"})
          .empty()) {
    EngineLog("   Error: Particle File " + args.Word1() + ".particles Not Found");
    return;
  }
  EngineLog("Particle systems are not available yet");
}

void CmdDestroyParticles(const TCommandArgs& args) {
  EngineLog("Particle systems are not available yet");
}

// "add3ds" and "addmd3": the usage line, the model file lookup, then the
// model lists (not built yet).
void AddModelCommand(const TCommandArgs& args, const std::string& usage, const std::string& extension,
                     const std::string& unavailable) {
  if (!args.HasArgument()) {
    EngineLog(usage);
    return;
  }
  const std::string name = args.GetArgs();
  if (FindFirstGameFile({name + extension, "/models/" + name + extension}).empty()) {
    EngineLog("   File " + name + extension + " Not Found");
    return;
  }
  EngineLog(unavailable);
}

void CmdAdd3ds(const TCommandArgs& args) {
  AddModelCommand(args, "   Usage Add3ds <3ds Filename> ", ".3ds",
                  "3DS models are not available yet");
}

void CmdDestroy3ds(const TCommandArgs& args) { EngineLog("3DS models are not available yet"); }

void CmdAddMD3(const TCommandArgs& args) {
  AddModelCommand(args, "   Usage AddMD3 <MD3 Filename> ", ".md3",
                  "MD3 models are not available yet");
}

void CmdDestroyMD3(const TCommandArgs& args) { EngineLog("MD3 models are not available yet"); }

}  // namespace

void RegisterEffectsCommands() {
  Commands.RegisterCommand("addparticles", "Add Particle system", CmdAddParticles);
  Commands.RegisterCommand("destroyparticles", "Destroys all particle systems", CmdDestroyParticles);
  Commands.RegisterCommand("add3ds", "Adds a 3ds model", CmdAdd3ds);
  Commands.RegisterCommand("destroy3ds", "Destroys all 3ds models", CmdDestroy3ds);
  Commands.RegisterCommand("addmd3", "Adds a MD3 to the world", CmdAddMD3);
  Commands.RegisterCommand("destroymd3", "Destroys MD3`s", CmdDestroyMD3);
}

}  // namespace vx
