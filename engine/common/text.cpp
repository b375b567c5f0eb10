// Number and boolean texts (see text.h).
#include "engine/common/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace vx {

// Converts between text and lines, numbers or booleans, with failures returned to the caller and
// nothing logged. Extensions are cut only when the last dot comes after the last slash or
// backslash, so "a.b/c" stays whole. The boolean reader tries the integer parser first and then
// the words; both leave the output untouched on failure.
std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.find_last_of("./\\");
  if (dot == std::string::npos || name[dot] != '.') return name;
  return name.substr(0, dot);
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one break, so its LF is skipped: "a\r\n\r\nb" gives "a", an empty line and
    // "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
  const std::vector<std::string_view> views = SplitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string CleanScriptLine(std::string_view line, bool cutHash) {
  std::string out(TrimView(line));
  for (char& c : out)
    if (c == '\t') c = ' ';
  size_t cut = out.find("//");
  // A missing mark gives npos, the largest size_t, so the minimum picks whichever mark exists.
  if (cutHash) cut = std::min(cut, out.find('#'));
  if (cut != std::string::npos) out.resize(cut);
  return std::string(TrimView(out));
}

bool ParseInteger(const std::string& text, int& value) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  const size_t end = text.find_last_not_of(" \t");
  const std::string trimmed = text.substr(begin, end - begin + 1);
  if (trimmed.find_first_of(" \t") != std::string::npos) return false;
  char* stop = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so an old error must be
  // cleared first.
  errno = 0;
  const long long parsed = std::strtoll(trimmed.c_str(), &stop, 10);
  if (stop == trimmed.c_str() || *stop != '\0' || errno == ERANGE) return false;
  // The wider parse lets 3000000000 be read and then refused, where an int would overflow.
  if (parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool TextToBool(const std::string& text, bool& value) {
  int number = 0;
  if (ParseInteger(text, number)) {
    value = number != 0;
    return true;
  }
  const std::string lower = Lower(text);
  if (lower == "true" || lower == "yes") {
    value = true;
    return true;
  }
  if (lower == "false" || lower == "no") {
    value = false;
    return true;
  }
  return false;
}

std::string FloatToText(double value) {
  // Shortest text that reads back to the same single-precision value, in
  // plain notation for everyday magnitudes ("10", not "1e+01").
  char buffer[64];
  // Narrowing first keeps 0.1f as "0.1" instead of its longer double digits. to_chars writes no
  // terminator, so the end pointer sets the length.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value),
                                    std::chars_format::general);
  return std::string(buffer, result.ptr);
}

}  // namespace vx
