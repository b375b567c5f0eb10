// The launcher's main window and options dialog.
//
// Layout in client pixels, as the launcher's forms have always been: main
// window 321x378 (8 below the Launch button) with the level shot at 24,8 size 273x209, the game and level
// lists (201 wide, the level list with an up/down spinner) centred below it,
// "Options" and "Launch" centred at the bottom; the options dialog 179x269
// centred over it. Both are drawn with Dear ImGui in one SDL window whose GL
// context is the launcher's own.
//
// Keyboard: Up/Down walk the level list, Left/Right the game list, Return
// launches (Launch is the default button), Alt+O opens the options, Escape
// closes the window. In the options dialog Return and Escape close it; a
// message (a failed launch) is dismissed by Return or Escape.
//
// Index: state / level shot / drawing helpers / forms / events / entry.
#include "launcher/launcher_window.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/common/text.h"
#include "engine/materials/image_readers.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/imgui_gl.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/platform.h"
#include "launcher/engine_start.h"
#include "launcher/game_list.h"
#include "launcher/launcher_settings.h"

namespace vx::launcher {

namespace {

// ---- state -----------------------------------------------------------------

constexpr int kClientWidth = 321;
constexpr int kClientHeight = 378;  // the design's 370 leaves Launch's frame on the edge
constexpr int kOptionsWidth = 179;
constexpr int kOptionsHeight = 269;
constexpr float kFontSize = 13.0f;
constexpr const char* kCaption = " Project Vexlar: Launcher v1.0";
constexpr const char* kEngineProgram = "vexlarapp";
constexpr ImU32 kShadow = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kHighlight = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kFrame = IM_COL32(100, 100, 100, 255);

struct Launcher {
  std::string base;
  std::string engineFolder;  // where vexlarapp is
  GameList games;
  std::vector<std::string> levels;
  int level = -1;
  LauncherSettings settings;
  GLuint shot = 0;  // the level shot's texture; 0 before the first is found

  bool optionsOpen = false;
  OptionsControls controls;
  char gammaText[32] = {};
  std::string optionsError;
  std::string message;  // shown over the window until dismissed
  bool quit = false;

