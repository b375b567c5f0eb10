// The frame driver.
//
// RenderFrame runs its steps in a fixed order: variables, keyboard, map
// change, timer, camera, the level, models and particles, fades, then the
// 2D layers in window pixels, the sound listener, and the end-of-frame
// requests. A step whose subsystem does not exist yet is a one-line comment
// in its place.
#include "engine/shell/frame.h"

#include <string>

#include "engine/console/console.h"
#include "engine/console/cvars.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/hires_timer.h"
#include "engine/shell/overlay.h"
#include "engine/shell/screenshot.h"
#include "engine/shell/system_font.h"

namespace vx {

namespace {

constexpr Vec3 kWhite{1.0f, 1.0f, 1.0f};

void CopyFrameVariables() {
  FrameVars.multiTexture = Cvars.GetBool(Cg_MultiTexture);
  FrameVars.simpleRender = Cvars.GetBool(Cg_SimpleRender);
  FrameVars.fog = Cvars.GetBool(Cg_Fog);
  FrameVars.drawParticles = Cvars.GetBool(Cg_DrawParticles);
  FrameVars.renderSky = Cvars.GetBool(Cg_RenderSky);
  FrameVars.debug = Cvars.GetBool(Cg_Debug);
  FrameVars.fps = Cvars.GetBool(Cg_FPS);
  FrameVars.drawEOs = Cvars.GetBool(Cg_DrawEOs);
  FrameVars.slideDown = Cvars.GetNumber(Cg_SlideDown);
  FrameVars.processRTCWScripts = Cvars.GetBool(Cg_ProcessRTCWScripts);
  FrameVars.renderLightmap = Cvars.GetBool(Cg_RenderLightmap);
  FrameVars.cameraCutscenes = Cvars.GetBool(Cg_CameraCutscenes);
  FrameVars.cutsceneTime = TruncToInt(Cvars.GetNumber(Cg_CutsceneTime));
}

}  // namespace

void HandleInput() {
  // While F12 is held a screenshot is requested every frame and no other key
  // is handled; its entry stays set.
  if (KeyState[kKeyScreenshot]) {
    ScreenshotRequested = true;
    return;
  }
  // Escape closes an open full-screen cinematic here.
  // With no menu open: Escape opens the in-game menu over a loaded map; the
  // player stands up again when X is released and there is room; W and S
  // move the model viewer.

  if (Console && (KeyState[kKeyConsole] || KeyState[kKeyConsoleAlt])) {
    Console->open = !Console->open;
    Console->Toggle();
    Console->input.clear();
    KeyState[kKeyConsole] = 0;
    KeyState[kKeyConsoleAlt] = 0;
  }
  if (Console && Console->open) {
    Console->HandleKeys(KeyState);
    return;
  }
  if (WorldActive && KeyState[kKeyPause]) {
    Paused = !Paused;
    KeyState[kKeyPause] = 0;
  }
  if (Paused) return;  // an open menu also ends the input step here
  // Movement requests to the camera (W, S, A, D) and, with a map loaded,
  // crouch, run, jump and use.
}

void DrawHUD() {
  if (!Console) return;
  TConsole& console = *Console;
  if (!WorldActive) {
    console.open = true;
    console.sliding = false;
  }
  if (!console.open && !CinematicDrawn && FrameVars.debug) {
    // The camera's position and view angles join these lines with the camera.
    console.DrawRight(2, InWater ? "INWATER" : OnLadder ? "INLADDER" : "Normal Air/Ground");
    console.DrawCell(1, 12, " Faces: " + std::to_string(FacesDrawn));
    console.DrawCell(1, 24, " Saved BindCalls: " + std::to_string(SavedBindCalls));
  }
  if (console.open) {
    console.UpdateLayout();
    if (!WorldActive || SmallConsole) console.DrawBackground(console.SmallHeight());
    console.Draw();
  }
  glColor3f(1.0f, 1.0f, 1.0f);
  if (!CinematicDrawn || console.open) {
    if ((FrameVars.fps || FrameVars.debug) && console.fontReady) {
      const int32_t fps = Timer ? Timer->FramesPerSecond() : 0;
      DrawTextAligned(" FPS: " + std::to_string(fps), kWhite, console.listBase,
                      static_cast<float>(WindowWidth - 10), 0.0f, 1.0f, console.font.get(),
                      static_cast<float>(kFontLineHeight), kAlignRight);
    }
    if (!console.open && console.fontReady) {
      // The baseline sits 4 pixels above the bottom edge.
      DrawTextTop(" Project Vexlar v1.4 Alpha", kWhite, console.listBase, 1.0f,
                  static_cast<float>(WindowHeight - 1), 1.0f, -3.0f);
    }
  }
  if (Paused) {
    const float y = console.open ? 5.0f : static_cast<float>(TruncToInt(WindowHeight / 2.0 - 6));
    console.DrawCentred(y, "--- Vexlar Paused ---");
  }
}

void RenderFrame() {
  CopyFrameVariables();
  FacesDrawn = 0;
  SavedBindCalls = 0;
  LastBoundTexture = -1;
  // The engine clear colour comes back here when the level's fog is off and
  // a restore is pending.
  HandleInput();
  // A pending map change is carried out here (ending the frame) once level
  // loading exists.
  if (Timer) Timer->Tick();
  // The camera position is remembered as the previous position.
  LastBoundTexture = -1;
  // Mouse look and camera movement.
  // Fog on when the level's fog and Cg_Fog are on.
  // With a map loaded: level and camera scripts, the player's move against
  // the level, water and ladder tests, triggers and entity timers, then the
  // view, the frustum and the level from the camera's leaf.
  if (FrameVars.multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  // The model viewer's floor grid; the 3DS and MD3 models; both kinds of
  // particle systems when Cg_DrawParticles is on.
  // Fog off when the level's fog is on.
  glDisable(GL_CULL_FACE);
  // The screen fade and the letterbox bars.

  // 2D layers in window pixels.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, WindowWidth, 0, WindowHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The menus; the text systems advance and draw; the cinematic-drawn flag
  // is cleared and the cinematics draw.
  CinematicDrawn = false;
  glDisable(GL_TEXTURE_2D);
  DrawHUD();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);

  // The sound listener follows the camera.
  MouseButtons[0] = 0;
  MouseButtons[1] = 0;
  if (!QueuedCommandLine.empty() && Console) {
    const std::string line = QueuedCommandLine;
    QueuedCommandLine.clear();
    Console->ExecuteLine(line);
  }
  if (ScreenshotRequested) {
    ScreenshotRequested = false;
    TakeScreenshot();
  }
}

}  // namespace vx
