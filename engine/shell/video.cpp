// Full screen, window size, vsync, brightness and crosshair (see video.h).
#include "engine/shell/video.h"

#include <algorithm>
#include <cmath>

#include "engine/common/commands.h"
#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/platform/display_settings.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"
#include "engine/materials/overlay.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/frame.h"
#include "engine/shell/gl_window.h"

namespace vx {

namespace {

// Runs the video side of the console and the frame. Console commands and the full-screen toggle
// change the stored display settings and the window, while the two drawing functions lay flat
// quads over the finished picture from frame variables. Both overlays borrow the model-view matrix
// through a scope object and save the GL attributes they alter, so they can follow any other
// drawing. The variable here remembers the last swap setting between calls, and registering the
// commands resets it.
int gAppliedVSync = -1;  // what the driver was told; -1 = nothing yet

// The caller's projection is in window pixels; its model-view matrix may
// still hold the camera's view.
class WindowPixels {
 public:
  // Push and pop must pair up, so the object lives exactly as long as the drawing that needs it.
  // The model-view matrix is the current one afterwards, whatever mode the caller had set.
  WindowPixels() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  ~WindowPixels() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  // A copy would pop the matrix stack a second time.
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;
};

// Corner (x, y) plus size, in the current colour. The callers turn culling off first, so the
// winding under their projection doesn't matter.
void Quad(float x, float y, float w, float h) {
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x + w, y);
  glVertex2f(x + w, y + h);
  glVertex2f(x, y + h);
  glEnd();
}

// The window at `width` x `height`, in full screen or framed.
void ApplyWindow(int width, int height, bool fullScreen) {
  if (!platform::GLWindowExists()) return;
  if (platform::IsHeadless()) {
    // No window system: the size is the framebuffer's.
    ResizeGLScene(width, height);
    return;
  }
  // The switch is tried only when the mode differs. A failure is logged and the rest still runs.
  if (fullScreen != platform::IsGLWindowFullScreen() &&
      !platform::SetGLWindowFullScreen(fullScreen))
    Log(LogLevel::kError, "video",
        fullScreen ? "Unable to switch to fullscreen!" : "Unable to leave full screen");
  // Asks the window for its real mode instead of using the argument: after a failed switch to full
  // screen the framed window still gets its new size, and in full screen the width and height are
  // left unused.
  if (!platform::IsGLWindowFullScreen()) platform::SetGLWindowSize(width, height);
  ForgetPointerMotion();
}

// With arguments, everything is checked before anything is stored, so a bad word leaves settings,
// file and window as they were. Without arguments the settings are read again from the file. Both
// ways end in ApplyWindow.
void CmdVidRestart(const TCommandArgs& args) {
  const TDisplaySettings& s = DisplaySettings();
  if (args.HasArgument()) {
    int width = 0, height = 0;
    // The command's own name is word 0, so a width and a height make at least three words.
    if (args.words.size() < 3 || !ParseInteger(args.words[1], width) ||
        !ParseInteger(args.words[2], height)) {
      EngineLog("Usage: vid_restart [<width> <height> [fullscreen|windowed]]");
      return;
    }
    if (width < 64 || height < 64 || width > 16384 || height > 16384) {
      EngineLog("vid_restart: " + std::to_string(width) + "x" + std::to_string(height) +
                " is out of range, 64 to 16384");
      return;
    }
    // With no third argument the current mode stays.
    bool fullScreen = s.fullScreen;
    if (args.words.size() > 3) {
      const std::string mode = Lower(args.words[3]);
      if (mode != "fullscreen" && mode != "windowed") {
        EngineLog("Usage: vid_restart [<width> <height> [fullscreen|windowed]]");
        return;
      }
      fullScreen = mode == "fullscreen";
    }
    SetDisplayMode(width, height, fullScreen);
    // Kept for the next start, as the launcher writes them.
    IniFile ini;
    const std::string path = BaseFolder() + "/Settings.ini";
    // Loaded before writing, so that saving three keys keeps the file's other entries.
    ini.Load(path);
    ini.WriteString("Display", "Width", std::to_string(width));
    ini.WriteString("Display", "Height", std::to_string(height));
    ini.WriteString("Display", "FullScreen", fullScreen ? "-1" : "0");
    std::string error;
    // A failed save costs the next start its values; the window still changes now.
    if (!ini.Save(path, &error))
      Log(LogLevel::kError, "video", "Couldn`t save " + path + ": " + error);
  } else {
    std::string error;
    if (!ReadDisplaySettings(BaseFolder(), error)) {
      Log(LogLevel::kError, "video",
          "vid_restart: Settings.ini: FullScreen is " + error + "; nothing changed");
      return;
    }
  }
  EngineLog("vid_restart: " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            (s.fullScreen ? " full screen" : " windowed"));
  ApplyWindow(s.width, s.height, s.fullScreen);
}

constexpr double kRadians = 3.14159265358979323846 / 180.0;

// The window's width over its height (1 for an empty window).
double Aspect() {
  return Window().height > 0 ? static_cast<double>(Window().width) / Window().height : 1.0;
}

// Cg_Fov is vertical; players of other games think in horizontal degrees.
void CmdHFov(const TCommandArgs& args) {
  const double vertical = std::clamp(static_cast<double>(Window().fieldOfView), 1.0, 179.0);
  // Half angles scale by their tangents, not directly: 90 vertical at 1920x1080 gives atan(1 x
  // 1.778) = 60.6, doubled and rounded 121.
  const double horizontal =
      2.0 * std::atan(std::tan(vertical * kRadians / 2.0) * Aspect()) / kRadians;
  if (!args.HasArgument()) {
    EngineLog("Horizontal field of view " + FloatToText(std::round(horizontal)) + " (Cg_Fov " +
              std::to_string(Window().fieldOfView) + " vertical, at " +
              std::to_string(Window().width) + "x" + std::to_string(Window().height) + ")");
    return;
  }
  float wanted = 0.0f;
  // Written as a negated range so that a NaN fails it too.
  if (!TryTextToNumber(args.Word1(), wanted) || !(wanted >= 1.0f && wanted <= 179.0f)) {
    EngineLog("hfov: " + args.Word1() + " is out of range, 1 to 179");
    return;
  }
  const double v = 2.0 * std::atan(std::tan(wanted * kRadians / 2.0) / Aspect()) / kRadians;
  // Cg_Fov gets whole degrees: 90 wide at 1920x1080 is 58.7 vertical, stored as 59, which the
  // query form shows as 90 again.
  const int whole = std::clamp(static_cast<int>(std::lround(v)), 1, 179);
  Cvars().SetVariableByIndex(Cg_Fov, std::to_string(whole));
  EngineLog("Cg_Fov set to " + std::to_string(whole) + " (" + FloatToText(wanted) +
            " degrees wide at " + std::to_string(Window().width) + "x" +
            std::to_string(Window().height) + ")");
}

}  // namespace

