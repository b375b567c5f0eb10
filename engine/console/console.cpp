// The console's log, executor, keyboard handling and drawing.
//
// Index: log / execution / keyboard and layout / drawing / HUD text.
#include "engine/console/console.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/common/commands.h"
#include "engine/common/cvars.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/textures.h"
#include "engine/platform/console_window.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/terminal.h"
#include "engine/common/engine_hooks.h"
#include "engine/world/world_state.h"
#include "engine/platform/window_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/materials/overlay.h"

namespace vx {

TConsoleState ConsoleState;

namespace {

constexpr const char* kPrefix = "   ";
constexpr int32_t kLine = 12;           // pixels per console row
constexpr float kSlideMs = 500.0f;      // opening animation
constexpr size_t kMarkerLimit = 16384;  // characters; ends the marker loop on any width
// Longest log line and console line, in bytes. A longer one is cut: a line
// of megabytes would be drawn, mirrored and searched at every frame.
constexpr size_t kMaxLineLength = 1024;
constexpr const char* kCutMark = " [...]";

// Virtual-key codes the console reacts to.
enum : int {
  kKeyBackspace = 8,
  kKeyEnter = 13,
  kKeyShift = 16,
  kKeyPageUp = 33,
  kKeyPageDown = 34,
  kKeyEnd = 35,
  kKeyHome = 36,
  kKeyUp = 38,
  kKeyDown = 40,
};


// Only the blank separates words; quotes mean nothing.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string rest = line;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    const std::string word = Trim(blank == std::string::npos ? rest : rest.substr(0, blank));
    if (!word.empty()) words.push_back(word);
    if (blank == std::string::npos) break;
    rest = Trim(rest.substr(blank + 1));
  }
  return words;
}

}  // namespace

TConsole::TConsole(int width, int height, bool createFont) : rows(height / kLine) {
  (void)width;
  if (createFont) BuildFont();
}

// The display lists go with the OpenGL context; the shut-down may already
// have destroyed it, so they are not deleted here.
TConsole::~TConsole() = default;


void LoadConsoleTexture() {
  ConsoleTexture = 0;
  const std::string path = FindGameFile("gfx/console.tga");
  uint32_t texture = 0;
  if (!path.empty() && LoadTexture(path, texture, false, false)) ConsoleTexture = texture;
}


void CreateConsole(int width, int height) {
  Console = std::make_unique<TConsole>(width, height, false);
  TLogSinks& sinks = LogSinks();
  sinks.print = [](const std::string& text) { Console->Print(text); };
  sinks.printOnce = [](const std::string& text) { Console->PrintOnce(text); };
}

void DestroyConsole() {
  LogSinks().print = nullptr;
  LogSinks().printOnce = nullptr;
  Console.reset();
}

// ---- log ---------------------------------------------------------------------

void TConsole::Mirror(const std::string& line) const {
  platform::ConsoleWindowAppend(line);
  platform::TerminalWriteLine(line);
}

void TConsole::ClampScroll() {
  const int32_t count = static_cast<int32_t>(log_.size());
  if (scroll >= count - rows) scroll = rows < count ? count - rows + 1 : 0;
}

std::string TConsole::Capped(const std::string& text) {
  if (text.size() <= kMaxLineLength) return text;
  return text.substr(0, kMaxLineLength) + kCutMark;
}

void TConsole::Print(const std::string& text) {
  log_.push_back(kPrefix + Capped(text));
  if (scroll > 0) ++scroll;
  ClampScroll();
  Mirror(log_.back());
}

void TConsole::PrintBlock(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> built;
  size_t i = 0;
  for (; i + 4 <= lines.size(); i += 4)
    built.push_back(kPrefix + Capped(lines[i] + " " + lines[i + 1] + " " + lines[i + 2] + " " + lines[i + 3]));
  for (; i < lines.size(); ++i) built.push_back(kPrefix + Capped(lines[i]));
  log_.insert(log_.end(), built.begin(), built.end());
  if (scroll > 0) scroll += static_cast<int32_t>(built.size());
  ClampScroll();
  for (const std::string& line : built) Mirror(line);
}

void TConsole::PrintOnce(const std::string& text) {
  const std::string line = Capped(text);
  if (!log_.empty() && Lower(log_.back()) == Lower(line)) return;
  log_.push_back(line);
}

void TConsole::SaveLog(const std::string& fileName) const {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  for (const std::string& line : log_) out << line << '\n';
}

