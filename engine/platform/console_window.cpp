// The console window on SDL2 and Dear ImGui.
//
// Layout in client pixels, as the engine's console form has always been:
// client 595x448; log pane at 4,40 size 586x353 on RGB(86,117,100) with
// white text; edit line at 4,399 size 586x19; "Quit" button (bold) at
// 520,424 size 70x21. The window can be resized: the pane takes the new
// size, the edit line and the button keep their margins. ImGui draws through the engine's run-time bound GL
// entry points, in the window's own context, so the renderer state of the
// game's context is never touched.
#include "engine/platform/console_window.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/common/text.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/imgui_gl.h"
#include "engine/platform/platform.h"
#include "engine/platform/platform_host.h"

namespace vx::platform {

namespace {

constexpr int kClientWidth = 595;  // first size; the user may resize
constexpr int kClientHeight = 448;
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 200;
constexpr size_t kHistoryLimit = 256;
// Unforced redraws come at least this far apart, so at most about 20 a second however fast lines
// arrive.
constexpr uint32_t kMinRedrawMs = 50;
constexpr const char* kCaption = " Project Vexlar: Console";

// One instance lives on the heap from CreateConsoleWindow to DestroyConsoleWindow. It owns the
// window, both contexts and the font texture, which have to be released in a set order.
struct ConsoleWindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ImGuiContext* imgui = nullptr;
  ImFont* boldFont = nullptr;
  GLuint fontTexture = 0;
  std::vector<std::string> lines;
  char edit[1024] = {};
  std::vector<std::string> history;  // lines entered, oldest first
  size_t historyPos = 0;             // == history.size(): the fresh line
  int pendingDraws = 0;              // frames still to draw; ImGui settles in two
  bool scrollToBottom = true;
  uint32_t lastDrawMs = 0;
};

// Null while there is no console window. The public functions test it first, so they can be called
// at any time.
ConsoleWindowState* gState = nullptr;

// Makes the console window's context current and restores the game's after.
class ContextSwitch {
 public:
  // The initialisers read the current window and context before the body replaces them; reading
  // them in the body after the switch would save the console's own.
  explicit ContextSwitch(ConsoleWindowState& state)
      : previousWindow_(SDL_GL_GetCurrentWindow()), previousContext_(SDL_GL_GetCurrentContext()) {
    SDL_GL_MakeCurrent(state.window, state.context);
  }
  ~ContextSwitch() {
    // If no context was current before, the console's stays current. DestroyConsoleWindow allows
    // for that before it deletes the context.
    if (previousContext_) SDL_GL_MakeCurrent(previousWindow_, previousContext_);
  }
  ContextSwitch(const ContextSwitch&) = delete;
  ContextSwitch& operator=(const ContextSwitch&) = delete;

 private:
  SDL_Window* previousWindow_;
  SDL_GLContext previousContext_;
};

// Up and Down in the edit line walk the lines entered before.
int EditCallback(ImGuiInputTextCallbackData* data) {
  auto& state = *static_cast<ConsoleWindowState*>(data->UserData);
  if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory || state.history.empty()) return 0;
  if (data->EventKey == ImGuiKey_UpArrow) {
    // Up stops at the oldest line, and Down stops one past the newest, where the text is empty.
    // With three lines entered, historyPos starts at 3; Up shows entry 2 and Down returns to the
    // empty line.
    if (state.historyPos > 0) --state.historyPos;
  } else if (data->EventKey == ImGuiKey_DownArrow) {
    if (state.historyPos < state.history.size()) ++state.historyPos;
  }
  const std::string text =
      state.historyPos < state.history.size() ? state.history[state.historyPos] : std::string();
  // The text is replaced through ImGui's own calls, which keep its length and cursor right and
  // mark the buffer as changed.
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.c_str());
  return 0;
}

