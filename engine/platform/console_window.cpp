// The console window on SDL2 and Dear ImGui.
//
// Layout in client pixels, as the engine's console form has always been:
// client 595x448; log pane at 4,40 size 586x353 on RGB(86,117,100) with
// white text; edit line at 4,399 size 586x19; "Quit" button (bold) at
// 520,424 size 70x21. ImGui draws through the engine's run-time bound GL
// entry points, in the window's own context, so the renderer state of the
// game's context is never touched.
#include "engine/platform/console_window.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/common/text.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"

namespace vx::platform {

namespace {

constexpr int kClientWidth = 595;
constexpr int kClientHeight = 448;
constexpr uint32_t kMinRedrawMs = 50;
constexpr const char* kCaption = " Project Vexlar: Console";
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct ConsoleWindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ImGuiContext* imgui = nullptr;
  ImFont* boldFont = nullptr;
  GLuint fontTexture = 0;
  ConsoleWindowHandlers handlers;
  std::vector<std::string> lines;
  char edit[1024] = {};
  int pendingDraws = 0;       // frames still to draw; ImGui settles in two
  bool scrollToBottom = true;
  uint32_t lastDrawMs = 0;
};

ConsoleWindowState* gState = nullptr;

// Makes the console window's context current and restores the game's after.
class ContextSwitch {
 public:
  explicit ContextSwitch(ConsoleWindowState& state)
      : previousWindow_(SDL_GL_GetCurrentWindow()), previousContext_(SDL_GL_GetCurrentContext()) {
    SDL_GL_MakeCurrent(state.window, state.context);
  }
  ~ContextSwitch() {
    if (previousContext_) SDL_GL_MakeCurrent(previousWindow_, previousContext_);
  }
  ContextSwitch(const ContextSwitch&) = delete;
  ContextSwitch& operator=(const ContextSwitch&) = delete;

 private:
  SDL_Window* previousWindow_;
  SDL_GLContext previousContext_;
};

void CreateFontTexture(ConsoleWindowState& state) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  glGenTextures(1, &state.fontTexture);
  glBindTexture(GL_TEXTURE_2D, state.fontTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(state.fontTexture)));
}

// Fixed-function rendering of ImGui's draw lists (the context is ours alone,
// so the state set here needs no restoring).
void RenderDrawData(const ImDrawData* data) {
  const int fbWidth = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
  const int fbHeight = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
  if (fbWidth <= 0 || fbHeight <= 0) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glViewport(0, 0, fbWidth, fbHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(data->DisplayPos.x, data->DisplayPos.x + data->DisplaySize.x,
          data->DisplayPos.y + data->DisplaySize.y, data->DisplayPos.y, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const ImVec2 origin = data->DisplayPos;
  const ImVec2 scale = data->FramebufferScale;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert),
                    reinterpret_cast<const char*>(vertices) + offsetof(ImDrawVert, pos));
    glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert),
                      reinterpret_cast<const char*>(vertices) + offsetof(ImDrawVert, uv));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert),
                   reinterpret_cast<const char*>(vertices) + offsetof(ImDrawVert, col));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        cmd.UserCallback(list, &cmd);
        continue;
      }
      const float x0 = (cmd.ClipRect.x - origin.x) * scale.x;
      const float y0 = (cmd.ClipRect.y - origin.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - origin.x) * scale.x;
      const float y1 = (cmd.ClipRect.w - origin.y) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      glScissor(static_cast<int>(x0), static_cast<int>(fbHeight - y1), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     indices + cmd.IdxOffset);
    }
  }
}

