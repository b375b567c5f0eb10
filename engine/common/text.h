// Small text helpers shared by every subsystem. Letter case is ASCII only:
// game data names files and keywords in plain ASCII.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Without the blanks and control characters at both ends: a view into
// `text`, and a copy.
inline std::string_view TrimView(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}
inline std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

inline std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Equal but for ASCII letter case.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Everything up to the extension of the last path part: "a\\b.c\\wall.tga"
// and "a/b.c/wall.tga" lose ".tga"; a name whose last part has no dot is
// returned whole.
std::string WithoutExtension(const std::string& name);

// The text split into lines at CR LF, LF or CR; a final line break adds no
// empty line. The views point into `text`.
std::vector<std::string_view> SplitLineViews(std::string_view text);
std::vector<std::string> SplitLines(std::string_view text);

// One line of a game script (shaders, level, camera and sound scripts, menus)
// cleaned the one way they all are: trimmed of blanks and control
// characters, tabs as blanks, cut before the first "//" (and before the
// first "#" when `cutHash`), trimmed again. An empty result is a line to skip.
std::string CleanScriptLine(std::string_view line, bool cutHash);

// Parses a whole decimal integer the way Delphi's StrToInt does: optional
// sign, digits, nothing else (blanks around allowed). False otherwise.
bool ParseInteger(const std::string& text, int& value);

// "0" false, other integers true, "True"/"False" in any letter case.
bool TextToBool(const std::string& text, bool& value);

// The float in its shortest general text form: "10", "1.5".
std::string FloatToText(double value);
// True for the bytes a terminal takes as commands rather than text: the
// C0 controls but the tab, and DEL.
inline bool IsControlByte(const char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// `text` with every control byte written out as "\xNN", for standard
// output: names from game data must not move the cursor, retitle or clear
// the user's terminal.
inline std::string EscapeControlBytes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!IsControlByte(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

// `text` with every control byte replaced by `placeholder`, for drawing.
inline std::string ControlBytesAs(std::string text, const char placeholder = '?') {
  for (char& c : text)
    if (IsControlByte(c)) c = placeholder;
  return text;
}

}  // namespace vx
