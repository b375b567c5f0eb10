// Level changes (see level_change.h).
//
// Index of this file:
//   seams            steps that belong to subsystems not built yet
//   loading screen   DrawLoadingScreen, DrawLoadingProgress and the
//                    loader's progress report
//   level state      ResetLevelState, CloseMap
//   the load         level shot lookup, fog, player placement, LoadMap
//   map change       CheckMapChange, ResetPlayerToStart
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/common/text.h"
#include "engine/console/console.h"
#include "engine/entities/menus.h"
#include "engine/common/cvars.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/world/sky.h"
#include "engine/materials/textures.h"
#include "engine/platform/game_fs.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/platform.h"
#include "engine/platform/display_settings.h"
#include "engine/common/log.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/materials/overlay.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/level_life.h"
#include "engine/world/loading_progress.h"
#include "engine/world/map_level.h"
#include "engine/world/world_render.h"

namespace vx {

namespace {

TLevelChangeState gLevelChange;

}  // namespace

const TLevelChangeState& LevelChange() { return gLevelChange; }
TLevelChangeState& EditLevelChange() { return gLevelChange; }
void CancelMapChange() { gLevelChange.pending = {}; }

namespace {

constexpr Vec3 kWhite{1.0f, 1.0f, 1.0f};

// ---- helpers -------------------------------------------------------------------------------

// GL calls need the window and its context (the entry points outlive them).
bool CanDraw() { return Window().ready && glClear && platform::GLWindowExists(); }

Vec3 Extents(const Vec4& size) { return {size.x, size.y, size.z}; }

// The modelview matrix holds the player's view, as after a frame's view step.
void ApplyCameraView(TCamera& camera) {
  if (CanDraw()) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  camera.ApplyView();
}

// Two decimals, shortest form: 12.5 -> "12.5", 100 -> "100".
std::string TwoDecimals(double value) { return FloatToText(std::round(value * 100.0) / 100.0); }

// The first picture of `stems` (each with the image extensions in order).
std::string FindPicture(const std::vector<std::string>& stems) {
  for (const std::string& stem : stems)
    for (const char* extension : kImageExtensions) {
      std::string found = FindGameFile(stem + extension);
      if (!found.empty()) return found;
    }
  return "";
}

// Replaces a loading-screen picture; 0 when `path` is empty or unreadable.
void LoadPicture(const std::string& path, uint32_t& texture) {
  if (texture != 0 && CanDraw()) glDeleteTextures(1, &texture);
  texture = 0;
  if (path.empty() || !CanDraw()) return;
  LoadTexture(path, texture, false, false);
}

void LoadLoadingPictures(const std::string& name) {
  std::string shot = FindPicture(
      {"/levelshots/" + name, "gfx/menus/levelshots/" + name, "sysimg/mapshots/" + name});
  if (shot.empty())
    shot = FindPicture({"/levelshots/unknownmap", "gfx/menus/levelshots/unknownmap"});
  LoadPicture(shot, gLevelChange.levelShotTexture);
  LoadPicture(FindPicture({"/levelshots/background_load_screen",
                           "gfx/menus/levelshots/background_load_screen"}),
              gLevelChange.loadingBackgroundTexture);
}

void FogOff() {
  gLevelChange.fog.On = false;
  if (CanDraw()) glDisable(GL_FOG);
}

// The shader whose fog covers the whole level, or nullptr. A Return to
// Castle Wolfenstein level (version 47) asks for it with its first fog
// volume whose shader has fog parameters; a Quake III-format level only
// with fog parameters on its sky shader: its fog volumes fog what lies in
// them, each on its own (world render).
constexpr int32_t kLevelVersionRTCW = 47;

const TShader* LevelWideFogShader(const TQuake3BSP& level) {
  const TShaderManager* shaders = level.shaderManager;
  if (!shaders) return nullptr;
  if (level.isIBSP && level.version == kLevelVersionRTCW) {
    for (const TBSPFog& fog : level.fogs)
      if (shaders->Valid(fog.shader) && shaders->Items(fog.shader).Fog)
        return &shaders->Items(fog.shader);
    return nullptr;
  }
  if (shaders->Valid(level.skyShader) && shaders->Items(level.skyShader).Fog)
    return &shaders->Items(level.skyShader);
  return nullptr;
}

// The level-wide fog; a distance of 1 or less means no fog.
void SetUpFog(const TQuake3BSP& level) {
  if (const TShader* shader = LevelWideFogShader(level)) {
    gLevelChange.fog.On = true;
    gLevelChange.fog.Colour[0] = shader->FogColour[0];
    gLevelChange.fog.Colour[1] = shader->FogColour[1];
    gLevelChange.fog.Colour[2] = shader->FogColour[2];
    gLevelChange.fog.Colour[3] = 1.0f;
    gLevelChange.fog.Distance = shader->FogDistance;
  }
  if (!gLevelChange.fog.On) return;
  if (gLevelChange.fog.Distance <= 1.0L) {
    gLevelChange.fog.On = false;
    return;
  }
  gLevelChange.fog.RestorePending = true;
  if (!CanDraw()) return;
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, gLevelChange.fog.Colour);
  glFogf(GL_FOG_DENSITY, 0.35f);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
  glFogf(GL_FOG_START, 1.0f);
  glFogf(GL_FOG_END, static_cast<float>(gLevelChange.fog.Distance));
  glClearColor(gLevelChange.fog.Colour[0], gLevelChange.fog.Colour[1], gLevelChange.fog.Colour[2],
               gLevelChange.fog.Colour[3]);
}

// Crouched at the camera position, standing when there is room.
void CrouchThenStand(TCamera& camera) {
  SetPlayerSize(CrouchingSize());
  camera.MaxSpeed = kCrouchSpeed;
  ApplyCameraView(camera);
  if (StandUpIfRoom(camera)) ApplyCameraView(camera);
}

// Puts the player at the level's player start (the origin when the level
// has none), at rest.
void PlaceAtPlayerStart(TCamera& camera) {
  Vec3 origin{};
  float angle = 0.0f;
  NextSpawnPoint(origin, angle);
  camera.ResetView(static_cast<float>(Window().fieldOfView), Window().width, Window().height,
                   angle);
  camera.Position = origin;
  camera.Velocity = {};
  StopPlayerMotion();
}

// The origin of an entity whose target name is `name`, one picked at random
// when several match. False when none does.
bool FindSpawnTarget(const TQuake3BSP& level, const std::string& name, Vec3& origin) {
  std::vector<Vec3> matches;
  for (const TBSPEntity& entity : level.entities)
    if (entity.TargetName == name) matches.push_back(entity.Origin);
  if (matches.empty()) return false;
  static std::mt19937 random{std::random_device{}()};
  origin = matches[std::uniform_int_distribution<size_t>(0, matches.size() - 1)(random)];
  return true;
}

}  // namespace

