// Engine initialisation, the command line, the game description and the
// shut-down.
//
// The order of InitEngine is the order every later subsystem relies on; a
// step whose subsystem does not exist yet is a marked seam, not a gap.
#include "engine/shell/engine_init.h"

#include <cctype>
#include <fstream>

#include "engine/common/text.h"
#include "engine/console/console.h"
#include "engine/console/bindings.h"
#include "engine/console/console_host.h"
#include "engine/entities/menus.h"
#include "engine/effects/effects_host.h"
#include "engine/materials/shader_manager.h"
#include "engine/world/sky.h"
#include "engine/media/sound_engine.h"
#include "engine/media/cinematics.h"
#include "engine/media/font_list.h"
#include "engine/media/media_host.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/ini_file.h"
#include "engine/common/log.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/hosts.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/frame.h"
#include "engine/shell/level_change.h"
#include "engine/shell/startup_notice.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_host.h"
#include "engine/world/world_render.h"
#include "engine/media/text_system.h"

namespace vx {

namespace {

bool Initialised = false;  // between InitEngine and ShutdownEngine

std::vector<std::string> ExtensionNames();

void LogSystemInfo() {
  const gl::GLInfo& info = gl::Info();
  EngineLog("--- System Info ---");
  EngineLog("Vendor: " + info.vendor);
  EngineLog("Renderer: " + info.renderer);
  EngineLog("GLVersion: " + info.version);
  EngineLog("");
  EngineLog("GLExtentions:");
  EngineLog(std::to_string(ExtensionNames().size()) + " extensions, listed in GLOutput.txt");
}

std::vector<std::string> ExtensionNames() {
  std::vector<std::string> names;
  std::string name;
  for (const char c : gl::Info().extensions + " ") {
    if (c != ' ') {
      name += c;
    } else if (!name.empty()) {
      names.push_back(name);
      name.clear();
    }
  }
  return names;
}

// The start-up log so far, then the extension names four to a line: the
// list is for the file, the console and the terminal only count them.
void SaveGLOutput(const std::string& path) {
  if (!Console()) return;
  Console()->SaveLog(path);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::vector<std::string> names = ExtensionNames();
  for (size_t i = 0; i < names.size(); i += 4) {
    std::string line = "  ";
    for (size_t j = i; j < names.size() && j < i + 4; ++j) line += " " + names[j];
    out << line << '\n';
  }
}

}  // namespace

bool EngineInitialised() { return Initialised; }

void ReadGameInfo() {
  // A fresh description; the intro cinematic carries over.
  TGameInfo info;
  info.introCinematic = GameInfo().introCinematic;
  SetGameInfo(info);
  SetBasedOnFolder("");
  const std::string path = FindGameFile("/liblist.gam");
  if (path.empty()) return;
  std::vector<uint8_t> bytes;
  if (!ReadGameFile(path, bytes)) return;
  IniFile ini;
  if (!ini.LoadFromMemory(std::string(bytes.begin(), bytes.end()))) return;
  info.gameName = ini.ReadString("Main", "Game", "");
  info.gameType = ini.ReadInteger("Main", "Type", 1);
  const std::string based = ini.ReadString("Main", "Based", "");
  // Like the game folder, the based-on folder is a folder beside the engine.
  if (based.empty() || IsFolderName(based))
    SetBasedOnFolder(based);
  else
    Log(LogLevel::kWarning, "shell", "Based= ignored, not a folder name: " + based);
  info.mainMenu = ini.ReadString("Main", "MainMenu", "Main");
  info.inGameMenu = ini.ReadString("Main", "InGameMenu", "Ingame_Main");
  info.cursor = ini.ReadString("Main", "Cursor", "");
  info.introLevel = ini.ReadString("Main", "IntroLevel", "");
  info.introCinematic = ini.ReadString("Main", "IntroRoq", info.introCinematic);
  SetGameInfo(std::move(info));
}

void ParseCommandLine(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string word = Lower(arguments[i]);
    const bool hasValue = i + 1 < arguments.size();
    if (word == "-game" && hasValue) {
      const std::string& value = arguments[++i];
      const std::string problem = GameFolderProblem(value);
      if (problem.empty()) {
        SetGameFolder(value);
        OnGameFolderChosen();
      } else {
        AddStartupNotice(problem + "; -game ignored, staying with " + GameFolderName() +
                         " (a game folder is a folder beside the engine holding a liblist.gam)");
      }
    } else if (word == "-map" && hasValue) {
      std::string unquoted;
      for (char c : arguments[++i])
        if (c != '"') unquoted += c;
      const std::string name = WithoutExtension(unquoted);
      if (!name.empty() && !FindGameFile("/maps/" + name + ".bsp").empty())
        RequestMapChange(name);
      else
        AddStartupNotice("-map " + unquoted + ": no such level; type maps to list the levels.");
    }
  }
}

