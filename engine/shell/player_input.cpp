// The player's buttons, the mouse settings and the position commands (see
// player_input.h).
#include "engine/shell/player_input.h"

#include <cmath>

#include "engine/common/commands.h"
#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/common/vec_math.h"
#include "engine/world/collision.h"
#include "engine/world/world_render.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Keeps the player's held buttons in one record that paired press and release handlers write and
// PlayerButtons hands out read-only. The position commands both convert through CameraToLevel and
// LevelToCamera, which undo each other, so a line printed by viewpos can be typed back into
// setviewpos to within its two decimals. The console reaches these handlers only after
// RegisterPlayerCommands has run.
TPlayerButtons Buttons;

// Two decimals in their shortest form.
std::string Short(double value) { return FloatToText(std::round(value * 100.0) / 100.0); }

// Each button is a flag, not a count: a repeated press changes nothing, and one release ends it
// however many presses came before.
#define VX_BUTTON(field) \
  void Press_##field(const TCommandArgs&) { Buttons.field = true; } \
  void Release_##field(const TCommandArgs&) { Buttons.field = false; }
VX_BUTTON(forward)
VX_BUTTON(back)
VX_BUTTON(moveLeft)
VX_BUTTON(moveRight)
VX_BUTTON(moveUp)
VX_BUTTON(moveDown)
VX_BUTTON(speed)
VX_BUTTON(use)
#undef VX_BUTTON

void CmdViewPos(const TCommandArgs&) {
  if (!Camera() || !World().mapLoaded) {
    EngineLog("No map open");
    return;
  }
  float x = 0, y = 0, z = 0, yaw = 0;
  CameraToLevel(*Camera(), x, y, z, yaw);
  EngineLog("(" + Short(x) + " " + Short(y) + " " + Short(z) + ") : " + Short(yaw));
}

void CmdSetViewPos(const TCommandArgs& args) {
  // The first word is the command itself, so four words give x, y and z and five add the yaw.
  if (args.words.size() < 4 || args.words.size() > 5) {
    EngineLog("Usage: setviewpos <x> <y> <z> [yaw]");
    return;
  }
  if (!Camera() || !World().mapLoaded) {
    EngineLog("No map open");
    return;
  }
  float values[4] = {0, 0, 0, 0};
  float x = 0, y = 0, z = 0, yaw = 0;
  // Only the yaw is kept from this call: it stands in when the fifth word is left out, so the
  // player goes on facing the same way.
  CameraToLevel(*Camera(), x, y, z, yaw);
  values[3] = yaw;
  for (size_t i = 1; i < args.words.size(); ++i) {
    // Every word is checked before the camera is touched, so a bad one leaves the player in place.
    // The finite test is needed beside the range test because NaN compares false with any limit.
    if (!TryTextToNumber(args.words[i], values[i - 1]) || !std::isfinite(values[i - 1]) ||
        std::fabs(values[i - 1]) > 1.0e6f) {
      EngineLog("setviewpos: " + args.words[i] + " is not a coordinate");
      return;
    }
  }
  LevelToCamera(*Camera(), values[0], values[1], values[2], values[3]);
  // Speed from the old place would otherwise carry on at the new one.
  Camera()->Velocity = {};
  Camera()->Pitch = 0.0f;
  SetSkipCollisionOnce(true);
  StopFalling();
  // Looked up last, because the eye position has to come from the moved camera.
  SetCameraLeaf(FindLeaf(Camera()->GetEyePosition()));
}

}  // namespace

const TPlayerButtons& PlayerButtons() { return Buttons; }
void ReleasePlayerButtons() { Buttons = {}; }

void ApplyMouseSettings(TCamera& camera) {
  // A sensitivity that is infinite or NaN counts as 1, so it can't spread into the camera's
  // motion.
  const float sensitivity = std::isfinite(FrameVars().sensitivity) ? FrameVars().sensitivity : 1.0f;
  camera.MouseDX *= sensitivity;
  camera.MouseDY *= FrameVars().invertMouse ? -sensitivity : sensitivity;
}

void CameraToLevel(const TCamera& camera, float& x, float& y, float& z, float& yaw) {
  // A level's (x, y, z) is stored as (x, z, -y); its angle a as yaw 450 - a.
  x = camera.Position.x;
  y = -camera.Position.z;
  z = camera.Position.y;
  // A stored yaw of 0 gives 90 and one of 90 gives 360, which wraps to 0. A stored yaw above 450
  // leaves a negative remainder, so 460 gives -10 and then 350.
  yaw = std::fmod(450.0f - camera.Yaw, 360.0f);
  if (yaw < 0.0f) yaw += 360.0f;
}

void LevelToCamera(TCamera& camera, float x, float y, float z, float yaw) {
  // Level (10, 20, 30) is stored as (10, 30, -20), which CameraToLevel reads back unchanged.
  camera.Position = {x, z, -y};
  camera.Yaw = std::fmod(MapAngleToYaw(yaw), 360.0f);
  if (camera.Yaw < 0.0f) camera.Yaw += 360.0f;
}

void RegisterPlayerCommands() {
  struct TButton {
    const char* name;
    TCommandHandler press;
    TCommandHandler release;
    const char* help;
  };
  const TButton buttons[] = {
      {"forward", Press_forward, Release_forward, "Moves forward while held"},
      {"back", Press_back, Release_back, "Moves back while held"},
      {"moveleft", Press_moveLeft, Release_moveLeft, "Steps left while held"},
      {"moveright", Press_moveRight, Release_moveRight, "Steps right while held"},
      {"moveup", Press_moveUp, Release_moveUp, "Jumps"},
      {"movedown", Press_moveDown, Release_moveDown, "Crouches while held"},
      {"speed", Press_speed, Release_speed, "Runs while held"},
      {"use", Press_use, Release_use, "Uses the door or button in view while held"},
  };
  for (const TButton& button : buttons) {
    Commands().RegisterCommand(std::string("+") + button.name, button.help, button.press);
    Commands().RegisterCommand(std::string("-") + button.name, "Ends +" + std::string(button.name),
                               button.release);
  }
  Commands().RegisterCommand("viewpos", "Prints the player's position and yaw", CmdViewPos);
  Commands().RegisterCommand("setviewpos", "Puts the player at a position", CmdSetViewPos);
  Commands().SetUsage("setviewpos", "setviewpos <x> <y> <z> [yaw] (the level file's coordinates)");
}

}  // namespace vx