void TConsole::Clear() {
  log_.clear();
  scroll = 0;
}

// ---- execution -------------------------------------------------------------------

void TConsole::ExecuteLine(const std::string& text) { Execute(text); }

bool TConsole::Execute(const std::string& text) {
  std::string line = Trim(text);
  // A blank or control-only line is no command.
  if (line.empty()) return false;
  if (line.size() > kMaxLineLength) {
    Print("Console line of " + std::to_string(line.size()) + " characters cut to " +
          std::to_string(kMaxLineLength));
    line = Trim(line.substr(0, kMaxLineLength));
  }
  // The handlers need the engine's objects (variables, window, folders).
  if (!EngineInitialised) {
    Print("Engine not running, line ignored: " + line);
    return false;
  }
  args_.words = SplitWords(line);
  Print("");
  Print(Lower(line));
  if (Commands.RunCommand(args_)) return true;
  const int32_t index = Cvars.FindVariable(args_.words[0]);
  if (index >= 0) {
    if (args_.words.size() > 1) {
      if (!Cvars.SetVariableByIndex(index, GetArgs())) Print("Error In Input");
    } else {
      Print(args_.words[0] + ": " + Cvars.GetDisplayTextByIndex(index));
    }
    return true;
  }
  Print("Unknown command: " + line);
  return false;
}

std::string TConsole::GetArgs() const { return args_.GetArgs(); }

// ---- keyboard and layout ------------------------------------------------------------

void TConsole::Toggle() {
  sliding = true;
  if (open) {
    slideDone = false;
    slideHeight = 0.0f;
    slideTime = 0.0f;
  } else {
    slideDone = true;
    slideHeight = static_cast<float>(rows * kLine);
    slideTime = kSlideMs;
  }
}

int32_t TConsole::PageLines() const { return std::max(rows - 2, 1); }

void TConsole::HandleKeys(uint8_t keys[256], const std::vector<TTypedInput>& typed) {
  for (const TTypedInput& entry : typed) {
    if (entry.key == 0) {
      if (entry.ch >= ' ' && entry.ch < 127) input += entry.ch;
      continue;
    }
    const int32_t count = static_cast<int32_t>(log_.size());
    const int32_t historyCount = static_cast<int32_t>(history_.size());
    switch (entry.key) {
      case kKeyBackspace:
        if (!input.empty()) input.pop_back();
        break;
      case kKeyEnter:
        if (!input.empty()) {
          const std::string line = input;
          // A new command shows its output: back to the newest line.
          scroll = 0;
          Execute(line);
          history_.push_back(line);
          historyIndex = static_cast<int32_t>(history_.size());
          input.clear();
        }
        break;
      case kKeyPageUp:
        scroll += PageLines();
        ClampScroll();
        break;
      case kKeyPageDown:
        scroll = std::max(scroll - PageLines(), 0);
        break;
      case kKeyEnd:
        scroll = 0;
        break;
      case kKeyHome:
        scroll = rows < count ? count - rows - 1 : 0;
        break;
      case kKeyUp:
        if (historyCount > 0) {
          if (--historyIndex < 0 || historyIndex >= historyCount) historyIndex = historyCount - 1;
          input = history_[static_cast<size_t>(historyIndex)];
        }
        break;
      case kKeyDown:
        if (historyCount > 0) {
          if (++historyIndex >= historyCount || historyIndex < 0) historyIndex = 0;
          input = history_[static_cast<size_t>(historyIndex)];
        }
        break;
      default:
        break;
    }
  }
  // While the console is open no key reaches the game; Shift stays for the
  // movement code.
  for (int key = 0; key < 256; ++key)
    if (key != kKeyShift) keys[key] = 0;
}

void TConsole::BuildFont() {
  if (!glGenTextures) return;  // no OpenGL context yet
  font = BuildSystemFont();
  fontReady = true;
}

void TConsole::BuildMarker() {
  marker = "  ";
  do {
    marker += " ^ ";
  } while (TextWidth(marker + "  ", font.get()) < WindowWidth && marker.size() < kMarkerLimit);
}