void BuildFrame(ConsoleWindowState& state) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kClientWidth, kClientHeight));
  const ImGuiWindowFlags formFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Form", nullptr, formFlags);

  // RichEdit1: the log.
  ImGui::SetCursorPos(ImVec2(4, 40));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(86, 117, 100, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  ImGui::BeginChild("RichEdit1", ImVec2(586, 353), false, ImGuiWindowFlags_HorizontalScrollbar);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(state.lines.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      ImGui::TextUnformatted(state.lines[static_cast<size_t>(i)].c_str());
  }
  if (state.scrollToBottom) {
    ImGui::SetScrollHereY(1.0f);
    state.scrollToBottom = false;
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(2);

  // Edit1: Enter hands the line over and keeps the text.
  ImGui::SetCursorPos(ImVec2(4, 399));
  ImGui::PushItemWidth(586);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
  if (ImGui::InputText("##Edit1", state.edit, sizeof(state.edit),
                       ImGuiInputTextFlags_EnterReturnsTrue)) {
    if (state.handlers.onEnter) state.handlers.onEnter(state.edit);
    ImGui::SetKeyboardFocusHere(-1);
  }
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere(-1);
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();

  // Button1: "Quit".
  ImGui::SetCursorPos(ImVec2(520, 424));
  if (state.boldFont) ImGui::PushFont(state.boldFont);
  const bool quit = ImGui::Button("Quit", ImVec2(70, 21));
  if (state.boldFont) ImGui::PopFont();
  ImGui::End();
  if (quit && state.handlers.onClose) state.handlers.onClose();
}

}  // namespace

bool CreateConsoleWindow(const ConsoleWindowHandlers& handlers, std::string& error) {
  if (gState) return true;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow(kCaption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kClientWidth, kClientHeight, SDL_WINDOW_OPENGL);
  if (!window) {
    error = SDL_GetError();
    return false;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = SDL_GetError();
    SDL_DestroyWindow(window);
    return false;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(0);
  if (!gl::BindGLLibraries(error) || !gl::BindGLEntryPoints(error)) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return false;
  }

  gState = new ConsoleWindowState;
  gState->window = window;
  gState->context = context;
  gState->handlers = handlers;
  IMGUI_CHECKVERSION();
  gState->imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(gState->imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigInputTextCursorBlink = false;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(0, 0);
  style.WindowRounding = 0;
  style.FrameRounding = 0;
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
  if (SDL_RWops* probe = SDL_RWFromFile(kFontPath, "rb")) {
    SDL_RWclose(probe);
    io.Fonts->AddFontFromFileTTF(kFontPath, 11.0f);
    gState->boldFont = io.Fonts->AddFontFromFileTTF(kBoldFontPath, 12.0f);
  } else {
    io.Fonts->AddFontDefault();
  }
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  CreateFontTexture(*gState);
  gState->pendingDraws = 2;
  if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
  ConsoleWindowRedraw(true);
  return true;
}

void DestroyConsoleWindow() {
  if (!gState) return;
  {
    ContextSwitch use(*gState);
    if (gState->fontTexture) glDeleteTextures(1, &gState->fontTexture);
    ImGui::SetCurrentContext(gState->imgui);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(gState->imgui);
  }
  if (SDL_GL_GetCurrentContext() == gState->context) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(gState->context);
  SDL_DestroyWindow(gState->window);
  delete gState;
  gState = nullptr;
}

bool ConsoleWindowExists() { return gState != nullptr; }

void ConsoleWindowAppend(const std::string& line) {
  if (!gState) return;
  gState->lines.push_back(ControlBytesAs(line));
  gState->scrollToBottom = true;
  gState->pendingDraws = 2;
}

void ConsoleWindowRedraw(bool force) {
  if (!gState || (gState->pendingDraws <= 0 && !force)) return;
  const uint32_t now = SDL_GetTicks();
  if (!force && now - gState->lastDrawMs < kMinRedrawMs) return;
  gState->lastDrawMs = now;
  --gState->pendingDraws;
  ContextSwitch use(*gState);
  ImGui::SetCurrentContext(gState->imgui);
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  BuildFrame(*gState);
  ImGui::Render();
  glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(gState->window);
}

bool ConsoleWindowHandleEvent(const void* sdlEvent) {
  if (!gState) return false;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  const Uint32 id = SDL_GetWindowID(gState->window);
  Uint32 eventWindow = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT: eventWindow = e.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: eventWindow = e.key.windowID; break;
    case SDL_TEXTINPUT: eventWindow = e.text.windowID; break;
    case SDL_MOUSEMOTION: eventWindow = e.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: eventWindow = e.button.windowID; break;
    case SDL_MOUSEWHEEL: eventWindow = e.wheel.windowID; break;
    default: return false;
  }
  if (eventWindow != id) return false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
    if (gState->handlers.onClose) gState->handlers.onClose();
    return true;
  }
  ImGui::SetCurrentContext(gState->imgui);
  ImGui_ImplSDL2_ProcessEvent(&e);
  gState->pendingDraws = 3;
  return true;
}

}  // namespace vx::platform
