// The console's log, executor, keyboard handling and drawing.
//
// Index: log / execution / keyboard and layout / drawing / HUD text.
#include "engine/console/console.h"
#include "engine/console/console_local.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "engine/common/log.h"
#include "engine/console/bindings.h"
#include "engine/common/text.h"
#include "engine/common/commands.h"
#include "engine/common/cvars.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/textures.h"
#include "engine/platform/console_window.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/file_write.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/terminal.h"
#include "engine/console/console_host.h"
#include "engine/world/world_state.h"
#include "engine/platform/window_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/materials/overlay.h"

namespace vx {

namespace {

TConsoleState gConsoleState;

}  // namespace

TConsoleState& EditConsoleState() { return gConsoleState; }
const TConsoleState& ConsoleState() { return gConsoleState; }
TConsole* Console() { return gConsoleState.console.get(); }
void SetSmallConsole(bool on) { gConsoleState.small = on; }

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
  kKeyTab = 9,
  kKeyCtrl = 17,
  kKeyInsert = 45,
  kKeyV = 86,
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

// Edit distance with swapped neighbours counting as one edit (mpa -> map).
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// Every command and variable name, as registered.
std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Commands().Count(); ++i) names.push_back(Commands().At(i).command.name);
  for (int32_t i = 0; i < Cvars().Count(); ++i) names.push_back(Cvars().At(i).name);
  return names;
}

