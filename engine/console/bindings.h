// Key bindings and console scripts.
//
// A binding gives a key a console line: `bind w +forward`. A line whose
// first command starts with '+' is a button: it runs when the key goes down
// and the same command with '-' runs when the key comes up (`+forward` /
// `-forward`); any other line runs once per press. Several commands in one
// line are separated by ';' outside quotes. The bindings live in
// "Bindings.cfg" beside Cvars.ini (the game folder's, or the base folder's
// for the default game), written through a temporary file as Cvars.ini is;
// it holds `unbindall` and one `bind` line per bound key, so it is also a
// script `exec` can run.
//
// `exec FILE` runs a script of console lines (".cfg" added when the name has
// no extension) from the folder of Cvars.ini, then from the game folders and
// their archives. A line that fails says so once, with the file's name and
// the line's number, and the rest still runs. Scripts nest at most
// kMaxExecDepth deep, so a script that runs itself (directly, or through a
// binding) stops with one message instead of hanging. "autoexec.cfg" runs
// at start-up after the bindings are read.
//
// Keys are the engine's virtual-key codes (platform/window_state.h); names
// are the usual ones of such games: a..z, 0..9, f1..f12, space, enter,
// escape, tab, backspace, shift, ctrl, alt, uparrow, downarrow, leftarrow,
// rightarrow, pgup, pgdn, home, end, ins, del, pause, kp_0..kp_9, and the
// punctuation keys by their character (` is the console key and cannot be
// bound, nor can Escape).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

inline constexpr int kMaxExecDepth = 16;
// Longest line a script or a binding may hold; a longer one is skipped.
inline constexpr size_t kMaxScriptLine = 1024;

struct TBindingsState {
  std::array<std::string, 256> commands;  // the line bound to each key; "" = none
  std::array<uint8_t, 256> held{};        // the key's press ran and its release has not
  int execDepth = 0;                      // scripts running inside each other now
};
// The bindings now (one instance, private to bindings.cpp; tests reach it
// through bindings_local.h).
const TBindingsState& Bindings();

// The key's code from its name (letter case ignored); -1 for an unknown name.
int KeyFromName(const std::string& name);
// The name `bind` and `bindlist` use; "" for a code without a name.
std::string KeyName(int key);
// Every key name, for completion.
std::vector<std::string> KeyNames();

// The keys of the README's table: w s a d +forward +back +moveleft
// +moveright, z +moveup (jump), x +movedown (crouch), shift +speed (run),
// space +use.
void SetDefaultBindings();
std::string BindingsFilePath();
// Reads the game's bindings file (the defaults when there is none). A bad
// line is reported with its number and skipped.
void LoadBindings();
void SaveBindings();

// Splits a line at ';' outside double quotes; blanks around each part are
// trimmed and empty parts dropped.
std::vector<std::string> SplitCommands(const std::string& line);
// The text without one pair of surrounding double quotes.
std::string Unquoted(const std::string& text);

// Runs every command of `line` without echo; `where` ("autoexec.cfg line
// 3") prefixes the messages of a command that fails.
void RunConsoleText(const std::string& line, const std::string& where);
// Runs a script file; false (with one log line) when it cannot be found or
// read, or when scripts already nest kMaxExecDepth deep.
bool ExecScript(const std::string& name, bool quietWhenMissing = false);

// One frame of bound keys: a key that went down runs its line, a held
// button key that came up runs its '-' half. With `active` false (console
// or menu open, game paused) no press runs, only the releases.
void RunKeyBindings(const uint8_t keys[256], bool active);
// Runs the '-' half of every held button key (the console or a menu took
// the keyboard).
void ReleaseHeldBindings();

// The keys bound to exactly this line (letter case and blanks around it
// aside), lowest code first: what a menu's key-bind widget shows.
std::vector<int> KeysBoundTo(const std::string& line);
// Binds a key as `bind` does (an empty line unbinds it); false for the keys
// that cannot be bound (the console key, Escape) and for too long a line.
bool BindKey(int key, const std::string& line);

// bind, unbind, unbindall, bindlist, exec.
void RegisterBindingCommands();

}  // namespace vx
