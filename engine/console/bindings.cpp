// Key bindings, the bindings file and console scripts (see bindings.h).
//
// Index: key names / splitting / running lines and scripts / the bindings
// file / the frame's keys / commands.
#include "engine/console/bindings.h"
#include "engine/console/bindings_local.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/common/commands.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/console/console.h"
#include "engine/console/cvars_file.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/file_write.h"

namespace vx {

namespace {

// The state shared by this code: `commands` holds one line per key code, with empty meaning
// unbound; `held` is 0 for a key not being tracked, 1 for a held button line and 2 for a plain
// line that already ran; `execDepth` counts the scripts now running inside each other.
TBindingsState gBindings;

}  // namespace

const TBindingsState& Bindings() { return gBindings; }
// Writes made through this reference bypass the key and length checks of `BindKey`.
TBindingsState& EditBindings() { return gBindings; }

namespace {

constexpr const char* kBindingsFile = "Bindings.cfg";
// Scripts are a few hundred lines; anything far larger is no script.
constexpr size_t kMaxScriptBytes = 4u << 20;
constexpr int kConsoleKey = 223;  // the key left of 1: always the console's
// Like the console key, refused by `bind`, `BindKey` and the bindings file.
constexpr int kEscapeKey = 27;

struct TKeyName {
  int key;
  const char* name;
};

// Named keys; letters and digits are their own character, and the
// punctuation keys follow below.
constexpr TKeyName kKeyNames[] = {
    {8, "backspace"},   {9, "tab"},           {13, "enter"},     {16, "shift"},
    {17, "ctrl"},       {18, "alt"},          {19, "pause"},     {20, "capslock"},
    {27, "escape"},     {32, "space"},        {33, "pgup"},      {34, "pgdn"},
    {35, "end"},        {36, "home"},         {37, "leftarrow"}, {38, "uparrow"},
    {39, "rightarrow"}, {40, "downarrow"},    {45, "ins"},       {46, "del"},
    {96, "kp_0"},       {106, "kp_multiply"}, {107, "kp_plus"},  {109, "kp_minus"},
    {110, "kp_period"}, {111, "kp_slash"},    {186, ";"},        {187, "="},
    {188, ","},         {189, "-"},           {190, "."},        {191, "/"},
    {219, "["},         {220, "\\"},          {221, "]"},        {222, "'"},
    {223, "`"},
};

// Other spellings players type.
constexpr TKeyName kKeyAliases[] = {
    {13, "return"}, {27, "esc"},    {33, "pageup"},      {34, "pagedown"},
    {45, "insert"}, {46, "delete"}, {37, "left"},        {38, "up"},
    {39, "right"},  {40, "down"},   {222, "apostrophe"}, {186, "semicolon"},
};

struct TDefaultBinding {
  const char* key;
  const char* command;
};

// Each key here must be a name that `KeyFromName` knows: `SetDefaultBindings` uses the result as
// an index without checking for -1.
constexpr TDefaultBinding kDefaults[] = {
    {"w", "+forward"}, {"s", "+back"},     {"a", "+moveleft"},  {"d", "+moveright"},
    {"z", "+moveup"},  {"x", "+movedown"}, {"shift", "+speed"}, {"space", "+use"},
};

// Only the first command decides: "+forward;+speed" is a button line, and a lone "+" is not, as it
// names nothing to release.
bool IsButton(const std::string& line) {
  const std::vector<std::string> parts = SplitCommands(line);
  return !parts.empty() && parts.front().size() > 1 && parts.front()[0] == '+';
}

// The '-' halves of the '+' commands of a line, in the same order.
std::string ReleaseLine(const std::string& line) {
  std::string release;
  for (const std::string& part : SplitCommands(line)) {
    // Plain commands have no release half, so "+forward;echo a;+speed" becomes "-forward;-speed".
    // A line without '+' commands gives an empty string, which runs nothing.
    if (part.size() < 2 || part[0] != '+') continue;
    if (!release.empty()) release += ";";
    release += "-" + part.substr(1);
  }
  return release;
}

// "cfg/vars.cfg" gives "cfg". A bare file name gives ".", so that appending "/" and a name stays
// relative to the working directory instead of pointing at the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A script's name stays inside the game folders: no absolute name, no ".."
// part, no NUL.
bool IsSafeScriptName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
    return false;
  std::string part;
  // The added "/" closes the last part, so "a/.." is caught as well. Only a whole part equal to
  // ".." is refused; "a..b" passes. Both slash kinds separate parts.
  for (const char c : name + "/") {
    if (c == '/' || c == '\\') {
      if (part == "..") return false;
      part.clear();
    } else {
      part += c;
    }
  }
  return true;
}

// False for a missing path and also for folders, pipes and devices, which an ifstream might open
// or block on.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs a script's text line by line; `label` names it in messages.
void RunScriptText(const std::string& text, const std::string& label) {
  size_t start = 0;
  int number = 0;
  // `<=` lets an empty text or a final line without a newline go through the same path; the break
  // at the bottom ends the loop once a line has reached the end of the text.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::string where = label + " line " + std::to_string(number);
    // Measured before the comment is cut off, so a long trailing comment counts towards the limit.
    // Only this line is dropped; the rest of the script still runs.
    if (line.size() > kMaxScriptLine) {
      Log(LogLevel::kWarning, "bindings",
          where + ": line of " + std::to_string(line.size()) + " characters skipped (at most " +
              std::to_string(kMaxScriptLine) + ")");
      continue;
    }
    // Comments as in the game's own scripts.
    if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
    RunConsoleText(line, where);
    if (end == text.size()) break;
  }
}

}  // namespace

