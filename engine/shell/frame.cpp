// The frame driver.
//
// RenderFrame runs its steps in a fixed order: variables, keyboard, map
// change, timer, camera, the level, models and particles, fades, then the
// 2D layers in window pixels, the sound listener, and the end-of-frame
// requests. Steps whose subsystems do not exist yet are marked.
#include "engine/shell/frame.h"

#include "engine/console/console.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/hires_timer.h"

namespace vx {

void HandleInput() {}

void RenderFrame() {
  HandleInput();
  if (Timer) Timer->Tick();

  // 2D layers in window pixels.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, WindowWidth, 0, WindowHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);

  MouseButtons[0] = 0;
  MouseButtons[1] = 0;
}

}  // namespace vx
