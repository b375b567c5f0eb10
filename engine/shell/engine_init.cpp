// Engine initialisation, the command line, the game description and the
// shut-down.
//
// The order of InitEngine is the order every later subsystem relies on; a
// step whose subsystem does not exist yet is a marked seam, not a gap.
#include "engine/shell/engine_init.h"

#include <cctype>

#include "engine/common/text.h"
#include "engine/console/console.h"
#include "engine/effects/effects.h"
#include "engine/materials/shader_manager.h"
#include "engine/world/sky.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/common/log.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/level_change.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"

namespace vx {


float ClearColour[4] = {40.0f / 255.0f, 111.0f / 255.0f, 162.0f / 255.0f, 1.0f};
TMapChangeStuff PendingMapChange;

namespace {

// Splits off the next word: leading blanks and tabs are skipped, and a word
// ends at the first blank outside double quotes.
std::string NextWord(const std::string& line, size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  std::string word;
  bool quoted = false;
  for (; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) break;
    word += c;
  }
  return word;
}


void LogSystemInfo() {
  const gl::GLInfo& info = gl::Info();
  EngineLog("--- System Info ---");
  EngineLog("Vendor: " + info.vendor);
  EngineLog("Renderer: " + info.renderer);
  EngineLog("GLVersion: " + info.version);
  EngineLog("");
  EngineLog("GLExtentions:");
  std::string block = info.extensions;
  for (char& c : block)
    if (c == ' ') c = '\n';
  if (Console) Console->PrintBlock(block);
}

}  // namespace

void RequestMapChange(const std::string& name) {
  PendingMapChange = TMapChangeStuff{};
  PendingMapChange.mapName = name;
  PendingMapChange.pending = true;
}

void ReadGameInfo() {
  const std::string keptIntro = GameInfo.introCinematic;
  GameInfo = TGameInfo{};
  GameInfo.introCinematic = keptIntro;
  BasedOnFolder.clear();
  const std::string path = FindGameFile("/liblist.gam");
  if (path.empty()) return;
  std::vector<uint8_t> bytes;
  if (!ReadGameFile(path, bytes)) return;
  IniFile ini;
  if (!ini.LoadFromMemory(std::string(bytes.begin(), bytes.end()))) return;
  GameInfo.gameName = ini.ReadString("Main", "Game", "");
  GameInfo.gameType = ini.ReadInteger("Main", "Type", 1);
  BasedOnFolder = ini.ReadString("Main", "Based", "");
  GameInfo.mainMenu = ini.ReadString("Main", "MainMenu", "Main");
  GameInfo.inGameMenu = ini.ReadString("Main", "InGameMenu", "Ingame_Main");
  GameInfo.cursor = ini.ReadString("Main", "Cursor", "");
  GameInfo.introLevel = ini.ReadString("Main", "IntroLevel", "");
  GameInfo.introCinematic = ini.ReadString("Main", "IntroRoq", GameInfo.introCinematic);
}

void ParseCommandLine(const std::string& line) {
  size_t pos = 0;
  while (pos < line.size()) {
    const std::string word = Lower(NextWord(line, pos));
    if (word.empty()) break;
    if (word == "-game") {
      const std::string value = NextWord(line, pos);
      if (GameFolderExists(value)) {
        GameFolder = value;
        OnGameFolderChosen();
      }
    } else if (word == "-map") {
      std::string value = NextWord(line, pos);
      std::string unquoted;
      for (char c : value)
        if (c != '"') unquoted += c;
      const std::string name = WithoutExtension(unquoted);
      if (!name.empty() && !FindGameFile("/maps/" + name + ".bsp").empty()) RequestMapChange(name);
    }
  }
}

void InitEngine(const std::string& baseFolder, const std::string& gameName,
                const std::string& commandLine) {
  BaseFolder = baseFolder;
  GameFolder = gameName;
  ParseCommandLine(commandLine);

  std::string error;
  if (!gl::BindGLEntryPoints(error)) EngineLog(error);
  LoadConsoleTexture();
  OnWindowResized();
  LogSystemInfo();
  if (Console) Console->SaveLog(BaseFolder + "/GLOutput.txt");

  ReadGameInfo();
  RegisterVariables();
  EngineLog("");
  EngineLog("Game: " + (GameInfo.gameName.empty() ? std::string("Main") : GameInfo.gameName));

  Camera = std::make_unique<TCamera>(Vec3{0.0f, 0.0f, 100.0f}, 0.0f, kRunSpeed, 2000.0f, 500.0f);
  // The sound engine is created here.
  ResetLevelState();
  SkyBox = std::make_unique<TSkyBox>();
  // Fonts and sound scripts are created here as their subsystems arrive.
  // Both shader managers for the game folder, with the console's shaders.
  CreateShaderManagers();
  Timer = std::make_unique<THiResTimer>();
  EngineInitialised = true;
  // View frustum, interface shaders, menus, entity classes and commands.
  RegisterCommands();
  EffectsHooks() = {[] {
                      ResetLevelState();
                      if (Camera) Camera->ViewerMode = true;
                    },
                    UpdateWorldActive};
  // Subsystems that joined through the hook registry start here, in the
  // order they registered.
  RunStartupHooks();

  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glEnable(GL_POLYGON_OFFSET_POINT);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (glClientActiveTexture) glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);

  Timer->Tick();
}

void ShutdownEngine() {
  // Sounds, models and particles are released here as their subsystems
  // arrive (their shut-down hooks, in reverse order of registration); then
  // the objects in the order they were made.
  RunShutdownHooks();
  ResetLevelState();
  Camera.reset();
  SkyBox.reset();
  LevelSky.reset();
  ReleaseShaderManagers();
  Timer.reset();
  DestroyConsole();
  Level.reset();
  MapLoaded = false;
  ClearCommandsAndSaveVariables();
  EngineInitialised = false;
}

}  // namespace vx