// ---- key names ---------------------------------------------------------------

int KeyFromName(const std::string& name) {
  // Names are trimmed, unquoted and lowered first, so "W", w and a quoted "w" all give the same
  // key. The result is a key code from the tables or ranges here, or -1, which callers must check
  // before using it as an index.
  const std::string lower = Lower(Unquoted(Trim(name)));
  if (lower.size() == 1) {
    const char c = lower[0];
    // Letter keys carry the code of the capital: "a" gives 65. The codes 97 to 105, lowercase
    // letters in ASCII, are the keypad digits here.
    if (c >= 'a' && c <= 'z') return 'A' + (c - 'a');
    if (c >= '0' && c <= '9') return c;
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    int n = 0;
    // f1 is 112 and f12 is 123. Anything else starting with f, such as "f13", falls through to the
    // tables and ends as -1; "f" alone was already taken as the letter.
    if (ParseInteger(lower.substr(1), n) && n >= 1 && n <= 12) return 111 + n;
  }
  // kp_1 to kp_9 are 97 to 105; kp_0 comes from the table.
  if (lower.size() == 4 && lower.rfind("kp_", 0) == 0 && lower[3] >= '1' && lower[3] <= '9')
    return 97 + (lower[3] - '1');
  for (const TKeyName& entry : kKeyNames)
    if (lower == entry.name) return entry.key;
  for (const TKeyName& entry : kKeyAliases)
    if (lower == entry.name) return entry.key;
  return -1;
}

// The inverse of `KeyFromName` for the main spellings: an alias such as "esc" comes back as
// "escape". A code without a name gives an empty string, which `BindKey` and `SaveBindings` use to
// leave such keys out.
std::string KeyName(int key) {
  if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key - 'A' + 'a'));
  if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
  if (key >= 112 && key <= 123) return "f" + std::to_string(key - 111);
  if (key >= 97 && key <= 105) return "kp_" + std::to_string(key - 96);
  for (const TKeyName& entry : kKeyNames)
    if (entry.key == key) return entry.name;
  return "";
}

std::vector<std::string> KeyNames() {
  std::vector<std::string> names;
  for (int key = 0; key < 256; ++key)
    if (const std::string name = KeyName(key); !name.empty()) names.push_back(name);
  return names;
}

// ---- splitting ------------------------------------------------------------------

