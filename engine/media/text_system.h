// Text systems: timed on-screen messages.
//
// A text system is one line of text on the virtual 640 x 480 screen that
// fades in, holds and fades out, as a whole or one character after the
// other, with the colours and times of its text type (text_type.h). Level
// message entities create them at level load and make them active; the
// frame driver advances and draws the active ones once per frame, and the
// level reset empties them together with the cached text types.
//
// Phases: 1 fade-in, 2 hold, 3 fade-out, 4 finished (the text stays with its
// last colour and alpha). A phase or character step whose time is below a
// millisecond (0, negative) is instant: it ends in its first frame at its
// end colour and alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/text_type.h"
#include "engine/common/vec_math.h"

namespace vx {

// A colour change per second and an alpha change per second.
struct TColourRate {
  Vec3 Colour;
  float Alpha = 0.0f;
};

// One character: pen position on the virtual screen before scaling.
struct TTextChar {
  float X = 0.0f, Y = 0.0f;
  Vec3 Colour;
  uint8_t Char = 0;
  bool Visible = false;
  float Alpha = 0.0f;
  int32_t Width = 0;  // the glyph's advance in the system's font; 0 without one
};

// The system-font binding of a text system; only FontSize is ever set.
struct TTextFont {
  uint32_t ListBase = 0;
  int32_t LineHeight = 0;
  int32_t FontSize = 0;
};

enum TTextPhase : int32_t { kPhaseFadeIn = 1, kPhaseHold = 2, kPhaseFadeOut = 3, kPhaseDone = 4 };

struct TTextSystem {
  std::vector<TTextChar> Chars;
  int32_t Count = 0;
  int32_t FontType = 0;
  int32_t FontIndex = -1;  // FindFont(FontSize); -1 without bitmap fonts
  int32_t FontSize = 0;
  float FontScale = 0.0f;
  TTextFont Font;
  TColourRate FadeInRate, FadeOutRate;  // whole-text phases
  float CharFadeInTime = 0.0f, CharFadeOutTime = 0.0f;
  int32_t TypeIndex = -1;  // into TextTypes
  int32_t Phase = 0;
  int32_t CharPhase = 0;  // 1 or 2: the step of the current character
  int32_t CurrentChar = 0;
  float Progress = 0.0f;  // seconds of a whole-text phase, or 0..1 of a character step
  TColourRate CharInRate, CharSettleRate, CharOutStartRate, CharOutRate;
  bool Active = false;
};

// Level-lifetime lists, emptied by ClearTextSystems.
const std::vector<TTextType>& TextTypes();
const std::vector<TTextSystem>& TextSystems();
// One entry to set up or switch on; null when `index` is out of the list.
TTextSystem* TextSystemAt(int32_t index);
TTextType* TextTypeAt(int32_t index);
// Appends a type as it is (no file read); returns its index.
int32_t AddTextType(TTextType type);

// The cached type loaded from `path` (a path found by the file lookup, ""
// when nothing was found), compared ignoring case; a missing or unreadable
// file gives every default.
int32_t LoadTextType(const std::string& path);
// Appends an inactive, zeroed text system; returns its index.
int32_t AddTextSystem();
// Fills `system` from its type (TypeIndex must be set) and the message.
void SetupTextSystem(TTextSystem& system, const std::string& text, int32_t typeIndex);
// ((to - from) / time per component, 1 / time); zero for an instant step.
TColourRate ColourRate(const Vec3& from, const Vec3& to, float time);

// Advances every active system by `frameTime` seconds, paused or not.
void UpdateTextSystems(float frameTime);

// Draws every active system with at least one character, with the frame's
// window projection current. A type with "FontType" 0 is drawn with the
// system font through the media host (`TMediaHost::DrawSystemText`).
void DrawTextSystems();

void ClearTextSystems();

// The frame step, first of the 2D layers: every system advances by the
// frame time and draws.
void RunTextSystemsFrame();

}  // namespace vx
