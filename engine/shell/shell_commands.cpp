// The shell's commands: the level, the player, the window, the game folder
// and quitting (see shell_commands.h).
#include "engine/shell/shell_commands.h"

#include <cctype>
#include <ctime>

#include "engine/common/text.h"
#include "engine/common/commands.h"
#include "engine/common/log.h"
#include "engine/console/console.h"
#include "engine/console/console_commands.h"
#include "engine/common/cvars.h"
#include "engine/console/cvars_file.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/platform.h"
#include "engine/platform/display_settings.h"
#include "engine/shell/engine_state.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_change.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"
#include "engine/shell/screenshot.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

void CmdPos(const TCommandArgs& args) {
  if (args.HasArgument()) {
    EngineLog(
        "pos takes no arguments: it puts the player back at the start; setviewpos <x> <y> "
        "<z> [yaw] puts the player at a position");
    return;
  }
  ResetPlayerToStart();
}

void CmdQuit(const TCommandArgs& args) {
  KillGLWindow(DisplaySettings().fullScreen);
  SaveVariables();
  platform::PostQuit();
}

// How far from a player inside a solid "noclip" looks for room.
constexpr float kNoclipFreeReach = 128.0f;

void CmdNoclip(const TCommandArgs& args) {
  // Collision back on inside a brush would hold the player there for good:
  // the player goes to the nearest free spot, or flying stays on.
  if (!World().collisionOn && World().mapLoaded && Camera()) {
    const Vec3 extents{PlayerMotion().size.x, PlayerMotion().size.y, PlayerMotion().size.z};
    Vec3 free;
    if (!FindFreeSpot(Camera()->Position, extents, kNoclipFreeReach, free)) {
      EngineLog("Noclip stays ON: no room for the player within " +
                std::to_string(static_cast<int>(kNoclipFreeReach)) + " units");
      return;
    }
    Camera()->Position = free;
    Camera()->Velocity = {};
    StopFalling();
  }
  SetCollisionOn(!World().collisionOn);
  EngineLog(World().collisionOn ? "Noclip OFF" : "Noclip ON");
}

void CmdMap(const TCommandArgs& args) {
  if (LevelChange().pending.pending) return;
  if (!args.HasArgument()) {
    EngineLog("   Current Map: " +
              (World().mapLoaded ? World().currentMapName : std::string("None")));
    return;
  }
  const std::string& name = args.Word1();
  if (!FindGameFile("/maps/" + name + ".bsp").empty()) {
    RequestMapChange(name);
    return;
  }
  const std::string textMap = FindGameFile("/maps/game/" + name + ".map");
  if (textMap.empty()) {
    Log(LogLevel::kError, "shell", name + " doesn`t exist");
    EngineLog("Type maps to list the levels of the game folders.");
    return;
  }
  RequestMapChange(name);
  EditLevelChange().pending.mapFile = textMap;
  EditLevelChange().pending.isMapFile = true;
}

void CmdCollision(const TCommandArgs& args) {
  bool on = World().collisionOn;
  if (SwitchCommand(args, on, "Collision")) SetCollisionOn(on);
}

void CmdShaders(const TCommandArgs& args) {
  // Shader rendering is on while Cg_SimpleRender is false.
  if (args.HasArgument()) {
    bool on = false;
    if (!ParseSwitch(args.Word1(), on)) {
      PrintBadInput(args.Word1());
      return;
    }
    Cvars().SetVariableByIndex(Cg_SimpleRender, on ? "0" : "-1");
    return;
  }
  const bool simple = !Cvars().GetBool(Cg_SimpleRender);
  Cvars().SetVariableByIndex(Cg_SimpleRender, simple ? "-1" : "0");
  EngineLog(std::string("   Shaders ") + OnOff(!simple));
}