  const std::string& Game() const { return games.names[static_cast<size_t>(games.selected)]; }
  std::string Level() const {
    return level >= 0 ? levels[static_cast<size_t>(level)] : std::string();
  }
};

// The index of `name` in `names` (letter case ignored), else `otherwise`.
int FindName(const std::vector<std::string>& names, const std::string& name, int otherwise) {
  for (size_t i = 0; i < names.size(); ++i)
    if (!name.empty() && SameText(names[i], name)) return static_cast<int>(i);
  return otherwise;
}

// ---- level shot ------------------------------------------------------------

// ComboBox2Change: the level's picture, or the "unknown map" one; when
// neither exists or reads, the previous picture stays.
void ShowLevelShot(Launcher& app) {
  if (app.games.selected < 0) return;
  const std::string path = FindLevelShot(app.base, app.Game(), app.Level());
  if (path.empty()) return;
  std::vector<uint8_t> bytes;
  DecodedImage image;
  ImageError error;
  if (!fs::ReadFile(path, bytes) ||
      !ReadImage(ImageTypeFromName(path), bytes, path, image, error)) {
    std::fprintf(stderr, "Couldn`t load level shot %s%s%s\n", path.c_str(),
                 error.text.empty() ? "" : ": ", error.text.c_str());
    return;
  }
  if (!app.shot) glGenTextures(1, &app.shot);
  glBindTexture(GL_TEXTURE_2D, app.shot);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = image.format == ImageFormat::RGBA ? GL_RGBA : GL_RGB;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(image.width),
               static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE,
               image.pixels.data());
}

// GetMapList + ComboBox2Change.
void ChooseGame(Launcher& app, const int index) {
  if (index < 0 || index >= static_cast<int>(app.games.names.size())) return;
  app.games.selected = index;
  // Archives added or changed while the launcher ran are seen on a change.
  fs::ResetCache();
  app.levels = GetMapList(app.base, app.Game());
  app.level = app.levels.empty() ? -1 : 0;
  ShowLevelShot(app);
}

void ChooseLevel(Launcher& app, const int index) {
  if (index < 0 || index >= static_cast<int>(app.levels.size())) return;
  app.level = index;
  ShowLevelShot(app);
}

// Button1Click: write the settings, then start the engine beside us.
void Launch(Launcher& app) {
  if (app.games.selected < 0) {
    app.message = "No game folder: a folder in " + app.base + " needs a liblist.gam";
    return;
  }
  app.settings.lastGame = app.Game();
  app.settings.lastLevel = app.Level();
  std::string error;
  if (!WriteSettings(app.base, app.settings, error)) {
    app.message = error;
    return;
  }
  const StartResult started = LaunchEngine(kEngineProgram, EngineArguments(app.Game(), app.Level()),
                                           app.engineFolder, app.base);
  if (!started.ok) app.message = started.error;
}

void OpenOptions(Launcher& app) {
  app.controls = ControlsFromSettings(app.settings);
  std::snprintf(app.gammaText, sizeof(app.gammaText), "%s", app.controls.gamma.c_str());
  app.optionsError.clear();
  app.optionsOpen = true;
}

// FormClose of the dialog: copy back; a gamma that is no integer keeps it open.
void CloseOptions(Launcher& app) {
  app.controls.gamma = app.gammaText;
  if (!SettingsFromControls(app.controls, app.settings, app.optionsError)) return;
  app.optionsOpen = false;
}

// ---- drawing helpers -------------------------------------------------------

// A raised or sunken bevel around the rectangle at x,y size w,h.
void Bevel(ImDrawList* draw, const ImVec2 origin, const float x, const float y, const float w,
           const float h, const bool sunken) {
  const ImVec2 a(origin.x + x, origin.y + y);
  const ImVec2 b(a.x + w - 1, a.y + h - 1);
  const ImU32 topLeft = sunken ? kShadow : kHighlight;
  const ImU32 bottomRight = sunken ? kHighlight : kShadow;
  draw->AddLine(a, ImVec2(b.x, a.y), topLeft);
  draw->AddLine(a, ImVec2(a.x, b.y), topLeft);
  draw->AddLine(ImVec2(a.x, b.y), ImVec2(b.x + 1, b.y), bottomRight);
  draw->AddLine(ImVec2(b.x, a.y), b, bottomRight);
}

// A drop-down list of `items` at x,y; true when the choice changed.
bool DropDown(const char* id, const float x, const float y, const float width,
              const std::vector<std::string>& items, int& selected) {
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::SetNextItemWidth(width);
  const char* preview = selected >= 0 && selected < static_cast<int>(items.size())
                            ? items[static_cast<size_t>(selected)].c_str()
                            : "";
  bool changed = false;
  if (ImGui::BeginCombo(id, preview, ImGuiComboFlags_HeightLarge)) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      const bool current = i == selected;
      if (ImGui::Selectable(items[static_cast<size_t>(i)].c_str(), current) && !current) {
        selected = i;
        changed = true;
      }
      if (current) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// An arrow button of the spinner; `up` points the triangle up.
bool SpinnerHalf(const char* id, const float x, const float y, const float w, const float h,
                 const bool up) {
  ImGui::SetCursorPos(ImVec2(x, y));
  const bool pressed = ImGui::Button(id, ImVec2(w, h));
  const ImVec2 min = ImGui::GetItemRectMin();
  const float cx = min.x + w * 0.5f;
  const float cy = min.y + h * 0.5f;
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  if (up) {
    ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(cx - 3, cy + 2), ImVec2(cx + 3, cy + 2),
                                                  ImVec2(cx, cy - 2), colour);
  } else {
    ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(cx - 3, cy - 2), ImVec2(cx + 3, cy - 2),
                                                  ImVec2(cx, cy + 2), colour);
  }
  return pressed;
}

std::vector<std::string> Texts(const auto& items) {
  return std::vector<std::string>(std::begin(items), std::end(items));
}

// ---- forms -----------------------------------------------------------------

constexpr ImGuiWindowFlags kFormFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoScrollWithMouse;

void MainForm(Launcher& app) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kClientWidth, kClientHeight));
  ImGui::Begin("TFrmMain", nullptr, kFormFlags | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::BeginDisabled(app.optionsOpen || !app.message.empty());
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();

  // Panel1 with Image1, the level shot stretched over it.
  Bevel(draw, origin, 24, 8, 273, 209, false);
  if (app.shot) {
    draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(app.shot)),
                   ImVec2(origin.x + 25, origin.y + 9), ImVec2(origin.x + 296, origin.y + 216),
                   ImVec2(0, 1), ImVec2(1, 0));
  }

  // Panel2, centred: the game and level lists and the spinner.
  const float px = (kClientWidth - 225) / 2;
  ImGui::SetCursorPos(ImVec2(px, 224));
  ImGui::TextUnformatted("Game");
  int game = app.games.selected;
  if (DropDown("##ComboBox1", px, 240, 201, app.games.names, game)) ChooseGame(app, game);
  ImGui::SetCursorPos(ImVec2(px, 272));
  ImGui::TextUnformatted("Level");
  int level = app.level;
  if (DropDown("##ComboBox2", px, 288, 201, app.levels, level)) ChooseLevel(app, level);
  const int count = static_cast<int>(app.levels.size());
  if (SpinnerHalf("##UpDown1Up", px + 201, 288, 16, 10, true))
    ChooseLevel(app, StepSelection(app.level, 1, count));
  if (SpinnerHalf("##UpDown1Down", px + 201, 298, 16, 11, false))
    ChooseLevel(app, StepSelection(app.level, -1, count));

  // Button1 centred, Button2 above it at its left edge.
  const float bx = (kClientWidth - 75) / 2;
  ImGui::SetCursorPos(ImVec2(bx, 320));
  if (ImGui::Button("Options", ImVec2(75, 25))) OpenOptions(app);
  ImGui::SetCursorPos(ImVec2(bx, 344));
  if (ImGui::Button("Launch", ImVec2(75, 25))) Launch(app);
  // The default button's dark frame.
  draw->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kFrame);
  ImGui::EndDisabled();
  ImGui::End();
}