// Names a mistyped word may have meant: one or two edits away (one for
// short words), or starting with it; those closest, at most four.
std::vector<std::string> NearNames(const std::string& word) {
  constexpr size_t kMaxNames = 4;
  if (word.size() > 64) return {};
  const std::string typed = Lower(word);
  const size_t allowed = typed.size() <= 3 ? 1 : 2;
  std::vector<std::pair<size_t, std::string>> found;
  for (const std::string& name : AllNames()) {
    const std::string lower = Lower(name);
    size_t distance = EditDistance(typed, lower);
    if (typed.size() >= 3 && lower.rfind(typed, 0) == 0) distance = std::min<size_t>(distance, 1);
    if (distance <= allowed && std::none_of(found.begin(), found.end(), [&](const auto& f) {
          return SameText(f.second, name);
        }))
      found.emplace_back(distance, name);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  // Only the closest: a slip of one key is not a slip of two.
  for (size_t i = 0; i < found.size() && i < kMaxNames && found[i].first == found[0].first; ++i)
    names.push_back(found[i].second);
  return names;
}

// The longest start all names share, letter case ignored (the first name's
// spelling).
std::string CommonStart(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string common = names.front();
  for (const std::string& name : names) {
    size_t n = 0;
    while (n < common.size() && n < name.size() &&
           std::tolower(static_cast<unsigned char>(common[n])) ==
               std::tolower(static_cast<unsigned char>(name[n])))
      ++n;
    common.resize(n);
  }
  return common;
}

// A console shader draws something only when a stage found its picture: a
// game folder without the shader's textures (a partial install) would
// otherwise give a white area that hides the white text.
bool ShaderHasPicture(int32_t shader) {
  if (!InterfaceShaders() || !InterfaceShaders()->Valid(shader)) return false;
  for (const TLayer& layer : InterfaceShaders()->Items(shader).Layers)
    if (layer.Textures[0] != 0) return true;
  return false;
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
  gConsoleState.texture = 0;
  const std::string path = FindGameFile("gfx/console.tga");
  uint32_t texture = 0;
  if (!path.empty() && LoadTexture(path, texture, false, false)) gConsoleState.texture = texture;
}

void CreateConsole(int width, int height) {
  gConsoleState.console = std::make_unique<TConsole>(width, height, false);
}

void DestroyConsole() { gConsoleState.console.reset(); }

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

void TConsole::BoundLog() {
  if (log_.size() <= std::max<size_t>(maxLogLines, 1)) return;
  const size_t first = droppedLines_ > 0 ? 1 : 0;  // the note stays the first line
  const size_t count = std::min(log_.size() - first, log_.size() - maxLogLines + maxLogLines / 10);
  log_.erase(log_.begin() + static_cast<ptrdiff_t>(first),
             log_.begin() + static_cast<ptrdiff_t>(first + count));
  droppedLines_ += count;
  const std::string note = kPrefix + std::to_string(droppedLines_) + " older lines dropped";
  if (first == 0)
    log_.insert(log_.begin(), note);
  else
    log_.front() = note;
  ClampScroll();
}

void TConsole::Print(const std::string& text) {
  log_.push_back(kPrefix + Capped(text));
  if (scroll > 0) ++scroll;
  ClampScroll();
  Mirror(log_.back());
  BoundLog();
}

void TConsole::PrintBlock(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> built;
  size_t i = 0;
  for (; i + 4 <= lines.size(); i += 4)
    built.push_back(
        kPrefix + Capped(lines[i] + " " + lines[i + 1] + " " + lines[i + 2] + " " + lines[i + 3]));
  for (; i < lines.size(); ++i) built.push_back(kPrefix + Capped(lines[i]));
  log_.insert(log_.end(), built.begin(), built.end());
  if (scroll > 0) scroll += static_cast<int32_t>(built.size());
  ClampScroll();
  for (const std::string& line : built) Mirror(line);
  BoundLog();
}

void TConsole::PrintOnce(const std::string& text) {
  const std::string line = Capped(text);
  // The window and the terminal see each such line once, however often the
  // frame repeats it; the distinct lines remembered are bounded too.
  constexpr size_t kMirroredOnceLimit = 4096;
  if (mirroredOnce_.size() >= kMirroredOnceLimit) mirroredOnce_.clear();
  if (mirroredOnce_.insert(Lower(line)).second) Mirror(line);
  if (!log_.empty() && Lower(log_.back()) == Lower(line)) return;
  log_.push_back(line);
  BoundLog();
}

void TConsole::SaveLog(const std::string& fileName) const {
  std::string out;
  for (const std::string& line : log_) out += line + '\n';
  // Replaced, never written through: a link there keeps its target intact.
  std::string error;
  if (!platform::ReplaceTextFile(fileName, out, error))
    vx::Log(LogLevel::kWarning, "console", "Couldn`t write " + fileName + ": " + error);
}

void TConsole::Clear() {
  log_.clear();
  droppedLines_ = 0;
  scroll = 0;
}

// ---- execution -------------------------------------------------------------------

bool TConsole::Execute(const std::string& text, bool echo, const std::string& where) {
  std::string line = Trim(text);
  // A blank or control-only line is no command.
  if (line.empty()) return false;
  const std::string prefix = where.empty() ? "" : where + ": ";
  if (line.size() > kMaxLineLength) {
    Print(prefix + "Console line of " + std::to_string(line.size()) + " characters cut to " +
          std::to_string(kMaxLineLength));
    line = Trim(line.substr(0, kMaxLineLength));
  }
  // The handlers need the engine's objects (variables, window, folders).
  if (!ConsoleHost().EngineRunning()) {
    Print("Engine not running, line ignored: " + line);
    return false;
  }
  args_.words = SplitWords(line);
  if (echo) {
    Print("");
    Print(Lower(line));
  }
  // A handler may run further lines (exec, a binding): its own words are a
  // copy, so theirs do not replace them under it.
  const TCommandArgs args = args_;
  if (Commands().RunCommand(args)) return true;
  const int32_t index = Cvars().FindVariable(args.words[0]);
  if (index >= 0) {
    if (args.words.size() > 1) {
      const std::string value = args.GetArgs();
      if (Cvars().SetVariableByIndex(index, value)) {
        const TCVAR& var = Cvars().At(index);
        Print(var.name + " set to " + Cvars().GetDisplayTextByIndex(index));
      } else if (Cvars().OutOfRange(index, value)) {
        const TCVAR& var = Cvars().At(index);
        Print(prefix + var.name + ": " + value + " is out of range, " + FloatToText(var.minValue) +
              " to " + FloatToText(var.maxValue) + " (stays " +
              Cvars().GetDisplayTextByIndex(index) + ")");
      } else {
        Print(prefix + "Error In Input");
      }
    } else {
      Print(args.words[0] + ": " + Cvars().GetDisplayTextByIndex(index));
    }
    return true;
  }
  Print(prefix + "Unknown command: " + line);
  const std::vector<std::string> near = NearNames(args.words[0]);
  if (!near.empty()) {
    std::string list;
    for (const std::string& name : near) list += (list.empty() ? "" : ", ") + name;
    Print("Did you mean " + list + "?");
  }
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

void TConsole::HandleKeys(const uint8_t keys[256], const std::vector<TTypedInput>& typed) {
  // Held modifiers: their entries stay set while they are down.
  bool ctrl = keys[kKeyCtrl] != 0;
  bool shift = keys[kKeyShift] != 0;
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
        // The history stops at its oldest line.
        if (historyCount > 0) {
          historyIndex = std::clamp(historyIndex - 1, 0, historyCount - 1);
          input = history_[static_cast<size_t>(historyIndex)];
        }
        break;
      case kKeyDown:
        // Past the newest line comes the fresh, empty line, and no further.
        if (historyCount > 0) {
          historyIndex = std::clamp(historyIndex + 1, 0, historyCount);
          input = historyIndex < historyCount ? history_[static_cast<size_t>(historyIndex)] : "";
        }
        break;
      case kKeyTab:
        Complete();
        break;
      case kKeyCtrl:
        ctrl = true;
        break;
      case kKeyV:
        if (ctrl) Paste(platform::ClipboardText());
        break;
      case kKeyInsert:
        if (shift) Paste(platform::ClipboardText());
        break;
      case kKeyShift:
        shift = true;
        break;
      default:
        break;
    }
  }
}

