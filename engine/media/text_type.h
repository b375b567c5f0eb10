// Text type files: the look and timing of timed on-screen messages.
//
// A text type is an INI file named by a level's message entity: position on
// the virtual 640 x 480 screen, alignment, the three phase times, colours of
// the whole-text and per-character fades, and the font. Every key is
// optional; a missing key, or a value that is not a number, gives its
// default. Numbers take '.' or ',' as decimal separator. Colours are r, g, b
// in 0..1; times are seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/vec_math.h"

namespace vx {

// Alignment of a text on PosX: the text ends there, starts there, or is
// centred on it ("Alignment" 1, 2, anything else).
enum TTextTypeAlign : int32_t { kTextEndsAtX = 0, kTextStartsAtX = 1, kTextCentredOnX = 2 };

struct TTextType {
  std::string FileName;            // the path it was loaded from; the cache key
  float PosX = 0.0f, PosY = 0.0f;  // virtual screen; y counted down from the top
  int32_t Alignment = kTextEndsAtX;
  Vec3 StartColour{1, 1, 1}, HoldColour{1, 1, 1}, EndColour{1, 1, 1};
  float FadeInTime = 2.0f, HoldTime = 3.0f, FadeOutTime = 2.0f;
  bool FadePerCharIn = false, ReverseIn = false;
  bool FadePerCharOut = false, ReverseOut = false;
  // Per character: fade-in start, end of its fade-in, colour it settles to.
  Vec3 CharFadeInColour{1, 1, 1}, CharHoldColour{1, 1, 1}, CharSettleColour{1, 1, 1};
  // Per character fade-out: start and end colour.
  Vec3 CharOutHoldColour{1, 1, 1}, CharOutEndColour{1, 1, 1};
  int32_t FontType = 1;  // not 0: bitmap font; 0: the system font
  int32_t FontSize = 1;
  float FontScale = 1.0f;
  float CharFadeInTime = 0.08f, CharFadeOutTime = 0.08f;  // each of the two steps
};

// Reads the keys of an INI text into `type` (FileName is left alone); text
// that is no INI at all leaves every default.
void ParseTextType(std::string_view text, TTextType& type);

}  // namespace vx
