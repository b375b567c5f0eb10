// Text systems: setup from a type, the per-frame phases, drawing.
//
//   types and setup   LoadTextType, AddTextSystem, SetupTextSystem
//   update            character steps, whole-text phases
//   drawing           DrawTextSystems
#include "engine/platform/hires_timer.h"
#include "engine/media/text_system.h"

#include <algorithm>
#include <string_view>

#include "engine/common/text.h"
#include "engine/media/font_list.h"
#include "engine/media/media_host.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/window_state.h"

namespace vx {

namespace {

// Runs on-screen messages that fade in, hold and fade out, either as a whole or one character
// after another. SetupTextSystem lays the text out in a 640 by 480 space and turns a type's
// colours and times into rates per second; each frame UpdateTextSystems advances the phases of
// active systems and DrawTextSystems then draws the result. A system names its type by index, and
// the type's target colours and phase times are read again during updates. Both live in vectors,
// so a pointer from TextSystemAt or TextTypeAt can dangle once an entry is added.
struct TTextSystemsState {
  std::vector<TTextType> types;
  std::vector<TTextSystem> systems;
};
TTextSystemsState gText;

}  // namespace

const std::vector<TTextType>& TextTypes() { return gText.types; }
const std::vector<TTextSystem>& TextSystems() { return gText.systems; }

TTextSystem* TextSystemAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= gText.systems.size()) return nullptr;
  return &gText.systems[static_cast<size_t>(index)];
}

TTextType* TextTypeAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= gText.types.size()) return nullptr;
  return &gText.types[static_cast<size_t>(index)];
}

int32_t AddTextType(TTextType type) {
  gText.types.push_back(std::move(type));
  return static_cast<int32_t>(gText.types.size() - 1);
}

