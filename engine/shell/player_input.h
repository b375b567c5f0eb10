// The player's buttons and the commands that press them, the mouse
// settings, and the commands that report and set the player's position.
//
// `+forward` presses a button and `-forward` lets it go, whether the line
// comes from a key binding (console/bindings.h), the console, the console
// window or standard input; the frame driver moves the player from the
// buttons. Buttons: +forward, +back, +moveleft, +moveright, +moveup (jump),
// +movedown (crouch), +speed (run), +use.
//
// `viewpos` prints the player's position and yaw in the level file's own
// coordinates (z up, yaw 0 along +x, counter-clockwise, as the level's
// entities give angles): the centre of the player's box, x y z and yaw.
// `setviewpos x y z yaw` puts the player there, so a walk can be scripted.
#pragma once

#include "engine/world/camera.h"

namespace vx {

struct TPlayerButtons {
  bool forward = false;
  bool back = false;
  bool moveLeft = false;
  bool moveRight = false;
  bool moveUp = false;    // jump
  bool moveDown = false;  // crouch
  bool speed = false;     // run
  bool use = false;
};
// The buttons held now; the +/- commands press and release them.
const TPlayerButtons& PlayerButtons();
// Lets every button go (a new game).
void ReleasePlayerButtons();

// The mouse motion MouseLook read, scaled by Cg_Sensitivity and turned over
// by Cg_InvertMouse (the frame's copies).
void ApplyMouseSettings(TCamera& camera);

// The level file's coordinates of the camera (box centre) and its yaw.
void CameraToLevel(const TCamera& camera, float& x, float& y, float& z, float& yaw);
void LevelToCamera(TCamera& camera, float x, float y, float z, float yaw);

// The +/- button commands, viewpos and setviewpos.
void RegisterPlayerCommands();

}  // namespace vx