void TConsole::Paste(const std::string& text) {
  for (const char c : text) {
    if (input.size() >= kMaxLineLength) break;
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!input.empty() && input.back() != ' ') input += ' ';
    } else if (c >= ' ' && c < 127) {
      input += c;
    }
  }
}

void TConsole::Complete() {
  const size_t blank = input.find(' ');
  std::vector<std::string> candidates;
  std::string head, word;
  if (blank == std::string::npos) {
    word = input;
    for (const std::string& name : AllNames())
      if (Lower(name).rfind(Lower(word), 0) == 0 &&
          std::none_of(candidates.begin(), candidates.end(),
                       [&](const std::string& c) { return SameText(c, name); }))
        candidates.push_back(name);
  } else {
    const std::string command = Lower(input.substr(0, blank));
    head = input.substr(0, blank) + " ";
    word = Trim(input.substr(blank + 1));
    if (word.find(' ') != std::string::npos) return;
    std::vector<std::string> pool;
    if (command == "map" || command == "spmap") pool = ListGameLevels();
    if (command == "bind" || command == "unbind") pool = KeyNames();
    if (command == "help") pool = AllNames();
    for (const std::string& name : pool)
      if (Lower(name).rfind(Lower(word), 0) == 0) candidates.push_back(name);
  }
  if (candidates.empty()) return;
  if (candidates.size() == 1) {
    input = head + candidates.front() + " ";
    return;
  }
  const std::string common = CommonStart(candidates);
  if (common.size() > word.size()) input = head + common;
  Print("");
  constexpr size_t kPerLine = 6, kMaxListed = 60;
  std::string line;
  for (size_t i = 0; i < candidates.size() && i < kMaxListed; ++i) {
    line += (line.empty() ? "" : "  ") + candidates[i];
    if ((i + 1) % kPerLine == 0) {
      Print(line);
      line.clear();
    }
  }
  if (!line.empty()) Print(line);
  if (candidates.size() > kMaxListed)
    Print("... " + std::to_string(candidates.size() - kMaxListed) + " more");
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
  } while (TextWidth(marker + "  ", font.get()) < Window().width && marker.size() < kMarkerLimit);
}

