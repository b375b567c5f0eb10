// libFuzzer target for text type files: every input is read as a type,
// a message is set up with it and run through its phases with short and
// long frames. Besides the sanitizers' checks, the phase must stay within
// 1..4, a running character step must point at a character, and alpha must
// stay a finite number.
//
// Seeds: fuzz/corpus/text_type, written by the test
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=TextTypeFuzzSeeds.*
// Run: text_type_fuzz -max_total_time=600 fuzz/corpus/text_type
#include "engine/media/text_system.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::ClearTextSystems();
  vx::TTextType type;
  vx::ParseTextType(std::string_view(reinterpret_cast<const char*>(data), size), type);
  vx::AddTextType(type);
  for (const char* message : {"", "Fuzz message"}) {
    vx::TTextSystem& s = *vx::TextSystemAt(vx::AddTextSystem());
    vx::SetupTextSystem(s, message, 0);
    s.Active = true;
  }
  for (int frame = 0; frame < 200; ++frame) {
    vx::UpdateTextSystems(frame % 50 == 49 ? 7.5f : 0.02f);
    for (const vx::TTextSystem& s : vx::TextSystems()) {
      Check(s.Phase >= vx::kPhaseFadeIn && s.Phase <= vx::kPhaseDone);
      Check(s.Count == static_cast<int32_t>(s.Chars.size()));
      Check(s.Progress >= 0.0f);
      for (const vx::TTextChar& c : s.Chars) Check(std::isfinite(c.Alpha));
    }
  }
  vx::ClearTextSystems();
  return 0;
}
