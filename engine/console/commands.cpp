// The console commands and their table.
//
// Commands whose subsystem (level loading, camera, sound, models, particle
// systems, menus, cinematics) has not been built yet check what they can
// (arguments, files) and then say in one line that the feature is not
// available; they change nothing.
#include "engine/console/commands.h"

#include <cctype>
#include <ctime>

#include "engine/common/text.h"
#include "engine/console/console.h"
#include "engine/console/cvars.h"
#include "engine/media/cinematics.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/platform.h"
#include "engine/shell/display_settings.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/file_lookup.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_change.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "engine/shell/screenshot.h"
#include "engine/world/camera.h"

namespace vx {

// Holds the command table and the handlers behind it. RunCommand finds a word in the table and
// calls its handler with the console, from which the handler reads its arguments and to which it
// prints its results. Handlers either act at once on shared engine state, such as the collision
// flag, the variables or the camera, or leave a request, such as a map change or a screenshot, to
// be served after they return. RegisterEngineCommands has to fill the table before a lookup can
// succeed, and its order is also the order of the help listing.
TCCVARSYSTEM Commands;

namespace {

bool HasArgument(const TConsole& console) { return console.Arguments().size() > 1; }
// The index is not checked, so callers test HasArgument first; with the command word alone there
// is no word 1 to refer to.
const std::string& Word1(const TConsole& console) { return console.Arguments()[1]; }

// Switch arguments compare exactly, letter case included.
bool ParseSwitch(const std::string& text, bool& value) {
  // `value` is written only on a match, so a refused word leaves the caller's variable as it was.
  // Lower-case "true" and "on" are both refused.
  if (text == "0" || text == "F" || text == "FALSE") {
    value = false;
    return true;
  }
  if (text == "1" || text == "T" || text == "TRUE") {
    value = true;
    return true;
  }
  return false;
}

void PrintBadInput(TConsole& console, const std::string& argument) {
  console.Print("   Error: " + argument + " not correct input");
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// The common form of "collision", "wireframe" and "smallconsole". True when
// the flag was changed.
bool SwitchCommand(TConsole& console, bool& flag, const std::string& label) {
  // With an argument the flag is set silently; without one it is flipped and the new state is
  // printed.
  if (HasArgument(console)) {
    bool value = false;
    // Parsed into a local first, so a word that is refused never reaches the engine's flag.
    if (!ParseSwitch(Word1(console), value)) {
      PrintBadInput(console, Word1(console));
      return false;
    }
    flag = value;
    // Also true when the word names the state the flag already had; "wireframe" then just sets the
    // same polygon mode again.
    return true;
  }
  flag = !flag;
  console.Print("   " + label + " " + OnOff(flag));
  return true;
}

// The first of `names` that the game-folder lookup finds; "" when none.
std::string FindFirst(const std::vector<std::string>& names) {
  // The order of the list is the priority: the search stops at the first name found.
  for (const std::string& name : names) {
    std::string found = FindGameFile(name);
    if (!found.empty()) return found;
  }
  return "";
}

// ---- handlers ---------------------------------------------------------------

void CmdPos(TConsole& console) { ResetPlayerToStart(); }

void CmdHelp(TConsole& console) {
  // Walks the live table, so names sharing a handler each get their own line.
  for (int32_t i = 0; i < Commands.Count(); ++i) {
    const TConsoleCommand& command = Commands.At(i).command;
    console.Print(Upper(command.name) + " - " + command.help);
  }
}

void CmdClear(TConsole& console) { console.Clear(); }

void CmdQuit(TConsole& console) {
  // All sounds stop here once the sound engine exists.
  KillGLWindow(DisplaySettings.fullScreen);
  Cvars.SaveVariables();
  platform::PostQuit();
}

void CmdNoclip(TConsole& console) {
  // This is the same flag that "collision" switches, so either command undoes the other. The
  // message names the opposite state: collision on means noclip off.
  CollisionOn = !CollisionOn;
  console.Print(CollisionOn ? "Noclip OFF" : "Noclip ON");
}

void CmdMap(TConsole& console) {
  // While a change is waiting, the command does nothing, not even print the current map; a second
  // request could otherwise mix its name with the first one's map file.
  if (PendingMapChange.pending) return;
  if (!HasArgument(console)) {
    console.Print("   Current Map: " + (MapLoaded ? CurrentMapName : std::string("None")));
    return;
  }
  const std::string& name = Word1(console);
  // A compiled level wins over a text map of the same name: "map foo" looks for /maps/foo.bsp and
  // tries /maps/game/foo.map only when that is missing.
  if (!FindGameFile("/maps/" + name + ".bsp").empty()) {
    RequestMapChange(name);
    return;
  }
  const std::string textMap = FindGameFile("/maps/game/" + name + ".map");
  if (textMap.empty()) {
    console.Print(name + " doesn`t exist");
    return;
  }
  RequestMapChange(name);
  // RequestMapChange is given only the name, so the path and the kind of a text map are added to
  // the pending request here, after the call.
  PendingMapChange.mapFile = textMap;
  PendingMapChange.isMapFile = true;
}

void CmdCollision(TConsole& console) { SwitchCommand(console, CollisionOn, "Collision"); }

void CmdShaders(TConsole& console) {
  // Shader rendering is on while Cg_SimpleRender is false.
  if (HasArgument(console)) {
    bool on = false;
    if (!ParseSwitch(Word1(console), on)) {
      PrintBadInput(console, Word1(console));
      return;
    }
    // The variable has the opposite sense of the command: "shaders 1" stores "0" (simple rendering
    // off) and "shaders 0" stores "-1", the text of a true value.
    Cvars.SetVariableByIndex(Cg_SimpleRender, on ? "0" : "-1");
    return;
  }
  // `simple` is the new state, not the present one. With shaders on, the variable is false, so
  // `simple` becomes true, "-1" is stored and "Shaders Off" is printed.
  const bool simple = !Cvars.GetBool(Cg_SimpleRender);
  Cvars.SetVariableByIndex(Cg_SimpleRender, simple ? "-1" : "0");
  console.Print(std::string("   Shaders ") + OnOff(!simple));
}

void CmdWireframe(TConsole& console) {
  // The polygon mode is OpenGL state that outlives the frame, so it is set only when the switch
  // succeeded; after a bad argument both the flag and the mode stay as they were.
  if (SwitchCommand(console, Wireframe, "WireFrame"))
    glPolygonMode(GL_FRONT_AND_BACK, Wireframe ? GL_LINE : GL_FILL);
}

void VolumeCommand(TConsole& console, uint8_t& volume, const std::string& label) {
  if (!HasArgument(console)) {
    // to_string widens the byte to an integer, so a volume of 65 prints as "65" and not as the
    // letter with that code.
    console.Print("   " + label + " = " + std::to_string(volume));
    return;
  }
  int value = 0;
  if (!ParseInteger(Word1(console), value)) {
    PrintBadInput(console, Word1(console));
    return;
  }
  // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255. Text that is no integer
  // has already returned above, leaving the volume alone.
  volume = static_cast<uint8_t>(value);  // the integer modulo 256
}

void CmdMusicVol(TConsole& console) { VolumeCommand(console, MusicVolume, "Music Vol"); }
void CmdFxVol(TConsole& console) { VolumeCommand(console, FxVolume, "FX Vol"); }

// Only raises a flag; no picture is taken inside the handler, unlike in "makeoverview", which
// needs its own frame captured at once.
void CmdScreenshot(TConsole&) { ScreenshotRequested = true; }

void CmdAddParticles(TConsole& console) {
  if (!HasArgument(console)) {
    console.Print("   Usage: AddParticles <Name>");
    return;
  }
  // The file is looked for under the typed name first, then in the particle scripts folder. A hit
  // only decides which message is printed.
  if (FindFirst(
          {console.GetArgs() + ".particles", "/scripts/particles/" + Word1(console) + ".particles"})
          .empty()) {
    console.Print("   Error: Particle File " + Word1(console) + ".particles Not Found");
    return;
  }
  console.Print("Particle systems are not available yet");
}

void CmdDestroyParticles(TConsole& console) {
  console.Print("Particle systems are not available yet");
}

void CmdSetMusic(TConsole& console) {
  if (!HasArgument(console)) {
    console.Print("   Usage SetMusic <Music Filename> ");
    return;
  }
  const std::string name = console.GetArgs();
  const std::vector<std::string> extensions = {".wav", ".mp3", ".ogg"};
  std::string found = FindGameFile(name);
  // The name exactly as typed has been tried already; now each folder is tried with the three
  // extensions. The test at the top of the loop ends the search after a hit from the plain lookup
  // or from an earlier folder.
  for (const char* folder : {"", "/music/", "/sound/music/", "/sound/musical/"}) {
    if (!found.empty()) break;
    found = FindGameFileWithExtensions(folder + name, extensions);
  }
  if (found.empty()) {
    console.Print("   File " + name + " Not Found");
    return;
  }
  console.Print("Music playback is not available yet");
}

// "add3ds" and "addmd3": the usage line, the model file lookup, then the
// model lists (not built yet).
void AddModelCommand(TConsole& console, const std::string& usage, const std::string& extension,
                     const std::string& unavailable) {
  if (!HasArgument(console)) {
    console.Print(usage);
    return;
  }
  const std::string name = console.GetArgs();
  if (FindFirst({name + extension, "/models/" + name + extension}).empty()) {
    console.Print("   File " + name + extension + " Not Found");
    return;
  }
  console.Print(unavailable);
}

void CmdAdd3ds(TConsole& console) {
  AddModelCommand(console, "   Usage Add3ds <3ds Filename> ", ".3ds",
                  "3DS models are not available yet");
}

void CmdDestroy3ds(TConsole& console) { console.Print("3DS models are not available yet"); }

void CmdSmallConsole(TConsole& console) { SwitchCommand(console, SmallConsole, "Small Console"); }

void CmdAddMD3(TConsole& console) {
  AddModelCommand(console, "   Usage AddMD3 <MD3 Filename> ", ".md3",
                  "MD3 models are not available yet");
}

void CmdDestroyMD3(TConsole& console) { console.Print("MD3 models are not available yet"); }

// A top-down picture of the level from height h (the argument, 3000 by
// default) with a far plane of 2 h, without sky and collision; everything
// it changes is put back afterwards.
void CmdMakeOverview(TConsole& console) {
  // The camera is dereferenced below, so a missing one is refused here, before anything has been
  // changed.
  if (!MapLoaded || !Camera) {
    console.Print("No map open");
    return;
  }
  // These are copies, not references: the calls below overwrite the stored values, and the old
  // texts are needed to restore them.
  const std::string renderSky = Cvars.At(Cg_RenderSky).value;
  // From the overview height every surface lies beyond the level's fog
  // distance, so with fog the picture would be fog colour only.
  const std::string fog = Cvars.At(Cg_Fog).value;
  const bool collision = CollisionOn;
  Cvars.SetVariableByIndex(Cg_RenderSky, "FALSE");
  Cvars.SetVariableByIndex(Cg_Fog, "FALSE");
  CollisionOn = false;
  TCamera& camera = *Camera;
  const float height = camera.Position.y, pitch = camera.Pitch, yaw = camera.Yaw;
  float h = 3000.0f;
  // A word that is no number falls back to the default; h is assigned again so that nothing a
  // failed conversion may have left in it is used.
  if (HasArgument(console) && !TryTextToNumber(Word1(console), h)) h = 3000.0f;
  // Only the height changes; x and z stay, so the picture is taken from above the place where the
  // camera stands.
  camera.Position.y = h;
  camera.Pitch = 90.0f;
  camera.Yaw = 0.0f;
  const float farPlane = FarPlane;
  // At the default height of 3000 the far plane is 6000, so the view straight down reaches from y
  // = 3000 to y = -3000, and ground below zero still shows.
  FarPlane = h * 2.0f;

  // Closed for this one frame, so that the console does not cover the picture.
  console.open = false;
  console.sliding = false;
  // The window size is the same as before; the call is here for the new far plane, and the one at
  // the end for the restored one.
  ResizeGLScene(WindowWidth, WindowHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  RenderFrame();
  // Has to stand between the drawing and the restoring below: a screenshot left to a later frame
  // would show the normal view again.
  TakeScreenshot();

  // The console is left open and not sliding, whatever its state was before the command.
  console.open = true;
  Cvars.SetVariableByIndex(Cg_RenderSky, renderSky);
  Cvars.SetVariableByIndex(Cg_Fog, fog);
  CollisionOn = collision;
  camera.Position.y = height;
  camera.Pitch = pitch;
  camera.Yaw = yaw;
  FarPlane = farPlane;
  ResizeGLScene(WindowWidth, WindowHeight);
}

void CmdGame(TConsole& console) {
  if (!HasArgument(console)) {
    console.Print("Usage: Game <Folder>");
    return;
  }
  ChangeGame(Word1(console));
}

void CmdCgList(TConsole& console) {
  for (int32_t i = 0; i < Cvars.Count(); ++i) {
    const TCVAR& var = Cvars.At(i);
    std::string shown = var.value;
    // Only boolean variables holding exactly "0" or "-1" are translated; other texts, and numbers
    // in variables of another kind, are shown as stored.
    if (var.kind == kCVarBool && var.value == "0") shown = "False";
    if (var.kind == kCVarBool && var.value == "-1") shown = "True";
    console.Print(var.name + ": " + shown);
  }
  console.Print(std::to_string(Cvars.Count()) + " CG`s Listed");
}

void CmdTime(TConsole& console) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills the local struct instead of a static one shared by the whole process.
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof(text), "%H:%M:%S", &local);
  console.Print(text);
  std::strftime(text, sizeof(text), "%a, %d %b %Y", &local);
  console.Print(text);
}

void CmdPlayRoq(TConsole& console) {
  // Printed before the argument is checked, so it appears on each call, even one that ends in the
  // usage line.
  console.Print("Warning: PlayRoq is underdevelopment!");
  if (!HasArgument(console)) {
    console.Print("Usage: RoqPlay <Filename>");
    return;
  }
  const std::string path = FindCinematicFile(console.GetArgs());
  if (path.empty()) {
    console.Print("File Not Found");
    return;
  }
  PlayFullScreenCinematic(path, false);
}

void CmdCloseMap(TConsole& console) { CloseMap(); }

void MenuCommand(TConsole& console, const std::string& usage) {
  if (!HasArgument(console)) {
    console.Print(usage);
    return;
  }
  console.Print("Menus are not available yet");
}

void CmdOpenMenu(TConsole& console) { MenuCommand(console, "Usage: OpenMenu <Name>"); }
void CmdCloseMenu(TConsole& console) { MenuCommand(console, "Usage: CloseMenu <Name>"); }

void CmdUIScript(TConsole& console) {
  if (!HasArgument(console)) return;
  // Compared with letter case, unlike command names: "uiscript Quit" ends in the unknown-command
  // message. A match goes through the same handler as the "quit" command, so both shut down alike.
  if (Word1(console) == "quit") {
    CmdQuit(console);
    return;
  }
  console.Print("Unknown UIScript Command: " + Word1(console));
}

}  // namespace

void TCCVARSYSTEM::ClearCommands() { entries_.clear(); }

void TCCVARSYSTEM::RegisterCommand(const std::string& name, const std::string& help,
                                   TCommandHandler handler) {
  entries_.push_back(TCCVAR{TConsoleCommand{name, help, handler}});
}

bool TCCVARSYSTEM::RunCommand(const std::string& word, TConsole& console) const {
  // Both sides are lowered, so a name may be registered in any spelling.
  const std::string wanted = Lower(word);
  for (const TCCVAR& entry : entries_) {
    if (Lower(entry.command.name) != wanted) continue;
    // An entry without a handler still counts as found: nothing runs, but the caller gets true and
    // does not take the word for an unknown command.
    if (entry.command.handler) entry.command.handler(console);
    return true;
  }
  return false;
}

void TCCVARSYSTEM::RegisterEngineCommands() {
  // Entries are appended, so calling this twice without ClearCommands between would double the
  // help listing, while lookups would still stop at the first set. Aliases such as "help" and
  // "cmdlist", "map" and "spmap", or "setmusic" and "music" are separate entries sharing one
  // handler, so a change to that handler affects both names.
  RegisterCommand("pos", "Re-Positions Player", CmdPos);
  RegisterCommand("help", "Displays Command List", CmdHelp);
  RegisterCommand("cmdlist", "Displays Command List", CmdHelp);
  RegisterCommand("clr", "Clears Console", CmdClear);
  RegisterCommand("quit", "Quits To Windows", CmdQuit);
  RegisterCommand("noclip", "Turns Collisions On And Off", CmdNoclip);
  RegisterCommand("map", "Changes Map", CmdMap);
  RegisterCommand("spmap", "Changes Map(RTCW Compatibility)", CmdMap);
  RegisterCommand("collision", "Turns Collisions On And Off", CmdCollision);
  RegisterCommand("shaders", "Turns Shaders On And Off", CmdShaders);
  RegisterCommand("wireframe", "Turns WireFrames On And Off", CmdWireframe);
  RegisterCommand("musicvol", "Sets Music Volume", CmdMusicVol);
  RegisterCommand("fxvol", "Sets FX Volume", CmdFxVol);
  RegisterCommand("screenshot", "Saves a screenshot to a jpg file", CmdScreenshot);
  RegisterCommand("addparticles", "Add Particle system", CmdAddParticles);
  RegisterCommand("destroyparticles", "Destroys all particle systems", CmdDestroyParticles);
  RegisterCommand("setmusic", "Changes music", CmdSetMusic);
  RegisterCommand("music", "Changes music", CmdSetMusic);
  RegisterCommand("add3ds", "Adds a 3ds model", CmdAdd3ds);
  RegisterCommand("destroy3ds", "Destroys all 3ds models", CmdDestroy3ds);
  RegisterCommand("smallconsole", "Toggles small console mode on and off", CmdSmallConsole);
  RegisterCommand("addmd3", "Adds a MD3 to the world", CmdAddMD3);
  RegisterCommand("destroymd3", "Destroys MD3`s", CmdDestroyMD3);
  RegisterCommand("makeoverview", "Creates Overview", CmdMakeOverview);
  RegisterCommand("game", "Sets the mod folder", CmdGame);
  RegisterCommand("cglist", "Display cg`s", CmdCgList);
  RegisterCommand("time", "Display Time", CmdTime);
  RegisterCommand("playroq", "Play a ROQ file", CmdPlayRoq);
  RegisterCommand("closemap", "Close current map", CmdCloseMap);
  RegisterCommand("openmenu", "Opens a menu", CmdOpenMenu);
  RegisterCommand("closemenu", "Close`s a menu", CmdCloseMenu);
  RegisterCommand("uiscript", "Used by menus", CmdUIScript);
}

}  // namespace vx