void CmdWireframe(const TCommandArgs& args) {
  bool wireframe = World().wireframe;
  if (!SwitchCommand(args, wireframe, "WireFrame")) return;
  SetWireframe(wireframe);
  glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void VolumeCommand(const TCommandArgs& args, uint8_t volume, void (*setVolume)(uint8_t),
                   const std::string& label) {
  if (!args.HasArgument()) {
    EngineLog("   " + label + " = " + std::to_string(volume));
    return;
  }
  int value = 0;
  if (!ParseInteger(args.Word1(), value)) {
    PrintBadInput(args.Word1());
    return;
  }
  // A volume the byte cannot hold is refused rather than wrapped (300 would
  // have become 44).
  if (value < 0 || value > 255) {
    EngineLog("   " + label + ": " + args.Word1() + " is out of range, 0 to 255 (stays " +
              std::to_string(volume) + ")");
    return;
  }
  setVolume(static_cast<uint8_t>(value));
}

void CmdMusicVol(const TCommandArgs& args) {
  VolumeCommand(args, SoundVolumes().music, SetMusicVolume, "Music Vol");
}

void CmdFxVol(const TCommandArgs& args) {
  VolumeCommand(args, SoundVolumes().fx, SetFxVolume, "FX Vol");
}

void CmdScreenshot(const TCommandArgs&) { RequestScreenshot(); }

// A top-down picture of the level from height h (the argument, 3000 by
// default) with a far plane of 2 h, without sky and collision; everything
// it changes is put back afterwards.
void CmdMakeOverview(const TCommandArgs& args) {
  if (!World().mapLoaded || !Camera()) {
    EngineLog("No map open");
    return;
  }
  const std::string renderSky = Cvars().At(Cg_RenderSky).value;
  // From the overview height every surface lies beyond the level's fog
  // distance, so with fog the picture would be fog colour only.
  const std::string fog = Cvars().At(Cg_Fog).value;
  const bool collision = World().collisionOn;
  Cvars().SetVariableByIndex(Cg_RenderSky, "FALSE");
  Cvars().SetVariableByIndex(Cg_Fog, "FALSE");
  SetCollisionOn(false);
  TCamera& camera = *Camera();
  const float height = camera.Position.y, pitch = camera.Pitch, yaw = camera.Yaw;
  float h = 3000.0f;
  if (args.HasArgument() && !TryTextToNumber(args.Word1(), h)) h = 3000.0f;
  camera.Position.y = h;
  camera.Pitch = 90.0f;
  camera.Yaw = 0.0f;
  const float farPlane = Window().farPlane;
  SetFarPlane(h * 2.0f);

  if (Console()) {
    Console()->open = false;
    Console()->sliding = false;
  }
  ResizeGLScene(Window().width, Window().height);
  ClearFrameBuffers();
  RenderFrame();
  TakeScreenshot();

  if (Console()) Console()->open = true;
  Cvars().SetVariableByIndex(Cg_RenderSky, renderSky);
  Cvars().SetVariableByIndex(Cg_Fog, fog);
  SetCollisionOn(collision);
  camera.Position.y = height;
  camera.Pitch = pitch;
  camera.Yaw = yaw;
  SetFarPlane(farPlane);
  ResizeGLScene(Window().width, Window().height);
}

void CmdGame(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("Usage: Game <Folder>");
    return;
  }
  // A folder name may hold blanks: the whole rest of the line names it.
  const std::string name = args.GetArgs();
  const std::string problem = GameFolderProblem(name);
  if (!problem.empty()) {
    Log(LogLevel::kError, "shell", problem + "; the game stays " + GameFolderName());
    return;
  }
  ChangeGame(name);
}

void CmdCloseMap(const TCommandArgs& args) { CloseMap(); }

// The menus' way out of a game ("exec disconnect"): the level closes and,
// with nothing else running, the main menu opens.
void CmdDisconnect(const TCommandArgs&) {
  if (World().mapLoaded) CloseMap();
}

// Every level the game folders hold, loose or in archives, several to a line.
void CmdMaps(const TCommandArgs& args) {
  constexpr size_t kPerLine = 6;
  const std::vector<std::string> levels = ListGameLevels();
  if (levels.empty()) {
    LogNoGameData();
    return;
  }
  EngineLog("Levels (" + std::to_string(levels.size()) + "), load one with map <name>:");
  std::string line;
  for (size_t i = 0; i < levels.size(); ++i) {
    line += (line.empty() ? "" : "  ") + levels[i];
    if ((i + 1) % kPerLine == 0 || i + 1 == levels.size()) {
      EngineLog("  " + line);
      line.clear();
    }
  }
}

void CmdUIScript(const TCommandArgs& args) {
  if (!args.HasArgument()) return;
  if (args.Word1() == "quit") {
    CmdQuit(args);
    return;
  }
  Log(LogLevel::kWarning, "shell", "Unknown UIScript Command: " + args.Word1());
}

}  // namespace

void RegisterShellCommands() {
  Commands().RegisterCommand("pos", "Re-Positions Player", CmdPos);
  Commands().RegisterCommand("quit", "Quits To Windows", CmdQuit);
  Commands().RegisterCommand("noclip", "Turns Collisions On And Off", CmdNoclip);
  Commands().RegisterCommand("map", "Changes Map", CmdMap);
  Commands().RegisterCommand("spmap", "Changes Map(RTCW Compatibility)", CmdMap);
  Commands().RegisterCommand("collision", "Turns Collisions On And Off", CmdCollision);
  Commands().RegisterCommand("shaders", "Turns Shaders On And Off", CmdShaders);
  Commands().RegisterCommand("wireframe", "Turns WireFrames On And Off", CmdWireframe);
  Commands().RegisterCommand("musicvol", "Sets Music Volume", CmdMusicVol);
  Commands().RegisterCommand("fxvol", "Sets FX Volume", CmdFxVol);
  Commands().RegisterCommand("screenshot", "Saves a screenshot to a jpg file", CmdScreenshot);
  Commands().RegisterCommand("makeoverview", "Creates Overview", CmdMakeOverview);
  Commands().RegisterCommand("game", "Sets the mod folder", CmdGame);
  Commands().RegisterCommand("closemap", "Close current map", CmdCloseMap);
  Commands().RegisterCommand("uiscript", "Used by menus", CmdUIScript);
  Commands().RegisterCommand("maps", "Lists the levels of the game folders", CmdMaps);
  Commands().RegisterCommand("disconnect", "Leaves the level for the main menu", CmdDisconnect);
}

}  // namespace vx
