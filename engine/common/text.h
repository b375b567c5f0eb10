// Small text helpers shared by every subsystem. Letter case is ASCII only:
// game data names files and keywords in plain ASCII.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vx {

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Parses a whole decimal integer the way Delphi's StrToInt does: optional
// sign, digits, nothing else (blanks around allowed). False otherwise.
bool ParseInteger(const std::string& text, int& value);

// "0" false, other integers true, "True"/"False" in any letter case.
bool TextToBool(const std::string& text, bool& value);

// The float in its shortest general text form: "10", "1.5".
std::string FloatToText(double value);

}  // namespace vx