void ToggleFullScreen() {
  const bool fullScreen = !platform::IsGLWindowFullScreen();
  if (!platform::SetGLWindowFullScreen(fullScreen)) {
    Log(LogLevel::kError, "video",
        fullScreen ? "Unable to switch to fullscreen!" : "Unable to leave full screen");
    return;
  }
  // Stored after the window has really switched, so a failure leaves the setting alone.
  SetFullScreen(fullScreen);
  ForgetPointerMotion();
}

void ApplyVideoVariables() {
  const int vsync = Cvars().GetBool(Cg_VSync) ? 1 : 0;
  // With no window yet nothing is recorded, so a later call tries again.
  if (vsync == gAppliedVSync || !platform::GLWindowExists()) return;
  gAppliedVSync = vsync;
  platform::SetSwapWait(vsync != 0);
}

void DrawBrightness() {
  // The finite test comes first because clamp would let a NaN through.
  const float b = std::clamp(std::isfinite(FrameVars().brightness) ? FrameVars().brightness : 1.0f,
                             0.25f, 4.0f);
  if (std::fabs(b - 1.0f) < 0.001f) return;
  const WindowPixels pixels;
  // The colour buffer bit covers the blend function, which both branches below change.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  SetGLState(TGLState().DepthTest(false).AlphaTest(false).Cull(false).Blend(true));
  const auto w = static_cast<float>(Window().width), h = static_cast<float>(Window().height);
  if (b < 1.0f) {
    // picture x b
    SetGLState(TGLState().BlendFunc(GL_ZERO, GL_SRC_COLOR));
    glColor4f(b, b, b, 1.0f);
    Quad(0, 0, w, h);
  } else {
    // picture x f per pass (picture + picture x (f - 1)), f at most 2
    for (float left = b; left > 1.001f;) {
      // A colour component can add at most the picture once more, so larger factors take several
      // passes: 3 is a pass of 2, then one of 1.5. The loop's 1.001 stops a rounding remainder
      // from costing another pass.
      const float f = std::min(left, 2.0f);
      SetGLState(TGLState().BlendFunc(GL_DST_COLOR, GL_ONE));
      glColor4f(f - 1.0f, f - 1.0f, f - 1.0f, 1.0f);
      Quad(0, 0, w, h);
      left /= f;
    }
  }
  glPopAttrib();
  glColor3f(1.0f, 1.0f, 1.0f);
}