// A dialog centred over the main window, which it dims.
void BeginDialog(const char* id, const char* caption, const float width, const float height) {
  ImGui::SetNextWindowPos(ImVec2((kClientWidth - width) / 2, (kClientHeight - height) / 2));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::Begin(id, nullptr, kFormFlags);
  const ImVec2 min = ImGui::GetWindowPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, ImVec2(min.x + width, min.y + 20), IM_COL32(0, 84, 153, 255));
  draw->AddText(ImVec2(min.x + 6, min.y + 3), IM_COL32(255, 255, 255, 255), caption);
  draw->AddRect(min, ImVec2(min.x + width, min.y + height), kFrame);
}

void OptionsForm(Launcher& app) {
  // The client area starts below the 20-pixel caption.
  constexpr float top = 20;
  BeginDialog("TFrmOptions", "Options", kOptionsWidth, kOptionsHeight + top);
  OptionsControls& c = app.controls;
  ImGui::SetCursorPos(ImVec2(16, top + 16));
  ImGui::TextUnformatted("Resolution");
  DropDown("##ResolutionBox", 16, top + 32, 145, Texts(kResolutions), c.resolution);
  const std::vector<std::string> depths = {"32", "24"};
  ImGui::SetCursorPos(ImVec2(16, top + 64));
  ImGui::TextUnformatted("Pixel Depth");
  DropDown("##PixelDepthBox", 16, top + 80, 57, depths, c.pixelDepth);
  ImGui::SetCursorPos(ImVec2(16, top + 112));
  ImGui::TextUnformatted("Texture Depth");
  DropDown("##TextureBox", 16, top + 128, 57, depths, c.textureDepth);
  ImGui::SetCursorPos(ImVec2(16, top + 160));
  ImGui::TextUnformatted("Gamma");
  ImGui::SetCursorPos(ImVec2(16, top + 176));
  ImGui::SetNextItemWidth(57);
  ImGui::InputText("##GammaEdit", app.gammaText, sizeof(app.gammaText),
                   ImGuiInputTextFlags_CharsDecimal);
  int gamma = 0;
  const bool spin = ParseInteger(app.gammaText, gamma);
  ImGui::SameLine(0, 0);
  ImGui::BeginDisabled(!spin);
  if (ImGui::SmallButton("+") && spin)
    std::snprintf(app.gammaText, sizeof(app.gammaText), "%d", gamma + 1);
  ImGui::SameLine(0, 0);
  if (ImGui::SmallButton("-") && spin)
    std::snprintf(app.gammaText, sizeof(app.gammaText), "%d", gamma - 1);
  ImGui::EndDisabled();
  ImGui::SetCursorPos(ImVec2(16, top + 206));
  ImGui::Checkbox("FullScreen", &c.fullScreen);
  if (!app.optionsError.empty()) {
    ImGui::SetCursorPos(ImVec2(80, top + 160));
    ImGui::PushTextWrapPos(kOptionsWidth - 4);
    ImGui::TextColored(ImVec4(0.7f, 0, 0, 1), "%s", app.optionsError.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::SetCursorPos(ImVec2((kOptionsWidth - 75) / 2, top + 240));
  if (ImGui::Button("Close", ImVec2(75, 25))) CloseOptions(app);
  ImGui::End();
}

void MessageForm(Launcher& app) {
  constexpr float width = 281;
  // A long message (one naming folders) makes the box taller.
  const float textHeight = ImGui::CalcTextSize(app.message.c_str(), nullptr, false, width - 20).y;
  const float height = std::max(110.0f, 30 + textHeight + 45);
  BeginDialog("Message", "Project Vexlar: Launcher", width, height);
  ImGui::SetCursorPos(ImVec2(10, 30));
  ImGui::PushTextWrapPos(width - 10);
  ImGui::TextUnformatted(app.message.c_str());
  ImGui::PopTextWrapPos();
  ImGui::SetCursorPos(ImVec2((width - 75) / 2, height - 33));
  if (ImGui::Button("OK", ImVec2(75, 25))) app.message.clear();
  ImGui::End();
}

// ---- events ----------------------------------------------------------------

// Keys the forms take before ImGui sees them; true when the key was used.
bool HandleKey(Launcher& app, const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const bool enter = code == SDLK_RETURN || code == SDLK_KP_ENTER;
  if (!app.message.empty()) {
    if (enter || code == SDLK_ESCAPE) app.message.clear();
    return true;
  }
  if (app.optionsOpen) {
    if (enter || code == SDLK_ESCAPE) {
      CloseOptions(app);
      return true;
    }
    return false;
  }
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return false;  // an open list
  const int levels = static_cast<int>(app.levels.size());
  const int games = static_cast<int>(app.games.names.size());
  switch (code) {
    case SDLK_DOWN:
      ChooseLevel(app, StepSelection(app.level, 1, levels));
      return true;
    case SDLK_UP:
      ChooseLevel(app, StepSelection(app.level, -1, levels));
      return true;
    case SDLK_RIGHT:
      if (games > 1) ChooseGame(app, StepSelection(app.games.selected, 1, games));
      return true;
    case SDLK_LEFT:
      if (games > 1) ChooseGame(app, StepSelection(app.games.selected, -1, games));
      return true;
    case SDLK_ESCAPE:
      app.quit = true;
      return true;
    case SDLK_o:
      if (key.keysym.mod & KMOD_ALT) {
        OpenOptions(app);
        return true;
      }
      return false;
    default:
      if (enter) {
        Launch(app);
        return true;
      }
      return false;
  }
}

void HandleEvent(Launcher& app, const SDL_Event& event) {
  if (event.type == SDL_QUIT ||
      (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
    app.quit = true;
    return;
  }
  if (event.type == SDL_KEYDOWN && HandleKey(app, event.key)) return;
  ImGui_ImplSDL2_ProcessEvent(&event);
}

void DrawFrame(Launcher& app, SDL_Window* window) {
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  MainForm(app);
  if (app.optionsOpen) OptionsForm(app);
  if (!app.message.empty()) MessageForm(app);
  ImGui::Render();
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  platform::RenderImGuiDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window);
}

void SetStyle() {
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(0, 0);
  style.WindowRounding = 0;
  style.WindowBorderSize = 0;
  style.FrameRounding = 0;
  style.FrameBorderSize = 1;
  style.FramePadding = ImVec2(4, 4);
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
  style.Colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
  style.Colors[ImGuiCol_Button] = ImVec4(0.88f, 0.88f, 0.88f, 1.0f);
}

}  // namespace

// ---- entry -----------------------------------------------------------------

int RunLauncherWindow(const std::string& base, const std::string& engineFolder,
                      const std::string& notice) {
  std::string error;
  if (!platform::Init(error)) {
    platform::ShowMessageBox("Project Vexlar: Launcher", error);
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow(kCaption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kClientWidth, kClientHeight, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    error = SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    platform::ShowMessageBox("Project Vexlar: Launcher", error);
    platform::Shutdown();
    return 1;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(1);
  if (!gl::BindGLLibraries(error) || !gl::BindGLEntryPoints(error)) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    platform::ShowMessageBox("Project Vexlar: Launcher", error);
    platform::Shutdown();
    return 1;
  }

  IMGUI_CHECKVERSION();
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigInputTextCursorBlink = false;
  SetStyle();
  platform::AddDesktopFont(kFontSize);
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  GLuint font = platform::CreateImGuiFontTexture();

  // FormCreate.
  Launcher app;
  app.base = base;
  app.engineFolder = engineFolder.empty() ? base : engineFolder;
  app.message = notice;
  app.games = GetModList(base);
  app.settings = ReadSettings(base);
  ChooseGame(app, FindName(app.games.names, app.settings.lastGame, app.games.selected));
  ChooseLevel(app, FindName(app.levels, app.settings.lastLevel, app.level));

  while (!app.quit) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 250)) {
      HandleEvent(app, event);
      while (!app.quit && SDL_PollEvent(&event)) HandleEvent(app, event);
    }
    ReapChildren();
    if (!app.quit) DrawFrame(app, window);
  }

  // FormClose: the choice on screen is remembered too.
  if (app.games.selected >= 0) {
    app.settings.lastGame = app.Game();
    app.settings.lastLevel = app.Level();
  }
  if (!WriteSettings(base, app.settings, error)) std::fprintf(stderr, "%s\n", error.c_str());
  ReapChildren();
  if (app.shot) glDeleteTextures(1, &app.shot);
  glDeleteTextures(1, &font);
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(imgui);
  SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  platform::Shutdown();
  return 0;
}

}  // namespace vx::launcher
