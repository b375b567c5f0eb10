// The effects commands (see effects_commands.h). Without a level loaded the
// add commands enter the model viewer first, which resets the level state.
#include "engine/effects/effects_commands.h"

#include <string>

#include "engine/common/commands.h"
#include "engine/common/log.h"
#include "engine/effects/effects.h"
#include "engine/effects/effects_host.h"
#include "engine/effects/models.h"
#include "engine/effects/models_local.h"
#include "engine/effects/particles.h"
#include "engine/effects/particles_draw.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// The add commands call this once the file has been found, so a mistyped name leaves the current
// state alone, and before the add itself, because entering the viewer resets the level state.
void EnterModelViewerWithoutMap() {
  if (!World().mapLoaded) EffectsHost().EnterModelViewer();
}

void UpdateWorld() { EffectsHost().UpdateWorldActive(); }

// Without a camera the position is the origin, so callers need no null test of their own.
Vec3 CameraPosition() { return Camera() ? Camera()->Position : Vec3{}; }

// Both angles are zeroed first, so they are defined even when there is no camera to ask.
void CameraAngles(float& pitch, float& yaw) {
  pitch = yaw = 0;
  if (Camera()) Camera()->GetViewAngles(pitch, yaw);
}

void CmdAddParticles(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("   Usage: AddParticles <Name>");
    return;
  }
  // Two places are offered, a path built straight from the argument and the particle scripts
  // folder; an empty result means neither had the file.
  const std::string path = FindFirstGameFile(
      {args.GetArgs() + ".particles", "/scripts/particles/" + args.Word1() + ".particles"});
  if (path.empty()) {
    Log(LogLevel::kError, "effects",
        "   Error: Particle File " + args.Word1() + ".particles Not Found");
    return;
  }
  EnterModelViewerWithoutMap();
  // The result is an index into Particles.systems, and a negative one means that no system was
  // made.
  const int32_t system = CreateParticleSystem(path, 250);
  if (system < 0) {
    Log(LogLevel::kError, "effects", "   Error: Couldn`t add particle system");
    return;
  }
  TParticleSystem& s = Particles.systems[system];
  // The map is tested again after the viewer may have been entered: with a map the system starts
  // where the camera stands, without one at the origin.
  const Vec3 at = World().mapLoaded ? CameraPosition() : Vec3{};
  s.Position = {at.x, at.y, at.z};
  s.Active = true;
  UpdateWorld();
}

void CmdDestroyParticles(const TCommandArgs&) {
  ClearParticleSystems();
  EngineLog("   Active particle systems destroyed");
  // The update follows the clear because the world-active rule looks at whether the lists are
  // empty.
  UpdateWorld();
}

// The model file of "add3ds" and "addmd3"; "" after printing why not.
std::string FindModelFile(const TCommandArgs& args, const std::string& usage,
                          const std::string& extension) {
  if (!args.HasArgument()) {
    EngineLog(usage);
    return {};
  }
  const std::string name = args.GetArgs();
  // The extension is appended here, so the name is typed without it: "add3ds crate" offers
  // crate.3ds and /models/crate.3ds.
  const std::string path = FindFirstGameFile({name + extension, "/models/" + name + extension});
  if (path.empty()) Log(LogLevel::kError, "effects", "   File " + name + extension + " Not Found");
  return path;
}

void CmdAdd3ds(const TCommandArgs& args) {
  const std::string path = FindModelFile(args, "   Usage Add3ds <3ds Filename> ", ".3ds");
  if (path.empty()) return;
  EnterModelViewerWithoutMap();
  T3DSEntry& entry = EditModels().models3ds[static_cast<size_t>(Add3DSModel(path))];
  entry.Position = CameraPosition();
  // Pitch goes in unchanged, since the 3DS reader has already turned the vertices from z up to y
  // up.
  CameraAngles(entry.RotationX, entry.RotationY);
  entry.Enabled = true;
  UpdateWorld();
}

void CmdDestroy3ds(const TCommandArgs&) {
  Clear3DSModels();
  EngineLog("   Active 3DS Models destroyed");
  UpdateWorld();
}

void CmdAddMD3(const TCommandArgs& args) {
  const std::string path = FindModelFile(args, "   Usage AddMD3 <MD3 Filename> ", ".md3");
  if (path.empty()) return;
  EnterModelViewerWithoutMap();
  const int32_t index = AddMD3Model(path);
  if (index < 0) return;
  float pitch = 0, yaw = 0;
  CameraAngles(pitch, yaw);
  // MD3 vertices stay z up as stored, so the quarter turn that stands the model upright is part of
  // its rotation: a level view with yaw 30 gives {-90, 30, 0}.
  PlaceMD3Model(index, CameraPosition(), {pitch - 90.0f, yaw, 0.0f});
  // Shaders still waiting to be loaded come in before the rebind below, which is done only for a
  // loaded map.
  if (LevelShaders()) LevelShaders()->LoadRequestedShaders();
  if (World().mapLoaded) RebindLevelShaders();
  UpdateWorld();
}

void CmdDestroyMD3(const TCommandArgs&) {
  ClearMD3Models();
  EngineLog("   Active MD3 Models destroyed");
  UpdateWorld();
}

}  // namespace

// The handlers are local to this file, so this registration is the only way to reach them.
void RegisterEffectsCommands() {
  Commands().RegisterCommand("addparticles", "Add Particle system", CmdAddParticles);
  Commands().RegisterCommand("destroyparticles", "Destroys all particle systems",
                             CmdDestroyParticles);
  Commands().RegisterCommand("add3ds", "Adds a 3ds model", CmdAdd3ds);
  Commands().RegisterCommand("destroy3ds", "Destroys all 3ds models", CmdDestroy3ds);
  Commands().RegisterCommand("addmd3", "Adds a MD3 to the world", CmdAddMD3);
  Commands().RegisterCommand("destroymd3", "Destroys MD3`s", CmdDestroyMD3);
}

}  // namespace vx
