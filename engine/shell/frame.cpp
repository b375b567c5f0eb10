// The frame driver.
//
// RenderFrame runs its steps in a fixed order: variables, keyboard, map
// change, timer, camera, the level, models and particles, fades, then the
// 2D layers in window pixels, the sound listener, and the end-of-frame
// requests. A step whose subsystem does not exist yet is a one-line comment
// in its place.
#include "engine/shell/frame.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/shell/entities_host_impl.h"
#include "engine/console/console.h"
#include "engine/effects/effects.h"
#include "engine/entities/menus.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/gl_state.h"
#include "engine/common/cvars.h"
#include "engine/media/sound_engine.h"
#include "engine/media/cinematics.h"
#include "engine/media/text_system.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/display_settings.h"
#include "engine/platform/platform.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/window_state.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/input_dispatch.h"
#include "engine/platform/hires_timer.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"
#include "engine/shell/player_input.h"
#include "engine/shell/video.h"
#include "engine/shell/startup_notice.h"
#include "engine/console/bindings.h"
#include "engine/materials/overlay.h"
#include "engine/shell/screenshot.h"
#include "engine/platform/system_font.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/world_render.h"

namespace vx {

namespace {

// Advances the engine by one frame and draws it. Console variables are first copied into a
// snapshot; input, camera movement, scripts, collision and entities then settle where the player
// is, and only after that is the view set up and the world drawn. The 2D layers follow in window
// pixels, and queued requests are served last. A map change can end the frame early, before the
// world is drawn. The two flags here remember whether the game holds the pointer and whether its
// next motion is to be thrown away.
bool gPointerTaken = false;
// Stays set while the pointer is free, because UpdatePointer clears it only after the game has
// taken the pointer.
bool gDropMotion = true;

constexpr Vec3 kWhite{1.0f, 1.0f, 1.0f};

// Two decimals in their shortest form, as the HUD shows numbers.
std::string HudNumber(double value) { return FloatToText(std::round(value * 100.0) / 100.0); }

// Later steps read this copy, so they all see the same values even if a variable changes during
// the frame.
void CopyFrameVariables() {
  TFrameVariables vars;
  vars.multiTexture = Cvars().GetBool(Cg_MultiTexture);
  vars.simpleRender = Cvars().GetBool(Cg_SimpleRender);
  vars.fog = Cvars().GetBool(Cg_Fog);
  vars.drawParticles = Cvars().GetBool(Cg_DrawParticles);
  vars.renderSky = Cvars().GetBool(Cg_RenderSky);
  vars.debug = Cvars().GetBool(Cg_Debug);
  vars.fps = Cvars().GetBool(Cg_FPS);
  vars.drawEOs = Cvars().GetBool(Cg_DrawEOs);
  vars.slideDown = Cvars().GetNumber(Cg_SlideDown);
  vars.processRTCWScripts = Cvars().GetBool(Cg_ProcessRTCWScripts);
  vars.renderLightmap = Cvars().GetBool(Cg_RenderLightmap);
  vars.cameraCutscenes = Cvars().GetBool(Cg_CameraCutscenes);
  vars.cutsceneTime = TruncToInt(Cvars().GetNumber(Cg_CutsceneTime));
  vars.sensitivity = Cvars().GetNumber(Cg_Sensitivity);
  vars.invertMouse = Cvars().GetBool(Cg_InvertMouse);
  vars.brightness = Cvars().GetNumber(Cg_Brightness);
  vars.crosshair = TruncToInt(Cvars().GetNumber(Cg_Crosshair));
  SetFrameVars(vars);
  ApplyVideoVariables();
  // A new field of view applies at once, not at the next level load.
  const int fov = TruncToInt(Cvars().GetNumber(Cg_Fov));
  // Values outside 1 to 179 are ignored and the old angle stays, since a perspective projection
  // breaks down at 0 and 180 degrees. ResizeGLScene is called with the unchanged size just to
  // rebuild the projection.
  if (fov != Window().fieldOfView && fov > 0 && fov < 180) {
    SetFieldOfView(fov);
    ResizeGLScene(Window().width, Window().height);
  }
}

}  // namespace

void DrawSystemFontText(const std::string& text, const Vec3& colour, float x, float top,
                        float alpha) {
  // Text is silently dropped until the console's font is ready.
  if (Console() && Console()->fontReady)
    DrawTextTop(text, colour, Console()->font.get(), x, top, alpha,
                static_cast<float>(kFontLineHeight));
}

bool PointerWanted() {
  const bool consoleOpen = Console() && Console()->open;
  return platform::IsGLWindowInFront() && !consoleOpen && !World().paused && !AnyMenuOpen();
}

void ForgetPointerMotion() { gDropMotion = true; }

void UpdatePointer() {
  const bool wanted = PointerWanted();
  // The cursor is shown or hidden only when the owner changes, not in every frame.
  if (wanted != gPointerTaken) {
    gPointerTaken = wanted;
    platform::ShowCursor(!wanted);
    gDropMotion = true;
  }
  if (!wanted || !gDropMotion) return;
  int dx = 0, dy = 0;
  // The motion is read into variables nobody uses and the cursor is centred, so that MouseLook,
  // which runs later in the frame, does not turn the view by a stale jump.
  platform::GetMouseMotion(dx, dy);
  platform::SetCursorPosition(Window().width / 2, Window().height / 2);
  gDropMotion = false;
}

void SettlePlayer(bool consoleOpen) {
  // Compares the size with the standing one instead of remembering a crouch, so it also catches
  // the zero height left by TeleportPlayer. While the size still differs, the attempt is repeated
  // on the next call.
  if (Camera() && !World().paused && !consoleOpen && !PlayerButtons().moveDown &&
      PlayerMotion().size.y != StandingSize().y)
    StandUpIfRoom(*Camera());
  if (Camera() && Camera()->ViewerMode) {
    // Half a unit per call: holding the button for 20 frames changes the distance by 10.
    if (PlayerButtons().forward) Camera()->ViewerDistance += 0.5f;
    if (PlayerButtons().back) Camera()->ViewerDistance -= 0.5f;
  }
}

// Only raises the camera's movement flags and never lowers them; the camera's Move, later in the
// frame, does the moving. Opposite buttons held together raise both flags.
void MovePlayerFromButtons() {
  if (!Camera()) return;
  TCamera& camera = *Camera();
  // Flying or swimming, forward and back also climb and sink along the view.
  const bool free = TCamera::VerticalMovementFree();
  if (PlayerButtons().forward) {
    camera.MoveForward = true;
    if (free) camera.MoveUp = true;
  }
  if (PlayerButtons().back) {
    camera.MoveBack = true;
    if (free) camera.MoveDown = true;
  }
  if (PlayerButtons().moveLeft) camera.MoveLeft = true;
  if (PlayerButtons().moveRight) camera.MoveRight = true;
  // Crouching, running, jumping and using need a loaded map; the plain movement flags above do
  // not.
  if (!World().mapLoaded) return;
  // Crouch is tested first and so wins over run when both are held.
  if (PlayerButtons().moveDown) {
    SetPlayerSize(CrouchingSize());
    camera.MaxSpeed = kCrouchSpeed;
  } else if (PlayerButtons().speed && !PlayerMotion().onLadder) {
    camera.MaxSpeed = kRunSpeed;
  } else if (camera.MaxSpeed == kRunSpeed) {
    camera.MaxSpeed = kWalkSpeed;
  }
  // Testing the jump flag keeps a held button from starting a second jump in mid-air.
  if (PlayerButtons().moveUp && !PlayerMotion().jumping) {
    StartJump(kJumpValue);
  }
  if (PlayerButtons().use) RunUseKey();
}

void DrawViewerGrid() {
  if (!Camera() || !Camera()->ViewerMode) return;
  glLoadIdentity();
  Camera()->ApplyView();
  glBindTexture(GL_TEXTURE_2D, 0);
  // The bind above bypasses the texture tracking, so the tracker is told; otherwise a later bind
  // could be skipped wrongly.
  NoteBoundTexture(0);
  SetGLState(TGLState().Cull(false));
  glColor3f(0.3f, 0.3f, 0.3f);
  for (int i = -8; i <= 8; ++i)
    for (int j = -8; j <= 8; ++j) {
      // Squares are centred on multiples of 8: i = -8 covers -68 to -60 and i = 8 covers 60 to 68,
      // so the grid spans 136 units each way.
      const float x0 = 8.0f * i - 4.0f, x1 = 8.0f * i + 4.0f;
      const float z0 = 8.0f * j - 4.0f, z1 = 8.0f * j + 4.0f;
      glBegin(GL_LINE_LOOP);
      glVertex3f(x0, 0.0f, z0);
      glVertex3f(x1, 0.0f, z0);
      glVertex3f(x1, 0.0f, z1);
      glVertex3f(x0, 0.0f, z1);
      glEnd();
    }
  // The current colour is lasting OpenGL state; left grey, it would tint whatever is drawn next
  // without a colour of its own.
  glColor3f(1.0f, 1.0f, 1.0f);
}

void DrawHUD() {
  if (!Console()) return;
  TConsole& console = *Console();
  if (!World().worldActive) {
    console.open = true;
    console.sliding = false;
  }
  // The debug lines give way to an open console and to a cinematic drawn in this frame.
  if (!console.open && !CinematicFrame().drawn && FrameVars().debug) {
    if (Camera()) {
      const Vec3& p = Camera()->Position;
      console.DrawCell(
          1, 2, " POS: ( " + HudNumber(p.x) + " " + HudNumber(p.y) + " " + HudNumber(p.z) + " )");
    }
    console.DrawRight(2, PlayerMotion().inWater    ? "INWATER"
                         : PlayerMotion().onLadder ? "INLADDER"
                                                   : "Normal Air/Ground");
    if (Camera()) {
      float first = 0.0f, second = 0.0f;
      Camera()->GetViewAngles(first, second);
      console.DrawRight(3, HudNumber(second) + " :X Angle");
      console.DrawRight(4, HudNumber(first) + " :Y Angle");
    }
    console.DrawCell(1, 12, " Faces: " + std::to_string(RenderCounters().facesDrawn));
    console.DrawCell(1, 24, " Saved BindCalls: " + std::to_string(RenderCounters().savedBindCalls));
  }
  if (console.open) {
    console.UpdateLayout();
    if (!World().worldActive || ConsoleState().small) console.DrawBackground(console.SmallHeight());
    console.Draw();
  }
  glColor3f(1.0f, 1.0f, 1.0f);
  // A cinematic hides the frame rate and version line unless the console is open over it.
  if (!CinematicFrame().drawn || console.open) {
    if ((FrameVars().fps || FrameVars().debug) && console.fontReady) {
      const int32_t fps = Timer() ? Timer()->FramesPerSecond() : 0;
      DrawTextAligned(" FPS: " + std::to_string(fps), kWhite, console.font.get(),
                      static_cast<float>(Window().width - 10), 0.0f, 1.0f,
                      static_cast<float>(kFontLineHeight), kAlignRight);
    }
    if (!console.open && console.fontReady) {
      // The baseline sits 4 pixels above the bottom edge.
      DrawTextTop(" Project Vexlar v1.4 Alpha", kWhite, console.font.get(), 1.0f,
                  static_cast<float>(Window().height - 1), 1.0f, -3.0f);
    }
  }
  if (World().paused) {
    // Near the middle of the window, or at 5 when the console is open: a height of 720 gives 360 -
    // 6 = 354.
    const float y = console.open ? 5.0f : static_cast<float>(TruncToInt(Window().height / 2.0 - 6));
    console.DrawCentred(y, "--- Vexlar Paused ---");
  }
}

void ClearFrameBuffers() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void RenderFrame() {
  CopyFrameVariables();
  ResetRenderCounters();
  // Once fog has been switched off, the window's own clear colour is put back a single time.
  if (!LevelChange().fog.On && LevelChange().fog.RestorePending) {
    glClearColor(Window().clearColour[0], Window().clearColour[1], Window().clearColour[2], 1.0f);
    EditLevelChange().fog.RestorePending = false;
  }
  DispatchInput();
  // When this reports a change the frame ends here, before the timer ticks or anything moves.
  if (CheckMapChange()) return;
  if (Timer()) Timer()->Tick();
  // Taken before Move, because ResolvePlayerMove needs the start of the move as well as its end.
  Vec3 previous = Camera() ? Camera()->Position : Vec3{};
  // Forgets the tracked texture so that the frame's first bind is really made. 0 would not do, as
  // it is a value that DrawViewerGrid records for a real bind.
  NoteBoundTexture(-1);
  // Must come before the mouse look, which relies on gPointerTaken and on stale motion being gone.
  UpdatePointer();
  if (Camera()) {
    // A camera locked by a script keeps the cursor centred here.
    if (Game().mouseLookEnabled && gPointerTaken) {
      Camera()->MouseLook();
      ApplyMouseSettings(*Camera());
    }
    Camera()->Move(Timer() ? Timer()->frameTime : 0.0);
  }
  if (LevelChange().fog.On && FrameVars().fog)
    glEnable(GL_FOG);
  else
    glDisable(GL_FOG);
  if (World().mapLoaded && Level() && Camera()) {
    // Level and camera scripts: a map change they request with no delay
    // loads at once and ends the frame.
    RunScriptFrame();
    // Leaves before collision and drawing, since `previous` and the steps below belong to the
    // level that LoadMap replaces.
    if (LevelChange().pending.pending && LevelChange().pending.delay <= 0.0f) {
      LoadMap();
      return;
    }
    // A camera locked by a script stays out of collision.
    if (Camera()->Scripted) SetSkipCollisionOnce(true);
    // Collision comes first, so that water, ladders and triggers are tested at the position the
    // player really reached.
    if (World().collisionOn && !World().skipCollisionOnce) ResolvePlayerMove(*Camera(), previous);
    UpdateWaterAndLadder(*Camera());
    // The entities' triggers and timers.
    RunEntityFrame();
    // Cleared after use, so a skip lasts for one frame; a scripted camera sets it anew each time.
    SetSkipCollisionOnce(false);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Camera()->ApplyView();
    // Looked up after the entities have run, so a teleport in this frame already draws from the
    // right leaf.
    SetCameraLeaf(FindLeaf(Camera()->GetEyePosition()));
    RenderWorld(CameraLeaf());
  }
  // The world may leave the second texture unit on, which would affect all later drawing. The
  // function pointer is null where multitexture is not supported.
  if (FrameVars().multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  DrawViewerGrid();
  DrawEffects();
  if (LevelChange().fog.On) glDisable(GL_FOG);
  SetGLState(TGLState().Cull(false));
  DrawLiquidTint();
  // The screen fade and the letterbox bars.
  DrawFadeAndLetterbox();

  // 2D layers in window pixels.
  glDisable(GL_TEXTURE_2D);
  // Without the depth test the 2D layers cover each other purely in the order they are drawn. It
  // is switched on again after the last of them.
  SetGLState(TGLState().DepthTest(false));
  PushWindowProjection(false);
  // The text systems advance and draw, then the other 2D layers (menus);
  // then the cinematics over them.
  glDisable(GL_TEXTURE_2D);
  RunTextSystemsFrame();
  DrawMenus();
  RunCinematicsFrame();
  glDisable(GL_TEXTURE_2D);
  // The crosshair needs a loaded map and a view the player controls, so console, menu, cinematic,
  // model viewer and scripted camera each hide it.
  if (World().mapLoaded && !(Console() && Console()->open) && !AnyMenuOpen() &&
      !CinematicFrame().drawn && !(Camera() && (Camera()->ViewerMode || Camera()->Scripted)))
    DrawCrosshair();
  DrawHUD();
  DrawStartupNotices();
  DrawBrightness();
  PopWindowProjection();
  SetGLState(TGLState().DepthTest(true));
  glEnable(GL_TEXTURE_2D);

  // The sound listener follows the camera.
  UpdateSoundFrame();
  FinishInputFrame();
  // The line is taken out of the queue before it runs, so a command may queue another for the next
  // frame.
  if (!Game().queuedCommandLine.empty() && Console()) Console()->Execute(TakeQueuedCommandLine());
  // Comes after every layer is drawn, so the picture holds them all, and after the queued line, so
  // a screenshot asked for there is taken in this same frame.
  if (TakeScreenshotRequest()) TakeScreenshot();
}

}  // namespace vx
