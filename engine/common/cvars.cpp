// The console variable table (see cvars.h).
#include "engine/common/cvars.h"
#include "engine/common/cvars_local.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/common/log.h"
#include "engine/common/text.h"

namespace vx {

// Holds the console variables as text in one table and converts that text each time a number or
// boolean is read. Registration hands out an index, which stays valid until the table is cleared;
// the calls by name first look that index up and then share the code of the calls by index.
// Setting checks the text against the variable's kind and range, while registering and restoring
// store it unchecked, so the readers must cope with text that does not convert. A separate struct
// holds the per-frame copies, which do not follow the table by themselves.
TCVARSYSTEM& Cvars() {
  static TCVARSYSTEM table;
  return table;
}
namespace {
// The getter and the editing accessor both refer to this one object, so an edit is seen at once
// and lasts until SetFrameVars overwrites the whole struct.
TFrameVariables FrameCopies;
}  // namespace

const TFrameVariables& FrameVars() { return FrameCopies; }
void SetFrameVars(const TFrameVariables& vars) { FrameCopies = vars; }
TFrameVariables& EditFrameVars() { return FrameCopies; }

// With −1 an index fails InRange, so reading a variable before it is registered gives 0 or false
// instead of touching the table.
int32_t Cg_Fog = -1, Cg_FPS = -1, Cg_Debug = -1, Cg_SlideDown = -1, Cg_MultiTexture = -1,
        Cg_DrawParticles = -1, Cg_RenderSky = -1, Cg_SimpleRender = -1, Cg_DrawEOs = -1,
        Cg_ProcessRTCWScripts = -1, Cg_Fov = -1, Cg_RenderLightmap = -1, Cg_CameraCutscenes = -1,
        Cg_CutsceneTime = -1, MapName = -1;
int32_t Cg_Sensitivity = -1, Cg_InvertMouse = -1, Cg_VSync = -1, Cg_Brightness = -1,
        Cg_Crosshair = -1;

namespace {

constexpr const char* kTrue = "-1";
constexpr const char* kFalse = "0";

void LogConversionError(const std::string& text) {
  Log(LogLevel::kError, "cvars", "Numerical Error: Cant convert " + text);
}

// Boolean texts a variable accepts when set: the stored form, or false.
bool BoolTextToStored(const std::string& text, std::string& stored) {
  // Matching is exact apart from letter case: " 1" with a blank, "2" and "yes" are refused here,
  // although TextToBool accepts them when a stored value is read.
  if (text == "0") {
    stored = kFalse;
  } else if (text == "1" || text == "-1") {
    stored = kTrue;
  } else if (Lower(text) == "true") {
    stored = kTrue;
  } else if (Lower(text) == "false") {
    stored = kFalse;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool TryTextToNumber(const std::string& text, float& value) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  const size_t end = text.find_last_not_of(" \t") + 1;
  const std::string s = text.substr(begin, end - begin);

  // sign? digits* ('.' digits*)? ([eE] sign? digits+)? with at least one
  // mantissa digit; anything else is no number.
  size_t i = 0;
  bool negative = false;
  // The sign is remembered and left out of the text to convert, because from_chars accepts no plus
  // sign.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t mantissa = i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponentDigits;
    // An exponent mark needs digits after it, so "1e" and "1e+" fail, while "5." and ".5" pass the
    // mantissa check.
    if (exponentDigits == 0) return false;
  }
  if (i != s.size()) return false;

  // from_chars reads '.' whatever the process locale says, and no sign.
  std::string body = s.substr(mantissa);
  // For "-.5e1" the body ".5e1" becomes "0.5e1", which parses as 5 and is negated to -5 at the
  // end.
  if (body[0] == '.') body.insert(body.begin(), '0');
  double parsed = 0.0;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), parsed);
  if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return false;
  // Parsing in double makes this check possible before narrowing: "1e39" is a valid double but
  // beyond the largest float, so it is refused. The caller's value is written only after every
  // check has passed.
  if (std::fabs(parsed) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(negative ? -parsed : parsed);
  return true;
}

float TextToNumber(const std::string& text) {
  float value = 0.0f;
  if (TryTextToNumber(text, value)) return value;
  // Logs at every failing call, unlike GetNumber, which reports a bad stored value once.
  LogConversionError(text);
  return 0.0f;
}

int32_t TruncToInt(double value) {
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases are
  // settled before the cast. The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives
  // -2.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void TCVARSYSTEM::ClearVariables() {
  vars_.clear();
  // Reports are keyed by index, and indices start again from 0 after clearing; old entries would
  // silence the first error of a new variable with the same index and text.
  reported_.clear();
}

int32_t TCVARSYSTEM::RegisterVariable(const std::string& name, const std::string& defaultText,
                                      uint8_t kind, uint8_t noSave) {
  const int32_t found = FindVariable(name);
  // Registering again leaves the range and help text as they were and returns the old index, so
  // indices already handed out stay good.
  if (found >= 0) {
    TCVAR& existing = vars_[static_cast<size_t>(found)];
    existing.value = defaultText;
    existing.kind = kind;
    existing.noSave = noSave;
    return found;
  }
  TCVAR var;
  var.name = name;
  var.value = defaultText;
  var.kind = kind;
  var.noSave = noSave;
  vars_.push_back(var);
  return Count() - 1;
}

int32_t TCVARSYSTEM::RegisterText(const std::string& name, const std::string& defaultText,
                                  uint8_t noSave) {
  return RegisterVariable(name, defaultText, kCVarText, noSave);
}

int32_t TCVARSYSTEM::RegisterNumber(const std::string& name, uint8_t noSave, float defaultValue) {
  // The default is stored in its shortest form, so 1.5 becomes "1.5" and reads back as the same
  // float.
  return RegisterVariable(name, FloatToText(defaultValue), kCVarNumber, noSave);
}

int32_t TCVARSYSTEM::RegisterBool(const std::string& name, bool defaultValue, uint8_t noSave) {
  return RegisterVariable(name, defaultValue ? kTrue : kFalse, kCVarBool, noSave);
}

int32_t TCVARSYSTEM::FindVariable(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(vars_[static_cast<size_t>(i)].name, name)) return i;
  return -1;
}