// ---- loading screen -------------------------------------------------------------------------

namespace {

// Set by LoadMap for the time of its load: the loader's progress is drawn
// over its loading screen.
bool gLoadProgressShown = false;

}  // namespace

void DrawLoadingScreen() {
  if (!CanDraw()) return;
  const float w = static_cast<float>(Window().width), h = static_cast<float>(Window().height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  ResetWorldState();
  if (gLevelChange.loadingBackgroundTexture != 0) {
    DrawTexturedQuad(gLevelChange.loadingBackgroundTexture, kWhite, 0.0f, 0.0f, w, h, 1.0f);
    DrawTexturedQuad(gLevelChange.levelShotTexture, kWhite, w / 4.0f, h / 4.0f, w / 2.0f, h / 2.0f,
                     1.0f);
  } else {
    DrawTexturedQuad(gLevelChange.levelShotTexture, kWhite, 0.0f, 0.0f, w, h, 1.0f);
  }
  glFinish();
  platform::SwapGLWindow();
}

void DrawLoadingProgress(float percent) {
  if (!CanDraw()) return;
  const float w = static_cast<float>(Window().width), h = static_cast<float>(Window().height);
  DrawColouredQuad({0.0f, 0.0f, 0.0f}, w / 4.0f - 1.0f, 36.0f, w / 2.0f + 2.0f, 15.0f, 1.0f);
  DrawColouredQuad({0.5f, 0.5f, 0.5f}, w / 4.0f - 1.0f, 11.0f, w / 2.0f + 2.0f, 26.0f, 1.0f);
  DrawColouredQuad({0.0f, 0.0f, 0.5f}, w / 4.0f, 12.0f, percent * (w / 2.0f) / 100.0f, 24.0f, 1.0f);

  glDisable(GL_TEXTURE_2D);
  SetGLState(TGLState().DepthTest(false));
  PushWindowProjection(true);
  if (Console() && Console()->fontReady) {
    const TConsole& console = *Console();
    DrawTextAligned(LoadingProgress().message, kWhite, console.font.get(), w / 2.0f, h - 53.0f,
                    1.0f, 12.0f, kAlignCentre);
    DrawTextAligned(TwoDecimals(percent) + "%", kWhite, console.font.get(), w / 2.0f, h - 32.0f,
                    1.0f, 12.0f, kAlignCentre);
  }
  PopWindowProjection();
  SetGLState(TGLState().DepthTest(true).Blend(false));
  glEnable(GL_TEXTURE_2D);
  glFinish();
  platform::SwapGLWindow();
}

void ShowLoadProgress(float percent) {
  if (gLoadProgressShown) DrawLoadingProgress(percent);
}

// ---- level state ------------------------------------------------------------------------------

void ResetLevelState() {
  // Entities, text systems, effects, cinematics and sounds empty their
  // per-level lists at the level's end (level_life.h, the world host).
  EndLevel();
  StopLevelScripts();
  CloseAllMenus();
  gLevelChange.fog.On = false;
}

void LogHowToLoadALevel() {
  EngineLog("No level loaded: type map <name> to load one; maps lists the levels.");
}

void LogNoGameData() {
  Log(LogLevel::kWarning, "shell",
      "No levels found in " + BaseFolder() + "/" + GameFolderName() +
          " nor in the folders it builds on.");
  EngineLog(
      "Install openarena-data, or point Main at a Quake III-format game folder (its .pk3 "
      "archives or a maps folder, with a liblist.gam).");
}

void CloseMap() {
  if (!World().mapLoaded) {
    if (Console()) Console()->Print("No map open");
    return;
  }
  ResetLevelState();
  SetMapLoaded(false);
  SetFarPlane(TWindowState{}.farPlane);
  ResizeGLScene(Window().width, Window().height);
  UpdateWorldActive();
  if (Console()) Console()->Print("Closed " + World().currentMapName);
  LogHowToLoadALevel();
}

// ---- the load -----------------------------------------------------------------------------------

void RequestMapChange(const std::string& name) {
  gLevelChange.pending = TMapChangeStuff{};
  gLevelChange.pending.mapName = name;
  gLevelChange.pending.pending = true;
}

void LoadMap() {
  TMapChangeStuff& change = gLevelChange.pending;
  if (change.mapName == "gamefinished") {
    CloseMap();
    change.pending = false;
    return;
  }

  const std::string name = WithoutExtension(change.mapName);
  const bool textMap = change.isMapFile && !change.mapFile.empty();
  TLevelSource source;
  const bool found = textMap ? fs::Exists(change.mapFile) : FindLevelFile(name, source);
  if (!found) {
    Log(LogLevel::kError, "shell", "Map not found: " + change.mapName);
    change.pending = false;
    return;
  }
  source.name = name;

  LoadLoadingPictures(name);

  // A text map is read into a level object of its own before anything of
  // the current level is let go, so that one that does not load keeps it.
  if (textMap) {
    for (int i = 0; i < 3; ++i) DrawLoadingScreen();
    source.built = std::make_unique<TQuake3BSP>();
    source.built->shaderManager = LevelShaders();
    TD3Map parsed;
    gLoadProgressShown = true;
    const bool loaded = LoadMapFile(parsed, change.mapFile, *source.built);
    gLoadProgressShown = false;
    change.mapFile.clear();
    change.isMapFile = false;
    if (!loaded) {
      change.pending = false;
      return;
    }
  }

  StopLevelScripts();
  SetFieldOfView(TruncToInt(Cvars().GetNumber(Cg_Fov)));

  ResetLevelState();
  if (Camera()) Camera()->ViewerMode = false;
  SetCurrentMapName(name);
  ResetSkyBox();

  const bool renderSky = Cvars().GetBool(Cg_RenderSky);
  const bool multiTexture = Cvars().GetBool(Cg_MultiTexture);
  Cvars().SetVariableByIndex(Cg_RenderSky, "0");
  Cvars().SetVariableByIndex(Cg_MultiTexture, "-1");

  if (gLevelChange.fog.On || gLevelChange.fog.RestorePending) FogOff();
  gLevelChange.fog.On = false;
  if (CanDraw()) {
    glEnable(GL_TEXTURE_2D);
    ResetWorldState();
  }

  Cvars().SetVariableByIndex(MapName, "");
  if (!textMap)
    for (int i = 0; i < 3; ++i) DrawLoadingScreen();  // both buffers and one spare
  gLoadProgressShown = true;
  LoadLevel(source);
  gLoadProgressShown = false;

  // The level's view distance (three times its size) is the far plane while
  // it is shown, so large levels keep their far walls.
  SetFarPlane(World().mapLoaded ? LevelState().viewDistance : TWindowState{}.farPlane);
  if (World().mapLoaded) {
    Cvars().SetVariableByIndex(MapName, name);
    SetUpFog(*Level());
    TCamera* camera = Camera();
    SetCameraLeaf(camera ? FindLeaf(camera->Position) : -1);
    ResizeGLScene(Window().width, Window().height);
    if (camera) {
      PlaceAtPlayerStart(*camera);
      CrouchThenStand(*camera);
      Vec3 target;
      if (change.usePosition) {
        camera->Position = {change.position[0], change.position[1], change.position[2]};
      } else if (!change.spawnTarget.empty() &&
                 FindSpawnTarget(*Level(), change.spawnTarget, target)) {
        camera->Position = target;
        CrouchThenStand(*camera);
      }
      SetCameraLeaf(FindLeaf(camera->Position));
    }
    SetWorldActive(true);
    if (camera) PositionLevelSky(camera->GetEyePosition());
  }
  UpdateWorldActive();

  if (renderSky) Cvars().SetVariableByIndex(Cg_RenderSky, "-1");
  if (!multiTexture) Cvars().SetVariableByIndex(Cg_MultiTexture, "0");
  ForgetPointerMotion();
  if (CanDraw()) {
    glEnable(GL_TEXTURE_2D);
    ResetSurfaceState();
  }

  if (change.openMainMenuAfter) {
    if (!GameInfo().mainMenu.empty()) OpenMenu(GameInfo().mainMenu);
    change.openMainMenuAfter = false;
  }
  change.pending = false;
}

// ---- map change ---------------------------------------------------------------------------------

bool CheckMapChange() {
  if (!gLevelChange.pending.pending) return false;
  if (gLevelChange.pending.delay <= 0.0f) {
    LoadMap();
    return true;
  }
  gLevelChange.pending.delay -= static_cast<float>(Timer() ? Timer()->frameTime : 0.0);
  return false;
}

void ResetPlayerToStart() {
  if (!World().mapLoaded || !Level() || !Camera()) {
    if (Console()) Console()->Print("No map open");
    return;
  }
  TCamera& camera = *Camera();
  SetSkipCollisionOnce(true);
  PlaceAtPlayerStart(camera);
  camera.Position.y += 40.0f;
  ApplyCameraView(camera);
  SetPlayerSize(StandingSize());
  camera.Position = FitPlayerBox(camera.Position, Extents(PlayerMotion().size));
  SetCameraLeaf(FindLeaf(camera.Position));
}

}  // namespace vx