void TConsole::UpdateLayout() {
  if (!fontReady) BuildFont();
  rows = (SmallConsole && WorldActive) ? (WindowHeight / 2) / kLine : WindowHeight / kLine;
  if (WindowWidth != lastWidth || WindowHeight != lastHeight) {
    BuildMarker();
    lastWidth = WindowWidth;
    lastHeight = WindowHeight;
  }
  if (WorldActive && sliding && !slideDone) {
    const double frameMs = Timer ? Timer->frameTime * 1000.0 : 0.0;
    slideTime = static_cast<float>(
        std::min(static_cast<double>(slideTime) + frameMs, static_cast<double>(kSlideMs)));
    const float full = static_cast<float>(rows * kLine);
    slideHeight = full * slideTime / kSlideMs;
    if (slideHeight >= full) {
      slideHeight = -1.0f;
      slideDone = true;
      sliding = false;
    }
  }
}

int32_t TConsole::SmallHeight() const {
  return (SmallConsole && WorldActive) ? WindowHeight / 2 : 0;
}

// ---- drawing ------------------------------------------------------------------------

void TConsole::DrawBackground(int32_t smallHeight) {
  const int32_t w = WindowWidth, h = WindowHeight;
  const int32_t b = (sliding && WorldActive) ? TruncToInt(slideHeight) : h - smallHeight;
  const auto fb = static_cast<float>(b);
  if (ConsoleShader < 0) {
    // Without a console picture texture 0 would give a white area that hides
    // the white text; a dark plain background keeps the console readable.
    const Vec3 tint = ConsoleTexture ? Vec3{1.0f, 1.0f, 1.0f} : Vec3{0.12f, 0.12f, 0.16f};
    DrawTexturedQuad(ConsoleTexture, tint, 0.0f, static_cast<float>(h - b),
                     static_cast<float>(w), fb, 1.0f);
  } else {
    RenderSquareShader(ConsoleShader, 0.0f, 0.0f, static_cast<float>(h - b), static_cast<float>(w),
                       fb);
    if (Console2Shader >= 0)
      RenderSquareShader(Console2Shader, 0.0f, static_cast<float>(w / 2 - w / 4),
                         static_cast<float>(b / 2 + h - b / 4 - b), static_cast<float>(w / 2),
                         static_cast<float>(b / 2));
  }
  DrawRightAt(static_cast<float>(h - b + 5), "v1.4 Alpha ");
}

void TConsole::Draw() {
  UpdateLayout();
  if (sliding) return;
  if (open) {
    // The cursor blinks once per second.
    const bool cursor = platform::TickCount() % 1000 > 499;
    DrawLine(">" + input + (cursor ? "_" : ""), 0.0f, static_cast<float>(rows * kLine - 15));
  }
  if (marker.empty()) BuildMarker();
  if (scroll > 0) DrawLine(marker, 0.0f, static_cast<float>(rows * kLine - 27));
  int32_t index = static_cast<int32_t>(log_.size()) - scroll - 1;
  for (int32_t n = rows - 2; n >= 1 && index >= 0; --n, --index) {
    if (index < static_cast<int32_t>(log_.size()))
      DrawLine(log_[static_cast<size_t>(index)], 0.0f, static_cast<float>(kLine * n - 15));
  }
}

// ---- HUD text -------------------------------------------------------------------------

void TConsole::DrawLine(const std::string& text, float x, float top) const {
  if (!fontReady) return;
  // Every glyph is at least a pixel wide: what lies beyond the window's
  // width in characters cannot show.
  const size_t visible = static_cast<size_t>(std::max(WindowWidth, 1));
  DrawTextTop(ControlBytesAs(text.substr(0, visible)), colour, font.get(), x, top, 1.0f,
              static_cast<float>(kLine));
}

void TConsole::DrawCell(int32_t column, int32_t row, const std::string& text) const {
  DrawLine(text, static_cast<float>((column - 1) * 9), static_cast<float>(row - 3));
}

void TConsole::DrawAt(float x, float top, const std::string& text) const { DrawLine(text, x, top); }

void TConsole::DrawRight(int32_t line, const std::string& text) const {
  DrawLine(text, static_cast<float>(WindowWidth - TextWidth(text + " ", font.get())),
           static_cast<float>(line * kLine - 15));
}

void TConsole::DrawRightAt(float y, const std::string& text) const {
  if (!fontReady) return;
  DrawTextAt(text, colour, font.get(),
             static_cast<float>(WindowWidth - TextWidth(text + " ", font.get())), y, 1.0f);
}

void TConsole::DrawCentred(float y, const std::string& text) const {
  if (!fontReady) return;
  const double x = WindowWidth / 2.0 - TextWidth(text + " ", font.get()) / 2.0;
  DrawTextAt(text, colour, font.get(), static_cast<float>(TruncToInt(x)), y, 1.0f);
}

}  // namespace vx