void TConsole::UpdateLayout() {
  if (!fontReady) BuildFont();
  rows = (ConsoleState().small && World().worldActive) ? (Window().height / 2) / kLine
                                                       : Window().height / kLine;
  if (Window().width != lastWidth || Window().height != lastHeight) {
    BuildMarker();
    lastWidth = Window().width;
    lastHeight = Window().height;
  }
  if (World().worldActive && sliding && !slideDone) {
    const double frameMs = Timer() ? Timer()->frameTime * 1000.0 : 0.0;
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
  return (ConsoleState().small && World().worldActive) ? Window().height / 2 : 0;
}

// ---- drawing ------------------------------------------------------------------------

void TConsole::DrawBackground(int32_t smallHeight) {
  const int32_t w = Window().width, h = Window().height;
  const int32_t b = (sliding && World().worldActive) ? TruncToInt(slideHeight) : h - smallHeight;
  const auto fb = static_cast<float>(b);
  if (!ShaderHasPicture(ShaderManagerState().console)) {
    // Without a console picture texture 0 would give a white area that hides
    // the white text; a dark plain background keeps the console readable.
    const Vec3 tint = gConsoleState.texture ? Vec3{1.0f, 1.0f, 1.0f} : Vec3{0.12f, 0.12f, 0.16f};
    DrawTexturedQuad(gConsoleState.texture, tint, 0.0f, static_cast<float>(h - b),
                     static_cast<float>(w), fb, 1.0f);
  } else {
    RenderSquareShader(ShaderManagerState().console, 0.0f, 0.0f, static_cast<float>(h - b),
                       static_cast<float>(w), fb);
    if (ShaderHasPicture(ShaderManagerState().console2))
      RenderSquareShader(ShaderManagerState().console2, 0.0f, static_cast<float>(w / 2 - w / 4),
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
    DrawLine(VisibleInput(cursor), 0.0f, static_cast<float>(rows * kLine - 15));
  }
  if (marker.empty()) BuildMarker();
  if (scroll > 0) DrawLine(marker, 0.0f, static_cast<float>(rows * kLine - 27));
  int32_t index = static_cast<int32_t>(log_.size()) - scroll - 1;
  for (int32_t n = rows - 2; n >= 1 && index >= 0; --n, --index) {
    if (index < static_cast<int32_t>(log_.size()))
      DrawLine(log_[static_cast<size_t>(index)], 0.0f, static_cast<float>(kLine * n - 15));
  }
}

std::string TConsole::VisibleInput(bool cursor) const {
  // A line longer than the room left of the version text scrolls: its end
  // (where the typing happens) stays in view, "<" marks the hidden start.
  const std::string tail = cursor ? "_" : "";
  const std::string whole = ">" + input + tail;
  if (!fontReady) return whole;
  const double room = Window().width - TextWidth("v1.4 Alpha   ", font.get());
  if (TextWidth(whole, font.get()) <= room) return whole;
  size_t start = 0;
  while (start < input.size() && TextWidth("<" + input.substr(start) + "_", font.get()) > room)
    ++start;
  return "<" + input.substr(start) + tail;
}

// ---- HUD text -------------------------------------------------------------------------

void TConsole::DrawLine(const std::string& text, float x, float top) const {
  if (!fontReady) return;
  // Every glyph is at least a pixel wide: what lies beyond the window's
  // width in characters cannot show.
  const size_t visible = static_cast<size_t>(std::max(Window().width, 1));
  DrawTextTop(ControlBytesAs(text.substr(0, visible)), colour, font.get(), x, top, 1.0f,
              static_cast<float>(kLine));
}

void TConsole::DrawCell(int32_t column, int32_t row, const std::string& text) const {
  DrawLine(text, static_cast<float>((column - 1) * 9), static_cast<float>(row - 3));
}

void TConsole::DrawAt(float x, float top, const std::string& text) const { DrawLine(text, x, top); }

void TConsole::DrawRight(int32_t line, const std::string& text) const {
  DrawLine(text, static_cast<float>(Window().width - TextWidth(text + " ", font.get())),
           static_cast<float>(line * kLine - 15));
}

void TConsole::DrawRightAt(float y, const std::string& text) const {
  if (!fontReady) return;
  DrawTextAt(text, colour, font.get(),
             static_cast<float>(Window().width - TextWidth(text + " ", font.get())), y, 1.0f);
}

void TConsole::DrawCentred(float y, const std::string& text) const {
  if (!fontReady) return;
  const double x = Window().width / 2.0 - TextWidth(text + " ", font.get()) / 2.0;
  DrawTextAt(text, colour, font.get(), static_cast<float>(TruncToInt(x)), y, 1.0f);
}

}  // namespace vx