namespace {

// Section "Sound" of Settings.ini: "Device" names the OpenAL device (empty:
// the system's default, "none": no sound).
TSoundOptions ReadSoundOptions() {
  IniFile ini;
  ini.Load(BaseFolder() + "/Settings.ini");
  return TSoundOptions{ini.ReadString("Sound", "Device", "")};
}

}  // namespace

void InitEngine(const std::string& baseFolder, const std::string& gameName,
                const std::vector<std::string>& arguments) {
  SetBaseFolder(baseFolder);
  SetGameFolder(gameName);
  // The lower layers reach the engine through their hosts (hosts.h); the
  // log's and the platform's are FormCreate's.
  SetWorldHost(&ShellWorldHost());
  SetMediaHost(&ShellMediaHost());
  SetEffectsHost(&ShellEffectsHost());
  SetConsoleHost(&ShellConsoleHost());
  SetEntitiesHost(&ShellEntitiesHost());
  ClearStartupNotices();
  ParseCommandLine(arguments);

  std::string error;
  if (!gl::BindGLEntryPoints(error)) Log(LogLevel::kError, "shell", error);
  LoadConsoleTexture();
  OnWindowResized();
  LogSystemInfo();
  SaveGLOutput(BaseFolder() + "/GLOutput.txt");

  ReadGameInfo();
  RegisterVariables();
  EngineLog("");
  EngineLog("Game: " + (GameInfo().gameName.empty() ? std::string("Main") : GameInfo().gameName));

  CreateCamera(Vec3{0.0f, 0.0f, 100.0f}, 0.0f, kRunSpeed, 2000.0f, 500.0f);
  StartSoundEngine(ReadSoundOptions());
  ResetLevelState();
  CreateSkyBox();
  LoadFonts();
  // The sound scripts load with the scripts' start-up (below).
  // Both shader managers for the game folder, with the console's shaders.
  CreateShaderManagers();
  StartTimer();
  Initialised = true;
  // The view frustum is made here.
  RegisterCommands();
  // The subsystems' own start-up: the entity classes, the scripts (with the
  // sound scripts), the menus.
  InitEntities();
  InitScripts();
  LoadMenus();
  // The player's own lines, after the bindings and variables are read.
  ExecScript("autoexec.cfg", /*quietWhenMissing=*/true);

  // A newcomer learns at once what is missing or what to type.
  if (!GameFolderExists("Main"))
    AddStartupNotice("No Main folder beside the engine (" + BaseFolder() +
                     "/Main with a liblist.gam).");
  if (ListGameLevels().empty()) {
    AddStartupNotice("No levels found in " + BaseFolder() + "/" + GameFolderName() +
                     " nor in the folders it builds on.");
    AddStartupNotice(
        "Install openarena-data, or point Main at a Quake III-format game folder (its "
        ".pk3 archives or a maps folder, with a liblist.gam).");
  } else if (!LevelChange().pending.pending)
    LogHowToLoadALevel();

  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glEnable(GL_POLYGON_OFFSET_POINT);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (glClientActiveTexture) glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);

  if (!GameInfo().introCinematic.empty()) PlayIntroCinematic(GameInfo().introCinematic);
  UpdateWorldActive();
  Timer()->Tick();
}

void PlayIntroCinematic(const std::string& name) {
  const std::string path = FindCinematicFile(name);
  if (path.empty()) {
    Log(LogLevel::kError, "shell", "Roq File Not Found");
    return;
  }
  PlayFullScreenCinematic(path, true);
}

void ShutdownEngine() {
  // The subsystems' own shut-down, in the reverse order of their start-up:
  // the menus, the scripts, the entities, every sound; then the level ends
  // and the objects go in the order they were made.
  ClearMenus();
  ShutdownScripts();
  ShutdownEntities();
  StopSoundsAtShutdown();
  ResetLevelState();
  StopSoundEngine();
  FreeCamera();
  FreeSkyBoxes();
  ClearFonts();
  ReleaseShaderManagers();
  StopTimer();
  DestroyConsole();
  ReleaseLevel();
  SetMapLoaded(false);
  ClearCommandsAndSaveVariables();
  SetEntitiesHost(nullptr);
  Initialised = false;
  SetWorldHost(nullptr);
  SetMediaHost(nullptr);
  SetEffectsHost(nullptr);
  SetConsoleHost(nullptr);
}

}  // namespace vx