namespace {

// Steps shorter than this end in their first frame (their rates would be
// unbounded).
constexpr float kInstantTime = 0.001f;
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;

const TTextType& TypeOf(const TTextSystem& system) {
  static const TTextType kDefaults;
  const int32_t i = system.TypeIndex;
  // A type index out of range, such as -1, gives the default type, so callers need no null check.
  return i >= 0 && static_cast<size_t>(i) < gText.types.size() ? gText.types[static_cast<size_t>(i)]
                                                               : kDefaults;
}

// The colour a fade-out starts from: where the characters settled after a
// per-character fade-in, else the whole text's hold colour.
const Vec3& FadeOutStart(const TTextType& t) {
  return t.FadePerCharIn ? t.CharSettleColour : t.HoldColour;
}

bool CharPhaseRunning(const TTextSystem& s, const TTextType& t) {
  // Chooses between StepChar and StepWholeFade, and drawing asks the same question, so both agree
  // on when characters can differ.
  return (s.Phase == kPhaseFadeIn && t.FadePerCharIn) ||
         (s.Phase == kPhaseFadeOut && t.FadePerCharOut);
}

// ---- update ----------------------------------------------------------------------------

// The character after the current one in the phase's order; past the end
// the phase is over.
void NextChar(TTextSystem& s, const TTextType& t) {
  s.CharPhase = 1;
  const bool reverse = s.Phase == kPhaseFadeIn ? t.ReverseIn : t.ReverseOut;
  s.CurrentChar += reverse ? -1 : 1;
  // With 5 characters in reverse order the index runs from 4 down to 0 and ends the phase at -1.
  if (s.CurrentChar >= 0 && s.CurrentChar < s.Count) return;
  const bool afterFadeIn = s.Phase == kPhaseFadeIn;
  ++s.Phase;
  s.CurrentChar = 0;
  // Set now because the hold leaves CurrentChar alone and the fade-out needs its starting end.
  if (afterFadeIn && t.FadePerCharOut) s.CurrentChar = t.ReverseOut ? s.Count - 1 : 0;
}

// One step of the current character, never past the step's end: a frame
// longer than the rest of the step is cut, and the next character starts in
// the following frame.
void StepChar(TTextSystem& s, const TTextType& t, float dt) {
  if (s.CurrentChar < 0 || s.CurrentChar >= s.Count) {
    // An empty message has nothing to fade: the phase is over at once.
    NextChar(s, t);
    return;
  }
  const bool fadeIn = s.Phase == kPhaseFadeIn;
  const bool first = s.CharPhase == 1;
  // Each character passes two steps per phase, each with the full character time: to the hold
  // colour, then the settle colour; on the way out, to the out-hold colour, then the end colour.
  // At 0.1 seconds a step, 10 characters need at least 2 seconds.
  const TColourRate& rate = fadeIn ? (first ? s.CharInRate : s.CharSettleRate)
                                   : (first ? s.CharOutStartRate : s.CharOutRate);
  const Vec3& target = fadeIn ? (first ? t.CharHoldColour : t.CharSettleColour)
                              : (first ? t.CharOutHoldColour : t.CharOutEndColour);
  TTextChar& c = s.Chars[static_cast<size_t>(s.CurrentChar)];
  c.Visible = true;
  // ColourRate answers a zero rate for times below kInstantTime, and moving by it would never
  // finish.
  if (rate.Alpha <= 0.0f) {
    // Instant step.
    c.Colour = target;
    if (fadeIn && first) c.Alpha = 1.0f;
    if (!fadeIn && !first) c.Alpha = 0.0f;
    s.Progress = 1.0f;
  } else {
    float step = dt;
    if (rate.Alpha * dt + s.Progress > 1.0f) {
      // At rate 10 with Progress 0.9, a frame of 0.02 s would reach 1.1, so the step is cut to 0.1
      // / 10 = 0.01 s. Setting Progress to exactly 1 keeps rounding from leaving it just short.
      step = (1.0f - s.Progress) / rate.Alpha;
      s.Progress = 1.0f;
    } else {
      s.Progress += rate.Alpha * step;
    }
    c.Colour = c.Colour + rate.Colour * step;
    if (fadeIn && first) c.Alpha = std::min(1.0f, c.Alpha + rate.Alpha * step);
    if (!fadeIn && first) c.Alpha = std::min(1.0f, c.Alpha);
    if (!fadeIn && !first) c.Alpha -= rate.Alpha * step;
  }
  if (s.Progress < 1.0f) return;
  s.Progress = 0.0f;
  if (first)
    s.CharPhase = 2;
  else
    NextChar(s, t);
}

// A whole-text fade: every character changes together; nothing is clamped
// and the frame that ends the phase applies its full time.
void StepWholeFade(TTextSystem& s, float dt, float phaseTime, const TColourRate& rate, float sign,
                   const Vec3& target) {
  // Progress counts seconds in this function, while StepChar uses it as a fraction from 0 to 1;
  // both leave it at 0 when they end a phase.
  s.Progress += dt;
  const bool instant = phaseTime < kInstantTime;
  for (TTextChar& c : s.Chars) {
    c.Visible = true;
    if (instant) {
      c.Colour = target;
      c.Alpha = sign > 0 ? 1.0f : 0.0f;
    } else {
      c.Colour = c.Colour + rate.Colour * dt;
      c.Alpha += sign * rate.Alpha * dt;
    }
  }
  if (instant || s.Progress >= phaseTime) {
    ++s.Phase;
    s.Progress = 0.0f;
  }
}

void UpdateTextSystem(TTextSystem& s, float dt) {
  const TTextType& t = TypeOf(s);
  if (CharPhaseRunning(s, t)) {
    StepChar(s, t, dt);
    return;
  }
  switch (s.Phase) {
    case kPhaseFadeIn:
      StepWholeFade(s, dt, t.FadeInTime, s.FadeInRate, 1.0f, t.HoldColour);
      break;
    case kPhaseHold:
      s.Progress += dt;
      if (s.Progress >= t.HoldTime) {
        s.Phase = kPhaseFadeOut;
        s.Progress = 0.0f;
      }
      break;
    case kPhaseFadeOut:
      StepWholeFade(s, dt, t.FadeOutTime, s.FadeOutRate, -1.0f, t.EndColour);
      break;
    // After the fade-out there is nothing to advance; an active system keeps its last colours and
    // alpha.
    default:
      break;
  }
}

// ---- drawing ---------------------------------------------------------------------------

void DrawTextSystem(const TTextSystem& s) {
  const float sx = static_cast<float>(Window().width) / kVirtualWidth;
  const float sy = static_cast<float>(Window().height) / kVirtualHeight;
  const TTextChar& first = s.Chars.front();
  if (CharPhaseRunning(s, TypeOf(s))) {
    for (const TTextChar& c : s.Chars) {
      if (s.FontType != 0) {
        // Offsets from the first character are stretched by the font scale, then brought to window
        // pixels. With a combined scale of 1.5, sx 2, first.X 100 and c.X 120 the result is 2 *
        // (100 + 30) = 260.
        const float x = sx * (first.X + kFontDrawScale * s.FontScale * (c.X - first.X));
        DrawFontChar(c.Char, c.Colour, s.FontIndex, x, sy * c.Y, s.FontScale * sx, s.FontScale * sy,
                     c.Alpha);
      } else if (c.Visible) {
        MediaHost().DrawSystemText(std::string(1, static_cast<char>(c.Char)), c.Colour, c.X, c.Y,
                                   c.Alpha);
      }
    }
    return;
  }
  // Outside the per-character phases the characters share colour and alpha, so the first one's
  // stand for the whole text and one call draws it.
  std::string text(s.Chars.size(), '\0');
  std::transform(s.Chars.begin(), s.Chars.end(), text.begin(),
                 [](const TTextChar& c) { return static_cast<char>(c.Char); });
  if (s.FontType != 0)
    DrawFontText(text, first.Colour, s.FontIndex, sx * first.X, sy * first.Y, s.FontScale * sx,
                 s.FontScale * sy, first.Alpha);
  else
    MediaHost().DrawSystemText(text, first.Colour, first.X, first.Y, first.Alpha);
}

}  // namespace