std::vector<std::string> SplitCommands(const std::string& line) {
  // Quotes stay in the parts, since they only shield semicolons here. The line bind x "a;b"; echo
  // c splits into bind x "a;b" and echo c. Blank parts are dropped, and an unclosed quote shields
  // everything to the end of the line.
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      if (!Trim(part).empty()) parts.push_back(Trim(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!Trim(part).empty()) parts.push_back(Trim(part));
  return parts;
}

std::string Unquoted(const std::string& text) {
  // Only one outer pair is removed, and inner quotes stay. The size test keeps a lone quote, which
  // is both front and back, from being taken for a pair.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

// ---- running lines and scripts -------------------------------------------------------

void RunConsoleText(const std::string& line, const std::string& where) {
  if (!Console()) return;
  if (line.size() > kMaxScriptLine) {
    Log(LogLevel::kWarning, "bindings",
        where + ": line of " + std::to_string(line.size()) + " characters skipped");
    return;
  }
  for (const std::string& command : SplitCommands(line)) Console()->Execute(command, false, where);
}

// Checks the name and the nesting depth, then looks beside the cvars file before the game folders,
// so a player's script hides a game script of the same name. True means the text was run, not that
// its commands succeeded. `quietWhenMissing` silences only the not-found message.
bool ExecScript(const std::string& rawName, bool quietWhenMissing) {
  const std::string name = Unquoted(Trim(rawName));
  if (!IsSafeScriptName(name)) {
    Log(LogLevel::kError, "bindings",
        "exec: " + name + " is not a file name inside the game folders");
    return false;
  }
  std::string file = name;
  const size_t slash = file.find_last_of("/\\");
  // The search for a dot starts at the last slash, so a dot in a folder name does not count:
  // "v1.2/start" becomes "v1.2/start.cfg", while "start.txt" stays as it is.
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".cfg";
  // Tested before any file is read. A script containing exec comes back here through `CmdExec`, so
  // without this limit one that runs itself would recurse until the stack is exhausted.
  if (gBindings.execDepth >= kMaxExecDepth) {
    Log(LogLevel::kError, "bindings",
        "exec " + file + ": scripts nested " + std::to_string(kMaxExecDepth) +
            " deep (a script that runs itself?), stopped");
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string path = FolderOf(CvarsFilePath()) + "/" + file;
  bool read = false;
  if (IsRegularFile(path)) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      in.seekg(0, std::ios::end);
      const std::streamoff size = in.tellg();
      // Checked before the buffer is sized, so an oversized file is never loaded. It also ends the
      // search: the game folders are not tried in its place.
      if (size > static_cast<std::streamoff>(kMaxScriptBytes)) {
        Log(LogLevel::kError, "bindings",
            "exec " + file + ": " + std::to_string(size) + " bytes, too large for a script");
        return false;
      }
      in.seekg(0);
      bytes.resize(static_cast<size_t>(std::max<std::streamoff>(size, 0)));
      read = static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()),
                                       static_cast<std::streamsize>(bytes.size())));
    }
  }
  // Reached when the first place has no regular file of that name, or when opening or reading it
  // failed.
  if (!read) {
    path = FindGameFile("/" + file);
    if (path.empty()) {
      if (!quietWhenMissing) Log(LogLevel::kError, "bindings", "exec " + file + ": file not found");
      return false;
    }
    if (!ReadGameFile(path, bytes)) {
      Log(LogLevel::kError, "bindings", "exec " + file + ": could not be read");
      return false;
    }
    if (bytes.size() > kMaxScriptBytes) {
      Log(LogLevel::kError, "bindings",
          "exec " + file + ": " + std::to_string(bytes.size()) + " bytes, too large for a script");
      return false;
    }
  }
  if (std::find(bytes.begin(), bytes.end(), uint8_t{0}) != bytes.end()) {
    Log(LogLevel::kError, "bindings",
        "exec " + file + ": not a text file (it holds NUL bytes), not run");
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  // Tabs become blanks and carriage returns become newlines, so text whose lines end in a carriage
  // return alone is split too.
  for (char& c : text)
    if (c == '\r' || c == '\t') c = c == '\t' ? ' ' : '\n';
  // Only the outermost script is announced; those it runs in turn stay silent.
  if (gBindings.execDepth == 0) EngineLog("execing " + file);
  // Raised just around the run, after all the early returns, so a refused or unreadable script
  // never leaves the count too high.
  ++gBindings.execDepth;
  RunScriptText(text, file);
  --gBindings.execDepth;
  return true;
}

// ---- the bindings file ------------------------------------------------------------

void SetDefaultBindings() {
  for (std::string& command : gBindings.commands) command.clear();
  for (const TDefaultBinding& binding : kDefaults)
    gBindings.commands[static_cast<size_t>(KeyFromName(binding.key))] = binding.command;
}

std::string BindingsFilePath() { return FolderOf(CvarsFilePath()) + "/" + kBindingsFile; }