bool TCVARSYSTEM::SetVariable(const std::string& name, const std::string& text) {
  // An unknown name gives −1, which the call by index refuses.
  return SetVariableByIndex(FindVariable(name), text);
}

bool TCVARSYSTEM::SetVariableByIndex(int32_t index, const std::string& text) {
  if (!InRange(index)) return false;
  TCVAR& var = vars_[static_cast<size_t>(index)];
  switch (var.kind) {
    case kCVarNumber: {
      // The number is parsed only to test it; the text itself is stored, so "1.50" stays "1.50".
      float ignored = 0.0f;
      if (!TryTextToNumber(text, ignored)) {
        LogConversionError(text);
        return false;
      }
      if (OutOfRange(index, text)) return false;
      var.value = text;
      return true;
    }
    case kCVarBool: {
      std::string stored;
      if (!BoolTextToStored(text, stored)) return false;
      var.value = stored;
      return true;
    }
    default:
      var.value = text;
      return true;
  }
}

std::string TCVARSYSTEM::GetDisplayText(const std::string& name) const {
  return GetDisplayTextByIndex(FindVariable(name));
}

std::string TCVARSYSTEM::GetDisplayTextByIndex(int32_t index) const {
  if (!InRange(index)) return "";
  const TCVAR& var = vars_[static_cast<size_t>(index)];
  // Only the two stored forms are translated. A boolean restored with other text, such as "yes",
  // is shown as it stands.
  if (var.kind == kCVarBool) {
    if (var.value == kTrue) return "True";
    if (var.value == kFalse) return "False";
  }
  return var.value;
}

void TCVARSYSTEM::SetRange(int32_t index, float minValue, float maxValue) {
  if (!InRange(index)) return;
  TCVAR& var = vars_[static_cast<size_t>(index)];
  var.ranged = true;
  var.minValue = minValue;
  var.maxValue = maxValue;
}

bool TCVARSYSTEM::OutOfRange(int32_t index, const std::string& text) const {
  if (!InRange(index)) return false;
  const TCVAR& var = vars_[static_cast<size_t>(index)];
  float number = 0.0f;
  if (!var.ranged || var.kind != kCVarNumber || !TryTextToNumber(text, number)) return false;
  // Both limits are allowed: with a range of 1 to 10, "1" and "10" pass and "10.5" is refused.
  // Text that is no number counts as not out of range, so SetVariableByIndex tests the conversion
  // first.
  return !(number >= var.minValue && number <= var.maxValue);
}

void TCVARSYSTEM::SetHelp(int32_t index, const std::string& help) {
  if (InRange(index)) vars_[static_cast<size_t>(index)].help = help;
}

void TCVARSYSTEM::Restore(int32_t index, const std::string& spelling, const std::string& value) {
  if (!InRange(index)) return;
  TCVAR& var = vars_[static_cast<size_t>(index)];
  // The name is replaced as well, so the spelling should differ from the registered one in letter
  // case at most, or later lookups by the old name will miss.
  var.name = spelling;
  var.value = value;
}

bool TCVARSYSTEM::FirstReport(int32_t index) const {
  // The insertion succeeds only for a pair not seen before, so returning to an earlier bad value
  // stays silent. The index is not checked here; both callers have done so.
  return reported_.insert(std::to_string(index) + '\n' + vars_[static_cast<size_t>(index)].value)
      .second;
}

float TCVARSYSTEM::GetNumber(int32_t index) const {
  if (!InRange(index)) return 0.0f;
  const std::string& value = vars_[static_cast<size_t>(index)].value;
  float number = 0.0f;
  if (TryTextToNumber(value, number)) return number;
  if (FirstReport(index)) LogConversionError(value);
  return 0.0f;
}

bool TCVARSYSTEM::GetBool(int32_t index) const {
  if (!InRange(index)) return false;
  const TCVAR& var = vars_[static_cast<size_t>(index)];
  bool value = false;
  if (TextToBool(var.value, value)) return value;
  if (FirstReport(index))
    Log(LogLevel::kError, "cvars", var.name + ": '" + var.value + "' is not a valid boolean value");
  return false;
}

}  // namespace vx