// ---- types and setup -------------------------------------------------------------------

int32_t LoadTextType(const std::string& path) {
  for (size_t i = 0; i < gText.types.size(); ++i)
    if (SameText(gText.types[i].FileName, path)) return static_cast<int32_t>(i);
  TTextType type;
  type.FileName = path;
  std::vector<uint8_t> bytes;
  // A file that is missing still gets an entry with the default settings, so the index is valid
  // and the name match above keeps it from being read again.
  if (!path.empty() && ReadGameFile(path, bytes))
    ParseTextType(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  type);
  gText.types.push_back(std::move(type));
  return static_cast<int32_t>(gText.types.size() - 1);
}

int32_t AddTextSystem() {
  gText.systems.emplace_back();
  return static_cast<int32_t>(gText.systems.size() - 1);
}

TColourRate ColourRate(const Vec3& from, const Vec3& to, float time) {
  // The negated test also catches a NaN or negative time. From 0.2 to 1.0 in 0.5 s the colour rate
  // is 1.6 and the alpha rate 2.
  if (!(time >= kInstantTime)) return {};
  return {(to - from) * (1.0f / time), 1.0f / time};
}

void SetupTextSystem(TTextSystem& s, const std::string& text, int32_t typeIndex) {
  s.TypeIndex = typeIndex;
  const TTextType& t = TypeOf(s);
  s.FontType = t.FontType;
  s.FontSize = t.FontSize;
  s.FontScale = t.FontScale;
  s.FontIndex = FindFont(s.FontSize);
  s.Font.FontSize = s.FontSize;
  s.FadeInRate = ColourRate(t.StartColour, t.HoldColour, t.FadeInTime);
  s.FadeOutRate = ColourRate(FadeOutStart(t), t.EndColour, t.FadeOutTime);
  s.Phase = kPhaseFadeIn;
  s.Progress = 0.0f;
  s.CharPhase = 1;
  s.CurrentChar = 0;
  s.CharFadeInTime = t.CharFadeInTime;
  s.CharFadeOutTime = t.CharFadeOutTime;
  s.CharInRate = ColourRate(t.CharFadeInColour, t.CharHoldColour, t.CharFadeInTime);
  s.CharSettleRate = ColourRate(t.CharHoldColour, t.CharSettleColour, t.CharFadeInTime);
  s.CharOutStartRate = ColourRate(FadeOutStart(t), t.CharOutHoldColour, t.CharFadeOutTime);
  s.CharOutRate = ColourRate(t.CharOutHoldColour, t.CharOutEndColour, t.CharFadeOutTime);

  float x = t.PosX;
  const auto width = static_cast<float>(FontTextWidth(text, s.FontIndex));
  // For a PosX of 320 and a width of 100 the text starts at 220 when it ends at X, and at 270 when
  // centred.
  if (t.Alignment == kTextEndsAtX)
    x -= width;
  else if (t.Alignment == kTextCentredOnX)
    x -= width / 2.0f;
  s.Count = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  s.Chars.assign(static_cast<size_t>(s.Count), TTextChar{});
  float pen = x;
  for (size_t i = 0; i < s.Chars.size(); ++i) {
    TTextChar& c = s.Chars[i];
    // Through uint8_t, so a byte above 127 stays positive as a character code.
    c.Char = static_cast<uint8_t>(text[i]);
    c.Width = FontTextWidth(std::string(1, text[i]), s.FontIndex);
    c.Colour = t.FadePerCharIn ? t.CharFadeInColour : t.StartColour;
    c.X = pen;
    c.Y = t.PosY;
    pen += static_cast<float>(c.Width);
  }
  // An empty text in reverse order starts at -1, which StepChar accepts as the end of the phase.
  // When both fades run by character, NextChar picks the start of the fade-out.
  if (t.FadePerCharIn)
    s.CurrentChar = t.ReverseIn ? s.Count - 1 : 0;
  else if (t.FadePerCharOut)
    s.CurrentChar = t.ReverseOut ? s.Count - 1 : 0;
}

void UpdateTextSystems(float frameTime) {
  for (TTextSystem& s : gText.systems)
    if (s.Active) UpdateTextSystem(s, frameTime);
}

void DrawTextSystems() {
  for (const TTextSystem& s : gText.systems)
    if (s.Active && s.Count >= 1 && !s.Chars.empty()) DrawTextSystem(s);
}

void ClearTextSystems() {
  // Text systems own no system-font lists: type 0 draws with the console's.
  gText.systems.clear();
  gText.types.clear();
}

void RunTextSystemsFrame() {
  // Without a timer no time passes, yet the texts are still drawn.
  UpdateTextSystems(Timer() ? static_cast<float>(Timer()->frameTime) : 0.0f);
  DrawTextSystems();
}

}  // namespace vx
