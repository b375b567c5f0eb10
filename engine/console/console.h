// The console: the engine's log and command line.
//
// `TConsole` keeps every log line since start-up (each stored with three
// leading blanks by `Print`), mirrors them to the console window and the
// terminal, and executes typed lines as commands (commands.h) or variable
// reads and writes (cvars.h). Over the 3D view it shows the newest lines, an
// input line and a scroll marker in rows of 12 pixels counted from the
// window's top; it opens with a 500 ms slide while a world is shown and is
// forced open over the whole window while none is. It also places the HUD's
// text lines. One global instance, `Console`, created by the start-up
// sequence before the OpenGL window exists (its font comes with the first
// `UpdateLayout`) and freed by the shut-down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/common/commands.h"
#include "engine/platform/system_font.h"
#include "engine/common/vec_math.h"
#include "engine/platform/window_state.h"

namespace vx {

class TConsole {
 public:
  // Closed, scrolled to the bottom, white text, height / 12 rows. The font
  // is made now only when asked (it needs a current OpenGL context).
  TConsole(int width, int height, bool createFont);
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // ---- log ------------------------------------------------------------------
  void Print(const std::string& text);       // "   " + text
  void PrintBlock(const std::string& text);  // lines packed four to a log line
  void PrintOnce(const std::string& text);   // unless the newest line equals it (case ignored)
  void SaveLog(const std::string& fileName) const;
  void Clear();  // empties the log (the console window keeps its lines)

  // ---- execution ------------------------------------------------------------
  // True when a command or a variable took the line. Typed lines are echoed;
  // script and binding lines (`echo` false) are not, and `where` ("autoexec.cfg
  // line 3") starts the messages of a line that fails. An unknown word is
  // answered with the names it may be a slip for.
  bool Execute(const std::string& text, bool echo = true, const std::string& where = "");
  // Completes the input line (Tab): the command or variable name of the first
  // word, a level name after "map"/"spmap", a key name after "bind"/"unbind";
  // with several candidates the common part is filled in and they are listed.
  void Complete();
  // Inserts pasted text at the end of the input line, line breaks as blanks.
  void Paste(const std::string& text);
  // Words 1..n of the line being executed, joined with single blanks.
  std::string GetArgs() const;

  // ---- keyboard and display -----------------------------------------------------
  void Toggle();  // after the caller flipped `open`
  void UpdateLayout();
  // Edits the input line from the typed characters and key presses in the
  // order they came; `keys` (the key table) tells which modifiers are held.
  // PageUp/PageDown move a page; a new command jumps back to the newest line.
  void HandleKeys(const uint8_t keys[256], const std::vector<TTypedInput>& typed);
  int32_t PageLines() const;  // lines one PageUp moves
  void DrawBackground(int32_t smallHeight);
  void Draw();
  // The input line as drawn: ">" + input (+ "_" with the cursor), its start
  // cut off when it would run under the version text.
  std::string VisibleInput(bool cursor) const;
  // Window height / 2 while the small console is on over an active world.
  int32_t SmallHeight() const;

  // ---- HUD text placement (console colour, alpha 1, 12-pixel lines) -----------
  void DrawLine(const std::string& text, float x, float top) const;
  void DrawCell(int32_t column, int32_t row, const std::string& text) const;
  void DrawAt(float x, float top, const std::string& text) const;
  void DrawRight(int32_t line, const std::string& text) const;
  void DrawRightAt(float y, const std::string& text) const;
  void DrawCentred(float y, const std::string& text) const;

  const std::vector<std::string>& Log() const { return log_; }
  // The log keeps at most this many lines: past it the oldest tenth goes,
  // and the first line says how many went ("N older lines dropped").
  static constexpr size_t kMaxLogLines = 50000;
  size_t maxLogLines = kMaxLogLines;
  const std::vector<std::string>& History() const { return history_; }
  const std::vector<std::string>& Arguments() const { return args_.words; }

  std::unique_ptr<TSystemFont> font;  // glyph atlas and widths
  int32_t rows = 0;                   // 12-pixel text rows of the console area
  int32_t scroll = 0;                 // lines scrolled back from the newest; 0 = bottom
  int32_t historyIndex = 0;
  bool open = false;
  Vec3 colour{1.0f, 1.0f, 1.0f};
  bool fontReady = false;
  std::string input;  // the line being typed
  bool slideDone = false;
  int32_t lastWidth = 0, lastHeight = 0;  // window size the marker was built for
  bool sliding = false;                   // text is not drawn meanwhile
  float slideHeight = 0.0f;               // pixels
  float slideTime = 0.0f;                 // milliseconds, 0..500
  std::string marker;                     // "  " + " ^ " repeated to the window width

 private:
  void ClampScroll();
  void Mirror(const std::string& line) const;
  // The line cut to the longest line the console keeps.
  static std::string Capped(const std::string& text);
  void BuildMarker();
  void BuildFont();

  void BoundLog();

  std::vector<std::string> log_;
  size_t droppedLines_ = 0;
  // Print-once lines already mirrored to the window and the terminal (lower
  // case), so that a per-frame error reaches them once.
  std::unordered_set<std::string> mirroredOnce_;
  std::vector<std::string> history_;
  TCommandArgs args_;
};

// The console's state, one instance private to console.cpp: the console
// object (made by CreateConsole), the "smallconsole" switch (the console
// covers half the window over an active world; on at start) and the
// background texture "gfx/console.tga" (0 = plain colour; the interface
// shaders `ConsoleShader` and `Console2Shader` are shader_manager.h's).
struct TConsoleState {
  std::unique_ptr<TConsole> console;
  bool small = true;
  uint32_t texture = 0;
};
// The console's state now.
const TConsoleState& ConsoleState();
// The console; nullptr before CreateConsole and after DestroyConsole.
TConsole* Console();
void SetSmallConsole(bool on);

// Creates the console (without its font); while it exists the shell's log
// host stores every line in it. DestroyConsole frees it.
void CreateConsole(int width, int height);
void DestroyConsole();

// Loads the background texture from the game folder; 0 when absent.
void LoadConsoleTexture();

}  // namespace vx