void LoadBindings() {
  // Defaults go in first, so a missing or rejected file leaves a usable set and a file without
  // `unbindall` only adds to or changes them.
  SetDefaultBindings();
  // Clears the tracking without running any release lines; a key that is down now counts as newly
  // pressed in the next `RunKeyBindings`.
  gBindings.held.fill(0);
  const std::string path = BindingsFilePath();
  if (!IsRegularFile(path)) return;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || info.st_size > static_cast<off_t>(kMaxScriptBytes)) {
    Log(LogLevel::kWarning, "bindings",
        std::string(kBindingsFile) + ": too large for a bindings file, the default keys stay");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  if (text.find('\0') != std::string::npos) {
    Log(LogLevel::kWarning, "bindings",
        std::string(kBindingsFile) + ": not a bindings file, the default keys stay");
    return;
  }
  // Only bind, unbind and unbindall lines: the file is read before the
  // commands exist, and nothing else belongs in it.
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // `getline` stops at the newline only, so files with CRLF line ends still carry the carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxScriptLine) {
      Log(LogLevel::kWarning, "bindings",
          std::string(kBindingsFile) + " line " + std::to_string(number) + ": line of " +
              std::to_string(line.size()) + " characters skipped");
      continue;
    }
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.rfind("//", 0) == 0) continue;
    // Taken apart by hand: bind w "+forward" gives the word bind, the key text w and the command
    // +forward. The line is not split at semicolons, so the semicolon key and commands joined by
    // semicolons both load.
    const size_t blank = trimmed.find(' ');
    const std::string word = Lower(trimmed.substr(0, blank));
    const std::string rest = blank == std::string::npos ? "" : Trim(trimmed.substr(blank + 1));
    const std::string where = std::string(kBindingsFile) + " line " + std::to_string(number);
    if (word == "unbindall") {
      for (std::string& command : gBindings.commands) command.clear();
      continue;
    }
    const size_t keyEnd = rest.find(' ');
    const std::string keyText = rest.substr(0, keyEnd);
    const int key = KeyFromName(keyText);
    if ((word != "bind" && word != "unbind") || key < 0 || key == kConsoleKey ||
        key == kEscapeKey) {
      Log(LogLevel::kWarning, "bindings",
          where + ": not a binding, skipped: " + ControlBytesAs(trimmed.substr(0, 80)));
      continue;
    }
    // A bind line with a key but no command clears that key, just as unbind does.
    gBindings.commands[static_cast<size_t>(key)] = word == "bind" && keyEnd != std::string::npos
                                                       ? Unquoted(Trim(rest.substr(keyEnd + 1)))
                                                       : "";
  }
}

void SaveBindings() {
  std::string text = "// Key bindings, written by the engine; bind, unbind and unbindall lines.\n";
  // Written first so that loading starts from nothing; otherwise a default key the player had
  // unbound would return, because `LoadBindings` sets the defaults before it reads the file.
  text += "unbindall\n";
  for (int key = 0; key < 256; ++key) {
    const std::string& command = gBindings.commands[static_cast<size_t>(key)];
    const std::string name = KeyName(key);
    // The command is wrapped in quotes without escaping inner ones; `LoadBindings` strips only the
    // outer pair, so say "hi" survives the round trip.
    if (!command.empty() && !name.empty()) text += "bind " + name + " \"" + command + "\"\n";
  }
  const std::string path = BindingsFilePath();
  std::string error;
  // A view of `text`, not a copy, so `text` must stay alive and unchanged until `ReplaceFile`
  // returns.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!platform::ReplaceFile(path, bytes, error))
    Log(LogLevel::kError, "bindings", "Couldn`t save " + path + ": " + error);
}

// ---- the frame's keys ------------------------------------------------------------------

void RunKeyBindings(const uint8_t keys[256], bool active) {
  for (int key = 0; key < 256; ++key) {
    const size_t k = static_cast<size_t>(key);
    const std::string& command = gBindings.commands[k];
    if (keys[key] && !gBindings.held[k]) {
      // `held` stays 0 here, so a key that is already down when `active` turns true counts as
      // pressed then.
      if (!active || command.empty()) continue;
      gBindings.held[k] = 1;
      // A copy: the line may rebind its own key.
      const std::string line = command;
      RunConsoleText(line, "key " + KeyName(key));
      // State 2 keeps the line from repeating while the key is down, and tells the release branch
      // that there is nothing to undo.
      if (!IsButton(line)) gBindings.held[k] = 2;  // a plain command: once per press
    } else if (!keys[key] && gBindings.held[k]) {
      const bool button = gBindings.held[k] == 1;
      gBindings.held[k] = 0;
      if (button) RunConsoleText(ReleaseLine(command), "key " + KeyName(key));
    }
  }
}

// Ends each held button as if its key had been let go, without looking at the keyboard. A key that
// is physically still down counts as a new press in the next active `RunKeyBindings`.
void ReleaseHeldBindings() {
  for (int key = 0; key < 256; ++key) {
    const size_t k = static_cast<size_t>(key);
    if (!gBindings.held[k]) continue;
    const bool button = gBindings.held[k] == 1;
    gBindings.held[k] = 0;
    if (button) RunConsoleText(ReleaseLine(gBindings.commands[k]), "key " + KeyName(key));
  }
}

