// The console's log and executor.
#include "engine/console/console.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "engine/platform/console_window.h"
#include "engine/platform/terminal.h"

namespace vx {

std::unique_ptr<TConsole> Console;

namespace {

constexpr const char* kPrefix = "   ";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

}  // namespace

TConsole::TConsole(int width, int height, bool createFont) : rows(height / 12) {
  (void)width;
  (void)createFont;
}

TConsole::~TConsole() = default;

void TConsole::Mirror(const std::string& line) const {
  platform::ConsoleWindowAppend(line);
  platform::TerminalWriteLine(line);
}

void TConsole::ClampScroll() {
  const int count = static_cast<int>(log_.size());
  if (scroll >= count - rows) scroll = rows < count ? count - rows + 1 : 0;
}

void TConsole::Print(const std::string& text) {
  log_.push_back(kPrefix + text);
  if (scroll > 0) ++scroll;
  ClampScroll();
  Mirror(log_.back());
}

void TConsole::PrintBlock(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> built;
  size_t i = 0;
  for (; i + 4 <= lines.size(); i += 4)
    built.push_back(kPrefix + lines[i] + " " + lines[i + 1] + " " + lines[i + 2] + " " + lines[i + 3]);
  for (; i < lines.size(); ++i) built.push_back(kPrefix + lines[i]);
  log_.insert(log_.end(), built.begin(), built.end());
  if (scroll > 0) scroll += static_cast<int>(built.size());
  ClampScroll();
  for (const std::string& line : built) Mirror(line);
}

void TConsole::PrintOnce(const std::string& text) {
  if (!log_.empty()) {
    const std::string& last = log_.back();
    if (last.size() == text.size() &&
        std::equal(last.begin(), last.end(), text.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return;
  }
  log_.push_back(text);
}

void TConsole::ExecuteLine(const std::string& text) { Execute(text); }

bool TConsole::Execute(const std::string& text) {
  Print("Unknown command: " + text);
  return false;
}

std::string TConsole::GetArgs() const {
  std::string joined;
  for (size_t i = 1; i < arguments_.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += arguments_[i];
  }
  return joined;
}

void TConsole::Clear() {
  log_.clear();
  scroll = 0;
}

void TConsole::SaveLog(const std::string& fileName) const {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  for (const std::string& line : log_) out << line << '\n';
}

}  // namespace vx
