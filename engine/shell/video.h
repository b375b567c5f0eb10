// The picture at run time: full screen and window size without a restart,
// vertical sync, brightness and the crosshair.
//
// Alt+Enter (ToggleFullScreen) switches between a framed window and full
// screen on the desktop's own mode. `vid_restart` applies Settings.ini's
// [Display] Width, Height and FullScreen at once; `vid_restart <width>
// <height> [fullscreen|windowed]` applies those and writes them into
// Settings.ini. The OpenGL context and therefore every texture stay: the
// window only changes its size and mode (colour and depth bits, which
// would need a new context, apply at the next start).
//
// Cg_Brightness multiplies the finished picture (1 unchanged, 2 twice as
// bright, 0.5 half); Settings.ini's Gamma is something else: the factor the
// lightmaps and vertex colours of a level get when it loads (10 by default),
// so it changes the look only at the next level load.
#pragma once

namespace vx {

void ToggleFullScreen();
// Applies Cg_VSync when it changed since the last frame.
void ApplyVideoVariables();
// Over the whole window, in window pixels: the brightness factor.
void DrawBrightness();
// In the middle of the 3D view: the Cg_Crosshair kind, when a level is being
// played (console closed, no menu, no cinematic).
void DrawCrosshair();

// vid_restart, and hfov (Cg_Fov from a horizontal field of view for the
// window's shape).
void RegisterVideoCommands();

}  // namespace vx
