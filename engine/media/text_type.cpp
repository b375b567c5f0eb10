// Reading text type files.
#include "engine/media/text_type.h"

#include "engine/common/cvars.h"

#include "engine/platform/ini_file.h"

namespace vx {

namespace {

// A missing key arrives as empty text and ends like text that is no number: the conversion fails
// and `fallback` is returned. "0,08" becomes "0.08" first.
float ReadNumber(const IniFile& ini, const char* section, const char* key, float fallback) {
  std::string text = ini.ReadString(section, key, "");
  // Files written where ',' is the decimal separator read the same.
  for (char& c : text)
    if (c == ',') c = '.';
  float value = 0.0f;
  return TryTextToNumber(text, value) ? value : fallback;
}

// Each component falls back to 1 on its own, so a file with only "StartColourX" = 0 gives (0, 1,
// 1).
Vec3 ReadColour(const IniFile& ini, const char* section, const std::string& stem) {
  return {ReadNumber(ini, section, (stem + "X").c_str(), 1.0f),
          ReadNumber(ini, section, (stem + "Y").c_str(), 1.0f),
          ReadNumber(ini, section, (stem + "Z").c_str(), 1.0f)};
}

}  // namespace

// The fallbacks repeat the member initialisers of TTextType, so change both together.
void ParseTextType(std::string_view text, TTextType& t) {
  IniFile ini;
  ini.LoadFromMemory(std::string(text));
  const int alignment = ini.ReadInteger("Basic", "Alignment", 1);
  // The file's numbers are not the enum's: 1 gives 0, 2 gives 1, and 0 or 3 gives 2.
  t.Alignment = alignment == 1 ? kTextEndsAtX : alignment == 2 ? kTextStartsAtX : kTextCentredOnX;
  t.PosX = ReadNumber(ini, "Basic", "PosX", 0.0f);
  t.PosY = ReadNumber(ini, "Basic", "PosY", 0.0f);
  // Times are not clamped; 0 or a negative one is stored as read.
  t.FadeInTime = ReadNumber(ini, "Time", "FadeInTime", 2.0f);
  t.HoldTime = ReadNumber(ini, "Time", "HoldTime", 3.0f);
  t.FadeOutTime = ReadNumber(ini, "Time", "FadeOutTime", 2.0f);
  t.StartColour = ReadColour(ini, "BasicColours", "StartColour");
  t.HoldColour = ReadColour(ini, "BasicColours", "HoldColour");
  t.EndColour = ReadColour(ini, "BasicColours", "EndColour");
  t.CharFadeInColour = ReadColour(ini, "CharFadeInColours", "FadeInCol");
  t.CharHoldColour = ReadColour(ini, "CharFadeInColours", "HoldCol");
  // "FadeOutCol" appears in both character sections; here it is the settle colour.
  t.CharSettleColour = ReadColour(ini, "CharFadeInColours", "FadeOutCol");
  t.CharOutHoldColour = ReadColour(ini, "CharFadeOutColours", "HoldCol");
  t.CharOutEndColour = ReadColour(ini, "CharFadeOutColours", "FadeOutCol");
  t.FadePerCharIn = ini.ReadInteger("FadeInOptions", "FadePerChar", 0) != 0;
  // A value other than 1 sets the flag, even 0, while a missing key leaves it clear.
  t.ReverseIn = ini.ReadInteger("FadeInOptions", "FadePerCharType", 1) != 1;
  t.FadePerCharOut = ini.ReadInteger("FadeOutOptions", "FadePerChar", 0) != 0;
  t.ReverseOut = ini.ReadInteger("FadeOutOptions", "FadePerCharType", 1) != 1;
  t.FontType = ini.ReadInteger("Additional", "FontType", 1);
  // Read as an integer, without ReadNumber's comma handling.
  t.FontSize = ini.ReadInteger("Additional", "FontSize", 1);
  t.FontScale = ReadNumber(ini, "Additional", "FontScale", 1.0f);
  t.CharFadeInTime = ReadNumber(ini, "Additional", "CharFadeInTime", 0.08f);
  t.CharFadeOutTime = ReadNumber(ini, "Additional", "CharFadeOutTime", 0.08f);
}

}  // namespace vx