std::vector<int> KeysBoundTo(const std::string& line) {
  std::vector<int> keys;
  const std::string wanted = Trim(line);
  // An empty line would otherwise match each unbound key.
  if (wanted.empty()) return keys;
  for (int key = 0; key < 256; ++key)
    if (SameText(Trim(gBindings.commands[static_cast<size_t>(key)]), wanted)) keys.push_back(key);
  return keys;
}

bool BindKey(int key, const std::string& line) {
  // Key 0 is refused along with negative codes, and so are codes without a name, which
  // `SaveBindings` could not write. An empty line is accepted and unbinds the key.
  if (key <= 0 || key > 255 || key == kConsoleKey || key == kEscapeKey || KeyName(key).empty())
    return false;
  if (line.size() > kMaxScriptLine) return false;
  gBindings.commands[static_cast<size_t>(key)] = line;
  return true;
}

// ---- commands ------------------------------------------------------------------------------

namespace {

// The words of the line after the key, quotes taken off: the bound line.
std::string BoundLine(const TCommandArgs& args) {
  std::string line;
  // Words 0 and 1 are the command and the key. The rest are joined with single blanks, so bind w
  // echo a b binds "echo a b" even without quotes.
  for (size_t i = 2; i < args.words.size(); ++i) line += (i > 2 ? " " : "") + args.words[i];
  return Unquoted(line);
}

void CmdBind(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("Usage: bind <key> [\"command\"]");
    return;
  }
  const int key = KeyFromName(args.Word1());
  if (key < 0) {
    EngineLog("bind: " + args.Word1() +
              " is not a key name (a..z, 0..9, f1..f12, space, shift, "
              "ctrl, alt, enter, tab, uparrow, ...)");
    return;
  }
  if (key == kConsoleKey || key == kEscapeKey) {
    EngineLog("bind: " + KeyName(key) + " always opens or closes the console and the menu");
    return;
  }
  const size_t k = static_cast<size_t>(key);
  // With a key and no command, the current binding is shown and nothing changes.
  if (args.words.size() == 2) {
    const std::string& command = gBindings.commands[k];
    EngineLog(command.empty() ? "\"" + KeyName(key) + "\" is not bound"
                              : "\"" + KeyName(key) + "\" = \"" + command + "\"");
    return;
  }
  const std::string line = BoundLine(args);
  if (line.size() > kMaxScriptLine) {
    EngineLog("bind: a line of " + std::to_string(line.size()) + " characters is too long");
    return;
  }
  gBindings.commands[k] = line;
}

void CmdUnbind(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("Usage: unbind <key>");
    return;
  }
  const int key = KeyFromName(args.Word1());
  if (key < 0) {
    EngineLog("unbind: " + args.Word1() + " is not a key name");
    return;
  }
  // A key that has no binding simply stays empty, and no message is printed.
  gBindings.commands[static_cast<size_t>(key)].clear();
}

void CmdUnbindAll(const TCommandArgs&) {
  for (std::string& command : gBindings.commands) command.clear();
}

void CmdBindList(const TCommandArgs&) {
  int count = 0;
  for (int key = 0; key < 256; ++key) {
    const std::string& command = gBindings.commands[static_cast<size_t>(key)];
    if (command.empty()) continue;
    EngineLog(KeyName(key) + " \"" + command + "\"");
    ++count;
  }
  EngineLog(std::to_string(count) + " keys bound");
}

void CmdExec(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("Usage: exec <file>");
    return;
  }
  ExecScript(args.GetArgs());
}

}  // namespace

// `LoadBindings` does not depend on these commands: it parses its lines itself and may run before
// this registration. Scripts that use bind or exec need it done first.
void RegisterBindingCommands() {
  Commands().RegisterCommand("bind", "Binds a key to a command", CmdBind);
  Commands().RegisterCommand("unbind", "Removes a key's binding", CmdUnbind);
  Commands().RegisterCommand("unbindall", "Removes every binding", CmdUnbindAll);
  Commands().RegisterCommand("bindlist", "Lists the bound keys", CmdBindList);
  Commands().RegisterCommand("exec", "Runs a script of console lines", CmdExec);
  Commands().SetUsage("bind", "bind <key> [\"command\"]");
  Commands().SetUsage("unbind", "unbind <key>");
  Commands().SetUsage("exec", "exec <file>[.cfg]");
}

}  // namespace vx