// Has to run between NewFrame and Render with the console's ImGui context set, as
// ConsoleWindowRedraw does.
void BuildFrame(ConsoleWindowState& state) {
  // The form's layout keeps its margins at any size: the log pane takes
  // what the edit line and the button leave.
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const float width = std::max(size.x, static_cast<float>(kMinWidth));
  const float height = std::max(size.y, static_cast<float>(kMinHeight));
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  const ImGuiWindowFlags formFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Form", nullptr, formFlags);

  // RichEdit1: the log.
  ImGui::SetCursorPos(ImVec2(4, 40));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(86, 117, 100, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  // The offsets reproduce the first layout: 595 - 9 = 586 wide and 448 - 95 = 353 high. The edit
  // line's top, 448 - 49 = 399, and the button's corner, 595 - 75 = 520 and 448 - 24 = 424, follow
  // the same way.
  ImGui::BeginChild("RichEdit1", ImVec2(width - 9, height - 95), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  // The clipper submits only the rows in view, so a long log costs little per frame. It relies on
  // rows of equal height, one per entry of lines.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(state.lines.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      ImGui::TextUnformatted(state.lines[static_cast<size_t>(i)].c_str());
  }
  // Done after the last row, so the end of the log lands at the bottom of the pane. The flag is
  // cleared at once, which lets the user scroll up until the next line is appended.
  if (state.scrollToBottom) {
    ImGui::SetScrollHereY(1.0f);
    state.scrollToBottom = false;
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(2);

  // Edit1: Enter hands the line over and empties the edit line.
  ImGui::SetCursorPos(ImVec2(4, height - 49));
  ImGui::PushItemWidth(width - 9);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
  if (ImGui::InputText("##Edit1", state.edit, sizeof(state.edit),
                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory,
                       EditCallback, &state)) {
    // The line is copied before the buffer is emptied. An empty line or a repeat of the newest
    // entry is left out of the history but still goes to the host.
    const std::string line = state.edit;
    state.edit[0] = '\0';
    if (!line.empty() && (state.history.empty() || state.history.back() != line)) {
      state.history.push_back(line);
      // The 257th entry pushes out the oldest. historyPos is set after this, so it matches the
      // final size and Up begins at the newest line.
      if (state.history.size() > kHistoryLimit) state.history.erase(state.history.begin());
    }
    state.historyPos = state.history.size();
    PlatformHost().ConsoleWindowLine(line);
    // Enter takes the focus from the edit line; -1 gives it back to the item just submitted, so
    // typing can go on.
    ImGui::SetKeyboardFocusHere(-1);
  }
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere(-1);
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();

  // Button1: "Quit".
  ImGui::SetCursorPos(ImVec2(width - 75, height - 24));
  if (state.boldFont) ImGui::PushFont(state.boldFont);
  const bool quit = ImGui::Button("Quit", ImVec2(70, 21));
  if (state.boldFont) ImGui::PopFont();
  ImGui::End();
  if (quit) PlatformHost().ConsoleWindowClosed();
}

}  // namespace

// Succeeds at once if the window exists. gState is set only after the last step that can fail, so
// a failed call leaves no console behind.
bool CreateConsoleWindow(std::string& error) {
  if (gState) return true;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  // SDL reads these attributes when it creates the window and context, so they must be set first.
  // Flat 2D drawing needs no depth or stencil buffer.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window =
      SDL_CreateWindow(kCaption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kClientWidth,
                       kClientHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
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
  // The swap interval belongs to the current context, so it is set after MakeCurrent. Zero keeps a
  // console swap from waiting for the display's refresh.
  SDL_GL_SetSwapInterval(0);
  if (!gl::BindGLLibraries(error) || !gl::BindGLEntryPoints(error)) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return false;
  }

  SDL_SetWindowMinimumSize(window, kMinWidth, kMinHeight);
  gState = new ConsoleWindowState;
  gState->window = window;
  gState->context = context;
  IMGUI_CHECKVERSION();
  gState->imgui = ImGui::CreateContext();
  // CreateContext leaves an ImGui context that is already current in place, so the new one has to
  // be selected before its settings are changed.
  ImGui::SetCurrentContext(gState->imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // Frames are drawn only on demand, so a blinking cursor could stay hidden after the last one.
  io.ConfigInputTextCursorBlink = false;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(0, 0);
  style.WindowRounding = 0;
  style.FrameRounding = 0;
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
  AddDesktopFont(11.0f);
  gState->boldFont = AddDesktopFont(12.0f, /*bold=*/true);
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  // The texture must be made while the console's GL context is current, and so before the previous
  // context is restored below.
  gState->fontTexture = CreateImGuiFontTexture();
  gState->pendingDraws = 2;
  if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
  // The forced draw uses one of the two pending frames; the other is left for a later
  // ConsoleWindowRedraw.
  ConsoleWindowRedraw(true);
  return true;
}

void DestroyConsoleWindow() {
  if (!gState) return;
  {
    // The texture and the ImGui backend go while their contexts still exist, and the backend shuts
    // down before the ImGui context that holds its data. The inner block ends first so that the
    // game's context is current again before the console's is deleted.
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

void* ConsoleWindowSDLHandle() { return gState ? gState->window : nullptr; }

// Only stores the line and asks for two frames; the drawing waits for ConsoleWindowRedraw. A line
// that comes while there is no window is dropped.
void ConsoleWindowAppend(const std::string& line) {
  if (!gState) return;
  gState->lines.push_back(ControlBytesAs(line));
  gState->scrollToBottom = true;
  gState->pendingDraws = 2;
}

void ConsoleWindowRedraw(bool force) {
  if (!gState || (gState->pendingDraws <= 0 && !force)) return;
  const uint32_t now = SDL_GetTicks();
  // A call that comes too early returns with pendingDraws untouched, so the frame is put off and
  // not lost: a last draw at 100 ms and a call at 130 ms differ by 30. The unsigned subtraction
  // stays right when the tick counter wraps.
  if (!force && now - gState->lastDrawMs < kMinRedrawMs) return;
  gState->lastDrawMs = now;
  // A forced draw can take this below zero, which still reads as nothing pending. Appends and
  // events set the count instead of adding to it, so no debt builds up.
  --gState->pendingDraws;
  ContextSwitch use(*gState);
  ImGui::SetCurrentContext(gState->imgui);
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  BuildFrame(*gState);
  ImGui::Render();
  glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
  // glClear obeys the scissor box, so the test has to be off for the whole window to be cleared.
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  RenderImGuiDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(gState->window);
}

// True means the event was the console's and has been used up. Other windows' events and the types
// not listed return false, for the caller to handle.
bool ConsoleWindowHandleEvent(const void* sdlEvent) {
  if (!gState) return false;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  const Uint32 id = SDL_GetWindowID(gState->window);
  Uint32 eventWindow = 0;
  // Each kind of event keeps its window id in its own union member, so the type decides which one
  // may be read.
  switch (e.type) {
    case SDL_WINDOWEVENT:
      eventWindow = e.window.windowID;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      eventWindow = e.key.windowID;
      break;
    case SDL_TEXTINPUT:
      eventWindow = e.text.windowID;
      break;
    case SDL_MOUSEMOTION:
      eventWindow = e.motion.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      eventWindow = e.button.windowID;
      break;
    case SDL_MOUSEWHEEL:
      eventWindow = e.wheel.windowID;
      break;
    default:
      return false;
  }
  if (eventWindow != id) return false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
    // Closing is only reported; the host decides what follows. The return comes straight after, so
    // gState is not touched should the host have destroyed the window.
    PlatformHost().ConsoleWindowClosed();
    return true;
  }
  ImGui::SetCurrentContext(gState->imgui);
  ImGui_ImplSDL2_ProcessEvent(&e);
  gState->pendingDraws = 3;
  return true;
}

}  // namespace vx::platform