void DrawCrosshair() {
  // 1 is a cross, 2 a dot, 3 and above both; 0 or less draws nothing.
  const int kind = FrameVars().crosshair;
  if (kind <= 0) return;
  // Halved as integers, so the centre is a whole pixel: a width of 1365 gives 682.
  const float cx = static_cast<float>(Window().width / 2),
              cy = static_cast<float>(Window().height / 2);
  const WindowPixels pixels;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_TEXTURE_2D);
  SetGLState(TGLState().DepthTest(false).Blend(false).AlphaTest(false).Cull(false));
  // White with a dark edge, readable on any wall.
  const bool cross = kind != 2, dot = kind >= 2;
  // The dark pass is one pixel larger on every side and goes first; in the other order it would
  // cover the white.
  for (int pass = 0; pass < 2; ++pass) {
    const float grow = pass == 0 ? 1.0f : 0.0f;
    if (pass == 0)
      glColor3f(0.0f, 0.0f, 0.0f);
    else
      glColor3f(1.0f, 1.0f, 1.0f);
    if (cross) {
      // The arms leave three free pixels on either side of the centre pixel: the left one ends at
      // cx - 3, the right one starts at cx + 4.
      Quad(cx - 8 - grow, cy - grow, 5 + 2 * grow, 1 + 2 * grow);
      Quad(cx + 4 - grow, cy - grow, 5 + 2 * grow, 1 + 2 * grow);
      Quad(cx - grow, cy - 8 - grow, 1 + 2 * grow, 5 + 2 * grow);
      Quad(cx - grow, cy + 4 - grow, 1 + 2 * grow, 5 + 2 * grow);
    }
    // Three pixels square around the centre pixel; with its edge it spans cx - 2 to cx + 3 and
    // just fits between the arms' edges.
    if (dot) Quad(cx - 1 - grow, cy - 1 - grow, 3 + 2 * grow, 3 + 2 * grow);
  }
  glPopAttrib();
  glColor3f(1.0f, 1.0f, 1.0f);
}

void RegisterVideoCommands() {
  // Makes the next ApplyVideoVariables with a window set the swap wait, even when the variable is
  // unchanged.
  gAppliedVSync = -1;
  Commands().RegisterCommand("vid_restart", "Applies the display settings at once", CmdVidRestart);
  Commands().SetUsage("vid_restart", "vid_restart [<width> <height> [fullscreen|windowed]]");
  Commands().RegisterCommand("hfov", "Sets Cg_Fov from a horizontal field of view", CmdHFov);
  Commands().SetUsage("hfov", "hfov [degrees wide]  (Cg_Fov is the vertical one)");
}

}  // namespace vx
